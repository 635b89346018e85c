// What a client reports of itself, and how it reaches a web server.
#include "engine/ReportBackOff.h"
#include "engine/RunHistory.h"
#include "engine/StatusReporting.h"
#include "store/RecordText.h"
#include "store/UpdateHistory.h"
#include "tests/support/Fixtures.h"
#include "tests/support/WebServer.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <thread>

namespace {

// Value-initialized, so every field but the two texts stays zero; the version stored here is what
// the status later shows as the installed version.
ProgramRecord program(const QString& name, const QString& version)
{
    ProgramRecord record{};
    storeText(record.name, name);
    storeText(record.version, version);
    return record;
}

// One fixed instant with its own UTC offset: every time in these tests is counted from it,
// whatever the local zone.
const QDateTime Morning = QDateTime::fromString("2026-12-01T08:00:00+01:00", Qt::ISODate);

// One history line for program, dated Morning plus minute minutes. For example, minute 5 gives
// Morning + 300 s, which lies after the lines at minute 0 and after the refused list at minute 2.
// The reason is empty unless one is given.
QString line(const QString& program, HistoryOutcome outcome, const QString& reason = {}, int minute = 0)
{
    return historyLine({Morning.addSecs(60 * minute), program, "1", "2", outcome, reason, {}});
}

} // namespace

// Covers building a status from the history, two writers sharing one status file, sending the
// status to a web server, waiting after server failures, and skipping a rewrite when nothing but
// the times changed.
class StatusReportingTest : public QObject {
    Q_OBJECT

private slots:
    // The last word the history has on each program, whatever came between.
    void theLastResultComesFromTheHistory_data()
    {
        QTest::addColumn<QStringList>("history");
        QTest::addColumn<QString>("refusalNow");
        QTest::addColumn<QStringList>("results"); // "RESULT|REASON" for Tool, then Viewer

        // The refused-list line is dated two minutes after Morning. That puts it after the
        // minute-0 lines and before the minute-5 ones, the order the refusal rows rely on.
        const QString refused = historyLine(refusedListEntry("a key this computer does not trust", Morning.addSecs(120)));
        // With no history and no refusal, each program has an empty result word and an empty
        // reason, hence "|" twice.
        QTest::addRow("no history") << QStringList{} << "" << QStringList{"|", "|"};
        QTest::addRow("one updated, one passed over")
            << QStringList{line("Tool", HistoryOutcome::Updated), line("Viewer", HistoryOutcome::NotUpdated, "it is running")}
            << "" << QStringList{"updated|", "not updated|it is running"};
        // Tool's minute-0 failure is replaced by its minute-5 update; Viewer has no line, so it
        // stays empty.
        QTest::addRow("a later run counts")
            << QStringList{line("Tool", HistoryOutcome::NotUpdated, "disk full"), line("Tool", HistoryOutcome::Updated, {}, 5)}
            << "" << QStringList{"updated|", "|"};
        // The refusal at minute 2 comes after Tool's minute-0 update, so it overrides it, and
        // Viewer, which had no line, gets the same result and reason.
        QTest::addRow("a refused list stands for every program")
            << QStringList{line("Tool", HistoryOutcome::Updated), refused} << ""
            << QStringList{"signature refused|a key this computer does not trust",
                           "signature refused|a key this computer does not trust"};
        // Tool's update at minute 5 follows the refusal at minute 2 and wins for Tool; Viewer has
        // nothing after the refusal and keeps it.
        QTest::addRow("a run after the refusal counts for its program")
            << QStringList{refused, line("Tool", HistoryOutcome::Updated, {}, 5)} << ""
            << QStringList{"updated|", "signature refused|a key this computer does not trust"};
        // The line's own reason is empty, so statusOf supplies the stopped reason and reports the
        // run as not updated.
        QTest::addRow("a run stopped by the user") << QStringList{line("Viewer", HistoryOutcome::Stopped)} << ""
                                                   << QStringList{"|", "not updated|stopped by the user"};
        // A refusal passed for this check outweighs even an Updated line and is given to both
        // programs.
        QTest::addRow("a list refused at this check")
            << QStringList{line("Tool", HistoryOutcome::Updated)} << "not signed"
            << QStringList{"signature refused|not signed", "signature refused|not signed"};
        // The first line has a time and a name but nothing more, and the second is no history line
        // at all. Both are skipped without touching Tool, and Viewer's whole line still counts.
        QTest::addRow("a line torn or foreign is passed over")
            << QStringList{"2026-12-01T08:00:00+01:00\tTool", "garbage", line("Viewer", HistoryOutcome::Updated)} << ""
            << QStringList{"|", "updated|"};
    }
    void theLastResultComesFromTheHistory()
    {
        QFETCH(QStringList, history);
        QFETCH(QString, refusalNow);
        QFETCH(QStringList, results);
        // statusOf takes the installed programs, the history lines, the time of this check and the
        // current refusal text. The status lists the programs in the order given and takes each
        // installed version from its record.
        const MachineStatus status =
            statusOf({program("Tool", "2"), program("Viewer", "7")}, history, Morning, refusalNow);
        QCOMPARE(status.machine, QSysInfo::machineHostName());
        QCOMPARE(status.lastCheck, Morning);
        QCOMPARE(status.programs.size(), std::size_t(2));
        QCOMPARE(status.programs[0].installedVersion, "2");
        QCOMPARE(status.programs[1].installedVersion, "7");
        QStringList seen;
        // Joined in the row's "RESULT|REASON" form, Tool first, so one comparison checks every
        // program.
        for (const ProgramStatus& program : status.programs)
            seen << resultWord(program.result) + u'|' + program.reason;
        QCOMPARE(seen, results);
    }

