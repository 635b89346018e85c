/*
 * Checks the messages and codes of `platform::IoError`. Errors built from an errno must keep that
 * number as both `code()` and `systemError()`. Their text must read "Cannot <operation> "<path>":
 * …", describe the cause, and end with "(I/O error N)". The error's own kinds instead carry fixed
 * codes such as 3, 100, 101 and 102, and any system error travels beside them. Rows pair errno
 * values that equal those own codes with text that must not appear, so the two sets of numbers are
 * never confused.
 */
#include "platform/IoError.h"

#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

using platform::IoError;

// Registering the enum lets `IoError::Kind` be used as a QtTest data column.
Q_DECLARE_METATYPE(IoError::Kind)

namespace {

// The error number a write to /dev/full gives: the system's own disk full.
int writeToFullDevice()
{
    // If opening fails, the open's errno is returned. A successful write returns 0, which would
    // make its row fail rather than pass unnoticed.
    const int file = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
    if (file < 0)
        return errno;
    const int error = ::write(file, "x", 1) < 0 ? errno : 0;
    ::close(file);
    return error;
}

} // namespace

class IoErrorTest : public QObject {
    Q_OBJECT

private slots:
    void systemErrorsSayWhatHappened_data()
    {
        QTest::addColumn<int>("systemError");
        QTest::addColumn<QString>("says");
        QTest::addColumn<QString>("neverSays");

        // The number comes from a real failing write, not a constant, so the "disk full" wording
        // is checked against what the system actually reports.
        QTest::addRow("a write to /dev/full") << writeToFullDevice() << "disk full" << "Not every byte";
        QTest::addRow("quota exceeded") << int(EDQUOT) << "disk full" << "Not every byte";
        // "said once" checks that the path part ends in `": Permission denied (I/O error 13)"`,
        // with the system text placed directly after the quoted path.
        QTest::addRow("access refused, said once") << int(EACCES) << "\": Permission denied (I/O error 13)" << "";
        // 101, 100 and 3 are also our own codes: a system error of that number is not ours.
        QTest::addRow("network unreachable (101) is not a short write")
            << int(ENETUNREACH) << "the share is not reachable" << "Not every byte could be written";
        // `ENETDOWN` equals the own short-read code 100, yet it must be described as an
        // unreachable share and not as a file that ended early.
        QTest::addRow("network down (100) is not a short read")
            << int(ENETDOWN) << "the share is not reachable" << "The file ended sooner";
        QTest::addRow("no such process (3) is not a name too long") << int(ESRCH) << "(I/O error 3)" << "too long";
        QTest::addRow("stale share handle") << int(ESTALE) << "the share is not reachable" << "";
        QTest::addRow("connection reset") << int(ECONNRESET) << "the share is not reachable" << "";
        // The file path is local and a plain `EIO` is described as a disk fault, so the text must
        // not mention a share.
        QTest::addRow("an input/output error on a local disk")
            << int(EIO) << "the disk reported a read or write error" << "share";
    }
    void systemErrorsSayWhatHappened()
    {
        QFETCH(int, systemError);
        QFETCH(QString, says);
        QFETCH(QString, neverSays);
        QTemporaryDir local;
        // The path lies in a real temporary folder, so the message is built for an ordinary local
        // path.
        const IoError error(systemError, "write", (local.path() + "/programs.conf").toStdString());
        const QString message = QString::fromUtf8(error.what());
        // A system error always has the `System` kind, and both number accessors return the same
        // errno.
        QCOMPARE(error.kind(), IoError::Kind::System);
        QCOMPARE(error.systemError(), systemError);
        QCOMPARE(error.code(), systemError);
        QVERIFY2(message.contains(says), qPrintable(message));
        QVERIFY2(neverSays.isEmpty() || !message.contains(neverSays), qPrintable(message));
        QVERIFY2(message.startsWith("Cannot write \"" + local.path() + "/programs.conf\": "), qPrintable(message));
        QVERIFY2(message.endsWith(QStringLiteral("(I/O error %1)").arg(systemError)), qPrintable(message));
    }

    void ownKindsKeepTheirCodes_data()
    {
        QTest::addColumn<IoError::Kind>("kind");
        QTest::addColumn<int>("systemError");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("says");
        // For own kinds `code()` is fixed per kind and `systemError()` keeps what was passed, 0
        // when none. For a short write with `ENOSPC`, the system description appears in
        // parentheses before "(I/O error 101)".
        QTest::addRow("path too long") << IoError::PathTooLong << 0 << 3 << "The file name is too long (I/O error 3)";
        QTest::addRow("short read") << IoError::ShortRead << 0 << 100 << "The file ended sooner than expected (I/O error 100)";
        QTest::addRow("short write, the disk full") << IoError::ShortWrite << int(ENOSPC) << 101
                                                    << "Not every byte could be written (No space left on device - disk full) (I/O error 101)";
        QTest::addRow("too many records") << IoError::TooManyRecords << 0 << 102 << "(I/O error 102)";
    }
    void ownKindsKeepTheirCodes()
    {
        QFETCH(IoError::Kind, kind);
        QFETCH(int, systemError);
        QFETCH(int, code);
        QFETCH(QString, says);
        // This constructor takes the kind first and the optional system error last.
        const IoError error(kind, "save", "/x/programs.conf", systemError);
        QCOMPARE(error.kind(), kind);
        QCOMPARE(error.code(), code);
        QCOMPARE(error.systemError(), systemError);
        QVERIFY2(QString::fromUtf8(error.what()).contains(says), error.what());
    }
};

QTEST_GUILESS_MAIN(IoErrorTest)
#include "IoErrorTest.moc"
