/*
 * Tests trusted-keys handling: parsing a file's text into signing keys and root keys, combining
 * the user's and the system's files, and treating an unreadable file as an error. Keys come from
 * the testSigningKey and otherTestSigningKey fixtures. They are compared as base64 text, so a
 * failure prints readable values. The unreadable case runs loadTrustedKeys in a child process as
 * the user given by asNobody, and checks that child's status.
 */
#include "platform/IoError.h"
#include "store/TrustedKeys.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/Fixtures.h"
#include "tests/support/SigningFixtures.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>
#include <sys/stat.h>

class TrustedKeysTest : public QObject {
    Q_OBJECT

private slots:
    // Each row gives the file text, the signing keys expected in order, how many lines should
    // warn, and the root keys expected.
    void lines_data()
    {
        const QByteArray first = testSigningKey().publicKey.toBase64();
        const QByteArray second = otherTestSigningKey().publicKey.toBase64();
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QByteArrayList>("keys");
        QTest::addColumn<int>("warnings");
        QTest::addColumn<QByteArrayList>("roots");
        QTest::addRow("one key") << first + '\n' << QByteArrayList{first} << 0 << QByteArrayList{};
        // A root is never a key that signs lists itself.
        QTest::addRow("a root and a key") << "root " + second + " offline\n" + first + '\n' << QByteArrayList{first} << 0
                                          << QByteArrayList{second};
        // Twenty base64 characters do not decode to a whole key, so the root line warns once and
        // yields neither a root nor a key.
        QTest::addRow("a root that is no key") << "root " + first.left(20) + '\n' << QByteArrayList{} << 1
                                               << QByteArrayList{};
        // Lines starting with '#' and blank lines are skipped. Leading blanks are allowed, text
        // after the key is taken as a label, a CR before LF is dropped, and a last line without LF
        // is still read.
        QTest::addRow("comments, blank lines, a label and CR LF")
            << "# publishers\n\n  " + first + " build server\r\n" + second << QByteArrayList{first, second} << 0 << QByteArrayList{};
        // A key listed twice is kept once.
        QTest::addRow("the same key twice") << first + '\n' + first + '\n' << QByteArrayList{first} << 0 << QByteArrayList{};
        QTest::addRow("garbage between good lines")
            << first + "\nnot a key\n" + first.left(20) + "\n" + second + '\n' << QByteArrayList{first, second} << 2 << QByteArrayList{};
        // Valid base64 of the wrong length is still refused with a warning.
        QTest::addRow("a key of 33 bytes") << QByteArray(33, 'k').toBase64() << QByteArrayList{} << 1 << QByteArrayList{};
        QTest::addRow("only comments") << QByteArray("# none yet\n") << QByteArrayList{} << 0 << QByteArrayList{};
    }

    // Garbage is skipped with a warning each, and every good line is still used.
    void lines()
    {
        QFETCH(QByteArray, text);
        QFETCH(QByteArrayList, keys);
        QFETCH(int, warnings);
        QFETCH(QByteArrayList, roots);
        // One ignoreMessage per expected warning; QTest fails the function if any of them does not
        // appear. The pattern shows that a warning carries the source name passed to the parser
        // and a line number.
        for (int i = 0; i < warnings; ++i)
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^keys-file, line \\d+: no public key"));
        std::vector<QByteArray> parsedRoots;
        const std::vector<QByteArray> parsed = parseTrustedKeys(text, QStringLiteral("keys-file"), &parsedRoots);
        QByteArrayList got, gotRoots;
        for (const QByteArray& key : parsed)
            got.append(key.toBase64());
        for (const QByteArray& root : parsedRoots)
            gotRoots.append(root.toBase64());
        QCOMPARE(got, keys);
        QCOMPARE(gotRoots, roots);
    }

    // The user's file and the system's add up; a file without a usable key still asks for
    // signatures, and no file at all asks for none.
    void folders()
    {
        // With no file in either folder, signatures are not required. The second step shows that a
        // file whose only line is a comment still makes them required, with an empty key list.
        QTemporaryDir root;
        const QString user = root.path() + "/user/";
        const QString system = root.path() + "/etc/";
        QVERIFY(QDir().mkpath(user) && QDir().mkpath(system));
        QVERIFY(!loadTrustedKeys({user, system}).required);

        writeFile(system + "trusted-keys", "# rolled out, none yet\n");
        TrustedKeys trusted = loadTrustedKeys({user, system});
        QVERIFY(trusted.required);
        QVERIFY(trusted.keys.empty());

        writeFile(user + "trusted-keys", testSigningKey().publicKey.toBase64());
        writeFile(system + "trusted-keys", otherTestSigningKey().publicKey.toBase64() + '\n' +
                                               testSigningKey().publicKey.toBase64());
        // The user's key comes first, then the system's new key. The test key, which both files
        // list, appears only once.
        trusted = loadTrustedKeys({user, system});
        QCOMPARE(trusted.keys, (std::vector<QByteArray>{testSigningKey().publicKey, otherTestSigningKey().publicKey}));
    }

    // A file that is there but cannot be read does not pass for no file.
    void unreadableFileIsAnError()
    {
        // The folder is opened to others with 0755 so the other user can reach the file, while the
        // file's 0600 lets only its owner read it. The child must end with EACCES instead of
        // loading as if no file were there.
        QTemporaryDir root;
        const QString folder = root.path() + u'/';
        QVERIFY(::chmod(QFile::encodeName(root.path()).constData(), 0755) == 0);
        writeFile(folder + "trusted-keys", testSigningKey().publicKey.toBase64());
        QVERIFY(::chmod(QFile::encodeName(folder + "trusted-keys").constData(), 0600) == 0);
        const int status = runInChild([&] { loadTrustedKeys({folder}); }, asNobody());
        QCOMPARE(status, EACCES);
    }
};

QTEST_GUILESS_MAIN(TrustedKeysTest)
#include "TrustedKeysTest.moc"