    // The window's report and a command line's of the same user may run at once: a reader
    // meanwhile finds one of them whole, never a mix or a torn file, and nothing is left
    // beside it.
    void twoWritersAtOnceLeaveAWholeStatus()
    {
        QTemporaryDir updates;
        QTemporaryDir settings;
        // The status file is written into reports/, so the folder is made before either writer
        // starts.
        QVERIFY(QDir().mkpath(updates.filePath("reports")));
        // The writers take the user from USER, so the path built here from the same host and user
        // names the file they write.
        qputenv("USER", "ivy");
        const QString report = updates.filePath("reports/" + statusFileName(QSysInfo::machineHostName(), "ivy"));
        // Each writer reports 200 times with both programs at its own version. Any whole file
        // therefore holds two equal versions, while a mix of the writers would show 1111 beside
        // 2222.
        const auto writer = [&](const QString& version) {
            const StatusReportRequest request{updates.path() + "/", settings.path() + "/",
                                              {program("Tool", version), program("Viewer", version)}, true, {}, {}};
            for (int i = 0; i < 200; ++i)
                reportStatus(request);
        };
        std::thread first(writer, "1111");
        std::thread second(writer, "2222");
        int reads = 0;
        // Joins both threads when a check below returns early; destroying a std::thread that is
        // still joinable calls std::terminate and would end the whole run.
        const auto stop = qScopeGuard([&] {
            for (std::thread* writing : {&first, &second})
                if (writing->joinable())
                    writing->join();
        });
        // Sixty seconds for the 400 reads; without the limit, a report that never appears would
        // keep the loop spinning.
        const QDeadlineTimer deadline(60000);
        while (reads < 400) {
            QVERIFY2(!deadline.hasExpired(), "no status written");
            // Before a writer's first report the file is absent, so the loop simply polls again.
            if (!QFileInfo::exists(report))
                continue;
            const StatusReading reading = readStatusFile(report);
            QVERIFY(reading.status);
            // A torn or interleaved file would leave lines readStatusFile could not use, and they
            // would be counted here.
            QCOMPARE(reading.skippedLines, 0);
            QCOMPARE(reading.status->programs.size(), std::size_t(2));
            // Both programs come from one writer only if their versions agree.
            QCOMPARE(reading.status->programs[0].installedVersion, reading.status->programs[1].installedVersion);
            ++reads;
        }
        // Joined before the folder is listed, so no writer is still writing; the scope guard then
        // finds nothing joinable.
        first.join();
        second.join();
        QCOMPARE(entriesOf(updates.filePath("reports")), QStringList{QFileInfo(report).fileName()});
    }

