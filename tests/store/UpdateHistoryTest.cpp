/*
 * Tests the update history: the tab-separated line made from an entry, appending lines to
 * history.log in a folder, reading back the last lines, trimming the file to a bound, and that a
 * kill during an append leaves only whole lines. initTestCase turns the updater.history log
 * category off so appends stay quiet, and lines switches it on only around one append to check
 * that the same line is logged. init gives each test function a fresh temporary folder.
 */
#include "store/UpdateHistory.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/Fixtures.h"

#include <QFile>
#include <QLoggingCategory>
#include <QTemporaryDir>
#include <QTimeZone>
#include <QtTest>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Builds an entry at 2026-12-12 20:55:01 with an offset of 3600 seconds, which is written as
// "+01:00". It goes from version "1" to "2" and leaves the last field, for what was moved, empty.
HistoryEntry entry(const QString& program, HistoryOutcome outcome = HistoryOutcome::Updated, const QString& reason = {})
{
    return {QDateTime(QDate(2026, 12, 12), QTime(20, 55, 1), QTimeZone(3600)), program, QStringLiteral("1"),
            QStringLiteral("2"), outcome, reason, {}};
}

// Returns an empty array for a file that cannot be opened, so a missing file and an empty one look
// the same to the checks.
QByteArray contentOf(const QString& fileName)
{
    QFile file(fileName);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class UpdateHistoryTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QLoggingCategory::setFilterRules(QStringLiteral("updater.history=false")); }

    void init()
    {
        dir.reset(new QTemporaryDir);
        folder = dir->path() + u'/';
    }

    void lines_data()
    {
        QTest::addColumn<HistoryEntry>("entry");
        QTest::addColumn<QString>("line");
        // Without a reason the fifth field is empty, so the line ends in a tab. The empty sixth
        // field adds no tab.
        QTest::addRow("updated") << entry("Tool") << "2026-12-12T20:55:01+01:00\tTool\t1 -> 2\tupdated\t";
        // The sixth field comes after the five that scripts cut, which stay where they were.
        QTest::addRow("updated, telling what it moved")
            << [] {
                   HistoryEntry moved = entry("Tool");
                   moved.moved = "moved 1.00 MiB of 200 MiB";
                   return moved;
               }()
            << "2026-12-12T20:55:01+01:00\tTool\t1 -> 2\tupdated\t\tmoved 1.00 MiB of 200 MiB";
        QTest::addRow("not updated, with its reason")
            << entry("Tool", HistoryOutcome::NotUpdated, "it was still running and could not be closed")
            << "2026-12-12T20:55:01+01:00\tTool\t1 -> 2\tnot updated\tit was still running and could not be closed";
        QTest::addRow("stopped") << entry("Tool", HistoryOutcome::Stopped, "stopped by the user")
                                 << "2026-12-12T20:55:01+01:00\tTool\t1 -> 2\tstopped\tstopped by the user";
        // Written out, so that no field breaks a line or sends a terminal a command.
        QTest::addRow("tabs, line ends and escapes in a field are written out")
            << entry("My\tTool", HistoryOutcome::NotUpdated, "read failed:\r\nI/O error\x1b[8m")
            << "2026-12-12T20:55:01+01:00\tMy\\tTool\t1 -> 2\tnot updated\tread failed:\\r\\nI/O error\\x1b[8m";
    }
    void lines()
    {
        QFETCH(HistoryEntry, entry);
        QFETCH(QString, line);
        QCOMPARE(historyLine(entry), line);
        // The file holds the line in UTF-8 followed by a single LF, not CR LF, and lastLines
        // returns that line alone.
        const UpdateHistory history(folder);
        // Also logged, for journald to keep.
        QLoggingCategory::setFilterRules(QStringLiteral("updater.history=true"));
        QTest::ignoreMessage(QtInfoMsg, qPrintable(line));
        history.append({entry});
        QLoggingCategory::setFilterRules(QStringLiteral("updater.history=false"));
        QCOMPARE(history.lastLines(), QStringList{line});
        QCOMPARE(contentOf(history.fileName()), line.toUtf8() + '\n');
    }

    // lastLines returns an empty list when there is no file yet. With three lines and a limit of 2
    // it gives B then C, oldest first. Appends add to the end, whether they come in one batch or
    // several.
    void appendsNewestLastAndReadsTheLastOnes()
    {
        const UpdateHistory history(folder);
        QVERIFY(history.lastLines(5).isEmpty()); // no file yet
        history.append({entry("A"), entry("B")});
        history.append({entry("C")});
        const QStringList lines = history.lastLines(2);
        QCOMPARE(lines.size(), 2);
        QVERIFY(lines[0].contains("\tB\t") && lines[1].contains("\tC\t"));
        QCOMPARE(history.lastLines().size(), 3);
    }

    // With a bound of 10 and 40 appends, 10 or 11 lines remain, the newest last. The first kept
    // line is number 40 minus the count, for example "30" when 10 remain, so the kept lines are
    // consecutive.
    void keepsTheLastLinesOnly()
    {
        const UpdateHistory history(folder, 10);
        for (int i = 0; i < 40; ++i)
            history.append({entry(QString::number(i))});
        const QStringList lines = history.lastLines();
        QVERIFY2(lines.size() >= 10 && lines.size() <= 11, qPrintable(QString::number(lines.size())));
        QVERIFY(lines.last().contains("\t39\t"));
        QVERIFY(lines.first().contains(QStringLiteral("\t%1\t").arg(40 - lines.size())));
    }

    // The file ends in part of a line with no LF. lastLines does not count that piece, and the
    // next append puts New on its own line instead of joining it to the torn text.
    void aTornLastLineStaysApart()
    {
        QFile file(folder + "history.log");
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(historyLine(entry("Old")).toUtf8() + "\n2026-12-12T20:55:01+01:00\tTor");
        file.close();
        const UpdateHistory history(folder);
        QCOMPARE(history.lastLines().size(), 1);
        history.append({entry("New")});
        const QStringList lines = history.lastLines();
        QCOMPARE(lines.size(), 2);
        QVERIFY(lines[0].contains("\tOld\t") && lines[1].contains("\tNew\t"));
    }

    // A process killed at any moment of appending leaves whole lines only.
    void aKillDuringAppendLeavesWholeLines()
    {
        // Twenty rounds; in each, a child appends two entries in a loop and is killed after a wait
        // of 2 ms up to 30.5 ms (2000 + 19 * 1500 microseconds). waitpid reaps the child before
        // the next round starts.
        const UpdateHistory history(folder, 200);
        const QString reason(300, u'x'); // long lines: more bytes for a kill to land among
        for (int round = 0; round < 20; ++round) {
            const pid_t child = startChild([&] {
                for (;;)
                    history.append({entry("A", HistoryOutcome::NotUpdated, reason), entry("B")});
            });
            ::usleep(static_cast<useconds_t>(2000 + round * 1500));
            ::kill(child, SIGKILL);
            int status = 0;
            ::waitpid(child, &status, 0);
        }
        // The file must not be empty and must end in LF, so the last write was not left cut.
        const QByteArray content = contentOf(folder + "history.log");
        QVERIFY(!content.isEmpty());
        QVERIFY(content.endsWith('\n'));
        // Splitting at LF leaves an empty last piece because the content ends with LF, hence i + 1
        // < size. Every line must have exactly four tabs, as the entries here have no moved text.
        const QList<QByteArray> lines = content.split('\n');
        for (qsizetype i = 0; i + 1 < lines.size(); ++i)
            QVERIFY2(lines[i].count('\t') == 4, lines[i].left(80).constData());
        // The bound with a tenth to spare, and the batch of a kill between append and trim.
        QVERIFY(history.lastLines().size() <= 200 + 20 + 2);
    }

private:
    std::unique_ptr<QTemporaryDir> dir;
    QString folder;
};

QTEST_GUILESS_MAIN(UpdateHistoryTest)
#include "UpdateHistoryTest.moc"
