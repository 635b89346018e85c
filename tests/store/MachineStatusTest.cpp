/*
 * Tests the status file a machine writes: key=value lines under an updater-status=1 heading,
 * machine fields first, then one block per program that begins at program=. Writing must give
 * exactly the documented bytes, leave no temporary file and read back equal. Reading returns a
 * StatusReading with an optional status, a count of skipped lines and a refusal text. Lines that
 * are not UTF-8, repeated, unknown or misplaced are skipped and counted, while a missing heading,
 * an empty or oversized file, or a cut before the machine line refuses the file. Values and
 * program counts stay within MachineStatusLimits, and file names built from machine and user
 * cannot leave their folder.
 */
#include "store/MachineStatus.h"
#include "store/VisibleText.h"
#include "tests/support/Fixtures.h"

#include <QTemporaryDir>
#include <QtTest>

namespace {

// The second program writes its empty reason and result time as keys with empty values.
const QByteArray Valid = "updater-status=1\n"
                         "machine=pc-17\n"
                         "user=alice\n"
                         "updater=0.1.0\n"
                         "last-check=2026-12-01T08:30:00+01:00\n"
                         "program=Tool\n"
                         "installed=12\n"
                         "result=not updated\n"
                         "reason=it is running\n"
                         "result-time=2026-12-01T08:31:00+01:00\n"
                         "program=Viewer\n"
                         "installed=3\n"
                         "result=updated\n"
                         "reason=\n"
                         "result-time=\n";

} // namespace

class MachineStatusTest : public QObject {
    Q_OBJECT

private slots:
    // The bytes a reader on another machine, or a script, relies on.
    void writesTheDocumentedLines()
    {
        // The fields are given in the order the lines appear in Valid; the second program leaves
        // reason and time empty.
        MachineStatus status{"pc-17", "alice", "0.1.0", QDateTime::fromString("2026-12-01T08:30:00+01:00", Qt::ISODate),
                             {{"Tool", "12", ProgramResult::NotUpdated, "it is running",
                               QDateTime::fromString("2026-12-01T08:31:00+01:00", Qt::ISODate)},
                              {"Viewer", "3", ProgramResult::Updated, {}, {}}}};
        QCOMPARE(statusBytes(status), Valid);
        QTemporaryDir folder;
        writeStatusFile(folder.filePath("pc-17-alice.status"), status);
        QCOMPARE(readFile(folder.filePath("pc-17-alice.status")), Valid);
        QCOMPARE(entriesOf(folder.path()), QStringList{"pc-17-alice.status"}); // no temporary left
        QVERIFY(readStatusFile(folder.filePath("pc-17-alice.status")).status == status);
    }

    // A value of ours holding a line end would forge the next key in the file.
    void aLineEndInAValueForgesNoKey()
    {
        // Each value holds a line break meant to start a forged key.
        MachineStatus status{"pc\nmachine=other", "bob", "0.1.0", {}, {{"Tool\rresult=updated", "1", {}, {}, {}}}};
        const StatusReading reading = readStatus(statusBytes(status));
        QVERIFY(reading.status);
        QCOMPARE(reading.skippedLines, 0);
        // The line end is written as a space, so the whole text stays the machine's value.
        QCOMPARE(reading.status->machine, "pc machine=other");
        QCOMPARE(reading.status->programs.size(), std::size_t(1));
        // The "result=updated" hidden in the name did not become a key, so the result stays None.
        QCOMPARE(reading.status->programs[0].result, ProgramResult::None);
    }

    void hostileFiles_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QString>("machineShown"); // through visibleText
        QTest::addColumn<QStringList>("programs");
        QTest::addColumn<int>("skippedLines");