    // A server that takes PUT stores the status; one that refuses it is asked once, and
    // neither ever throws.
    void aWebServerIsSentTheStatus_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("reportsFolder"); // the served folder has reports/
        QTest::addColumn<QString>("version");    // of the second report; the first is at 3
        QTest::addColumn<bool>("stored");
        QTest::addColumn<QStringList>("requests"); // of two reports, one after the other
        // The report's path under the served folder. Each expected request line is the method, the
        // path on the server, then the status code.
        const QString file = "/reports/" + statusFileName(QSysInfo::machineHostName(), "erin");
        // The first report creates the file (201), and the second, at version 4, replaces it
        // (204).
        QTest::addRow("WebDAV's PUT, then a change") << "dav/" << true << "4" << true
                                                     << QStringList{"PUT /dav" + file + " 201", "PUT /dav" + file + " 204"};
        // The second report is again at version 3, so nothing changed and no second PUT is made.
        QTest::addRow("WebDAV's PUT, nothing changed: sent once") << "dav/" << true << "3" << true
                                                                  << QStringList{"PUT /dav" + file + " 201"};
        // An empty path targets the server root, which refuses PUT with 405; the second report is
        // not sent.
        QTest::addRow("a static server: 405, asked once") << "" << true << "4" << false << QStringList{"PUT " + file + " 405"};
        QTest::addRow("403, asked once") << "forbidden/" << true << "4" << false
                                         << QStringList{"PUT /forbidden" + file + " 403"};
        // Here the served folder has no reports/, and the PUT is refused with 409.
        QTest::addRow("WebDAV without reports/: 409, asked once")
            << "conflict/" << false << "4" << false << QStringList{"PUT /conflict" + file + " 409"};
        QTest::addRow("no reports/: 404, asked once")
            << "no-reports/" << true << "4" << false << QStringList{"PUT /no-reports" + file + " 404"};
        // After a 500, the second report falls inside the wait ReportBackOff keeps, so it is not
        // sent.
        QTest::addRow("500, not asked again at once") << "failing/" << true << "4" << false
                                                      << QStringList{"PUT /failing" + file + " 500"};
    }
    void aWebServerIsSentTheStatus()
    {
        QFETCH(QString, path);
        QFETCH(bool, reportsFolder);
        QFETCH(QString, version);
        QFETCH(bool, stored);
        QFETCH(QStringList, requests);
        QTemporaryDir served;
        QTemporaryDir settings;
        if (reportsFolder)
            QVERIFY(QDir().mkpath(served.filePath("reports")));
        // Serves served.path(); ok() is checked before any request, with the server's error as the
        // failure message.
        WebServer server(served.path());
        QVERIFY2(server.ok(), qPrintable(server.error()));
        qputenv("USER", "erin");
        // The server's location plus the row's path stands where a share folder would; the first
        // report is at version 3 in every row.
        StatusReportRequest request{server.location() + path, settings.path() + "/", {program("Tool", "3")}, true, {}, {}};
        reportStatus(request);
        request.programs = {program("Tool", version)};
        reportStatus(request);
        // Takes as many request lines as the row expects; on a mismatch the message lists those
        // taken.
        const QStringList made = server.takeRequests(int(requests.size()));
        QVERIFY2(made == requests, qPrintable(made.join(", ")));
        const QString report = served.filePath("reports/" + statusFileName(QSysInfo::machineHostName(), "erin"));
        // The file exists only where a PUT was accepted, and then holds the second report's
        // version.
        QCOMPARE(QFileInfo::exists(report), stored);
        if (stored) {
            const StatusReading reading = readStatusFile(report);
            QVERIFY(reading.status);
            QCOMPARE(reading.status->programs.at(0).installedVersion, version);
        }
    }

    // A server that fails a report (nginx's 500 where "reports/" is missing) is asked again
    // an hour later, then after twice as long, a day at most; success starts over.
    void aFailingServerIsAskedAgainAfterAWait_data()
    {
        QTest::addColumn<int>("failures");     // in a row, each as soon as it was allowed
        QTest::addColumn<bool>("thenSucceeded");
        QTest::addColumn<qint64>("minutesLater"); // after the last failure
        QTest::addColumn<bool>("asked");
        // One failure: a report is allowed again only from 60 minutes on.
        QTest::addRow("a minute after a failure") << 1 << false << qint64(1) << false;
        QTest::addRow("59 minutes after a failure") << 1 << false << qint64(59) << false;
        QTest::addRow("an hour after a failure") << 1 << false << qint64(60) << true;
        // The second failure doubles the wait to 120 minutes, so 60 is too early.
        QTest::addRow("an hour after a second failure") << 2 << false << qint64(60) << false;
        QTest::addRow("two hours after a second failure") << 2 << false << qint64(120) << true;
        // The waits run 60, 120, 240 and then 480 minutes, so the fourth failure is followed by
        // eight hours.
        QTest::addRow("eight hours after a fourth failure") << 4 << false << qint64(8 * 60) << true;
        // Nine failures would double past a day (60 × 2⁸ = 15360 minutes), so the wait stops at
        // 1440 minutes.
        QTest::addRow("a day less a minute after many failures") << 9 << false << qint64(24 * 60 - 1) << false;
        QTest::addRow("a day after many failures") << 9 << false << qint64(24 * 60) << true;
        // A success clears the failures, so even a minute later a report is allowed.
        QTest::addRow("a minute after a success") << 3 << true << qint64(1) << true;
        // A time before the last failure does not hold the report back.
        QTest::addRow("the clock set back before the failure") << 1 << false << qint64(-10) << true;
    }
    void aFailingServerIsAskedAgainAfterAWait()
    {
        QFETCH(int, failures);
        QFETCH(bool, thenSucceeded);
        QFETCH(qint64, minutesLater);
        QFETCH(bool, asked);
        ReportBackOff backOff;
        QDateTime at = Morning;
        // Each failure is placed at the first whole minute mayTry allows, stepping from Morning.
        // With two failures, the first is at Morning and the second at Morning + 60 minutes, and
        // the row's minutes count from the second.
        for (int i = 0; i < failures; ++i) {
            while (!backOff.mayTry(at))
                at = at.addSecs(60);
            backOff.failed(at);
        }
        if (thenSucceeded)
            backOff.succeeded();
        // at still holds the last failure's time after a success, since succeeded does not move
        // it.
        QCOMPARE(backOff.mayTry(at.addSecs(60 * minutesLater)), asked);
    }

    // Through a real server: the checks within the hour send nothing, and never fail.
    void aServerAnswering500IsAskedAgainOnlyAfterTheWait()
    {
        QTemporaryDir served;
        QTemporaryDir settings;
        QVERIFY(QDir().mkpath(served.filePath("reports")));
        WebServer server(served.path());
        QVERIFY2(server.ok(), qPrintable(server.error()));
        qputenv("USER", "gus");
        // The one request line the failing/ path gives, as in the 500 row above.
        const QString file = "PUT /failing/reports/" + statusFileName(QSysInfo::machineHostName(), "gus") + " 500";
        StatusReportRequest request{server.location() + "failing/", settings.path() + "/", {program("Tool", "3")},
                                    true, {}, {}};
        // The minutes at which a PUT is expected. The failure at 0 sets a 60-minute wait, and the
        // failure at 60 sets a 120-minute one ending at 180; 1, 30, 59, 61 and 150 fall inside a
        // wait.
        const QList<int> asked{0, 60, 180};
        QStringList made;
        for (const int minute : {0, 1, 30, 59, 60, 61, 150, 180}) {
            request.programs = {program("Tool", QString::number(minute))}; // a change to report each time
            // This overload places each report at Morning plus minute minutes, so the waits are
            // measured against these times, not the real clock.
            reportStatus(request, Morning.addSecs(60 * minute));
            // Takes one line at an expected minute and none otherwise, each tagged with its minute
            // for the final comparison.
            for (const QString& line : server.takeRequests(asked.contains(minute) ? 1 : 0))
                made << QString::number(minute) + ' ' + line;
        }
        QCOMPARE(made, (QStringList{"0 " + file, "60 " + file, "180 " + file}));
    }

    // A status is written again when more than its times changed, or once the last check it
    // holds is an hour old: not at every periodic check.
    void aStatusIsWrittenAgainOnlyWhenItChanged_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("written");
        QTest::addRow("nothing written before") << "none written" << true;
        QTest::addRow("checked again a minute later") << "minute" << false;
        QTest::addRow("checked again 59 minutes later") << "59 minutes" << false;
        QTest::addRow("checked again 61 minutes later") << "61 minutes" << true;
        QTest::addRow("the clock set back a day") << "day back" << true;
        QTest::addRow("the first check of a client that had never read the list") << "first check" << true;
        QTest::addRow("a program updated") << "installed" << true;
        QTest::addRow("a program registered") << "registered" << true;
        QTest::addRow("a new result") << "result" << true;
        QTest::addRow("the same result at a later run") << "result time" << false;
        QTest::addRow("another version of Updater") << "updater" << true;
    }
    void aStatusIsWrittenAgainOnlyWhenItChanged()
    {
        QFETCH(QString, change);
        QFETCH(bool, written);
        // The status already written: machine, user, updater version, last check, and one program
        // with its version, result, reason and result time.
        const MachineStatus before{"pc1", "ann", "0.1.0", Morning,
                                   {{"Tool", "2", ProgramResult::NotUpdated, "it is running", Morning}}};
        MachineStatus next = before;
        // By default, the new status differs only by a check one minute later, which alone is no
        // reason to write.
        next.lastCheck = Morning.addSecs(60);
        // Each branch makes one change to the new status; the row tells whether that change asks
        // for a write.
        if (change == "59 minutes")
            next.lastCheck = Morning.addSecs(59 * 60);
        else if (change == "61 minutes")
            next.lastCheck = Morning.addSecs(61 * 60);
        else if (change == "day back")
            next.lastCheck = Morning.addDays(-1);
        else if (change == "installed")
            next.programs[0].installedVersion = "3";
        else if (change == "registered")
            next.programs.push_back({"Viewer", "1", ProgramResult::None, {}, {}});
        else if (change == "result")
            next.programs[0] = {"Tool", "2", ProgramResult::Updated, {}, Morning.addSecs(30)};
        else if (change == "result time")
            next.programs[0].resultTime = Morning.addSecs(30);
        else if (change == "updater")
            next.updaterVersion = "0.2.0";
        // previous stands for the status already written: none at all, or one whose last check was
        // never set.
        std::optional<MachineStatus> previous = before;
        if (change == "none written")
            previous.reset();
        // An invalid lastCheck in the written status counts as a change, so the first check is
        // written.
        if (change == "first check")
            previous->lastCheck = {};
        QCOMPARE(statusNeedsWriting(previous, next), written);
    }

    // The periodic check of a share writes nothing while nothing changed: what the share
    // holds stays as this process wrote it.
    void anUnchangedStatusIsNotWrittenAgain()
    {
        QTemporaryDir updates;
        QTemporaryDir settings;
        QVERIFY(QDir().mkpath(updates.filePath("reports")));
        qputenv("USER", "finn");
        const QString report = updates.filePath("reports/" + statusFileName(QSysInfo::machineHostName(), "finn"));
        const StatusReportRequest request{updates.path() + "/", settings.path() + "/", {program("Tool", "3")}, true,
                                          {}, {}};
        // The first report writes the file.
        reportStatus(request);
        // Marked, to tell whether the next report writes over it.
        MachineStatus marked = readStatusFile(report).status.value_or(MachineStatus{});
        QVERIFY(marked.lastCheck.isValid());
        // A mark no report writes: if the next report rewrote the file, the mark would be gone.
        marked.updaterVersion = "marked";
        writeStatusFile(report, marked);
        reportStatus(request);
        // An unchanged report made right after leaves the file as marked.
        QCOMPARE(readStatusFile(report).status.value_or(MachineStatus{}).updaterVersion, "marked");
        StatusReportRequest updated = request;
        updated.programs = {program("Tool", "4")};
        // Another installed version is a change, so this report writes over the marked file.
        reportStatus(updated);
        QCOMPARE(readStatusFile(report).status.value_or(MachineStatus{}).programs.at(0).installedVersion, "4");
    }
};

// Runs the tests under a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(StatusReportingTest)
#include "StatusReportingTest.moc"