        const QStringList both{"Tool 12", "Viewer 3"};
        QTest::addRow("valid") << Valid << true << "pc-17" << both << 0;
        // Cut right after "installed=" with no line end. That partial line is skipped and counted,
        // leaving Viewer without a version.
        QTest::addRow("cut in the middle of a line") << Valid.left(Valid.indexOf("installed=3") + 10) << true << "pc-17"
                                                     << QStringList{"Tool 12", "Viewer "} << 1;
        // The 17-byte heading line plus three letters of the next, so no machine is given and the
        // file is refused.
        QTest::addRow("cut before the machine") << Valid.left(20) << false << "" << QStringList{} << 1;
        QTest::addRow("empty") << QByteArray() << false << "" << QStringList{} << 0;
        // Larger than FileBytes, so it is refused before any line is read and nothing is counted.
        QTest::addRow("huge, refused unread")
            << Valid + QByteArray(MachineStatusLimits::FileBytes, 'x') << false << "" << QStringList{} << 0;
        QTest::addRow("binary") << QByteArray("\x7f" "ELF\x02\x01\x01\0\0\0\n\xff\xfe=\x80\n", 16) << false << ""
                                << QStringList{} << 0;
        // The user line and the line put in place of the updater line are not UTF-8, so two lines
        // are skipped and the rest is kept.
        QTest::addRow("lines not UTF-8 among good ones")
            << QByteArray(Valid).replace("user=alice", "user=\xc3\x28lice").replace("updater=0.1.0", "\xff\xfe")
            << true << "pc-17" << both << 2;
        QTest::addRow("control characters kept, shown escaped")
            << QByteArray(Valid).replace("machine=pc-17", "machine=pc\x1b[2J-17\t\xe2\x80\xae")
            << true << R"(pc\x1b[2J-17\t\u{202e})" << both << 0;
        // The second machine line is skipped and counted, and the first value stays.
        QTest::addRow("the machine named twice: the first counts")
            << QByteArray(Valid).replace("user=alice\n", "user=alice\nmachine=pc-1\n") << true << "pc-17" << both << 1;
        // Four skipped: the repeated installed, the unknown colour, the line without '=', and an
        // installed before any program.
        QTest::addRow("a program's key twice, one before any program, unknown keys, no '='")
            << QByteArray(Valid)
                   .replace("installed=12\n", "installed=12\ninstalled=99\ncolour=red\nnonsense\n")
                   .replace("last-check", "installed=5\nlast-check")
            << true << "pc-17" << both << 4;
        QTest::addRow("an unknown result") << QByteArray(Valid).replace("result=updated", "result=exploded") << true
                                           << "pc-17" << both << 1;
        QTest::addRow("not a status file") << QByteArray("machine=pc-17\nuser=alice\n") << false << "" << QStringList{}
                                           << 0;
        // Valid's two programs plus Programs more make Programs + 2, so the two beyond the limit
        // are skipped.
        QByteArray manyPrograms = Valid;
        for (int i = 0; i < MachineStatusLimits::Programs; ++i)
            manyPrograms += "program=P\n";
        QTest::addRow("more programs than a status holds") << manyPrograms << true << "pc-17" << QStringList{} << 2;
        // The file is still accepted, and the check on the user's length below applies to this
        // value.
        QTest::addRow("a value as long as a file may be")
            << QByteArray(Valid).replace("user=alice", "user=" + QByteArray(200 * 1024, 'a')) << true << "pc-17" << both
            << 0;
    }
    void hostileFiles()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, accepted);
        QFETCH(QString, machineShown);
        QFETCH(QStringList, programs);
        QFETCH(int, skippedLines);

        QTemporaryDir folder;
        writeFile(folder.filePath("x.status"), bytes);
        const StatusReading reading = readStatusFile(folder.filePath("x.status"));
        QCOMPARE(reading.status.has_value(), accepted);
        QCOMPARE(reading.skippedLines, skippedLines);
        // A refusal text is present exactly when the file is not accepted.
        QCOMPARE(reading.refusal.isEmpty(), accepted);
        if (!accepted)
            return;
        QCOMPARE(visibleText(reading.status->machine), machineShown);
        QVERIFY(reading.status->user.size() <= MachineStatusLimits::ValueCharacters);
        QVERIFY(reading.status->programs.size() <= static_cast<std::size_t>(MachineStatusLimits::Programs));
        if (programs.isEmpty())
            return; // the many-programs row: only the bound matters
        QStringList seen;
        for (const ProgramStatus& program : reading.status->programs)
            seen << program.name + u' ' + program.installedVersion;
        QCOMPARE(seen, programs);
    }

    void fileNamesStayInTheFolder_data()
    {
        QTest::addColumn<QString>("machine");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("fileName");
        QTest::addRow("plain") << "pc-17" << "alice" << "pc-17-alice.status";
        // Slashes and backslashes become '_' while dots stay, so no separator is left to climb out
        // of the folder.
        QTest::addRow("separators and dots") << "../../etc" << "a\\b" << ".._.._etc-a_b.status";
        // The backslash and the one non-ASCII letter each become a single '_'.
        QTest::addRow("a domain user, accents") << "PC17" << QString::fromUtf8("CORP\\Jürgen") << "PC17-CORP_J_rgen.status";
    }
    void fileNamesStayInTheFolder()
    {
        QFETCH(QString, machine);
        QFETCH(QString, user);
        QFETCH(QString, fileName);
        QCOMPARE(statusFileName(machine, user), fileName);
    }
};

QTEST_GUILESS_MAIN(MachineStatusTest)
#include "MachineStatusTest.moc"
