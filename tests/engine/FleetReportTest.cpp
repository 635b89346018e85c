// Clients report their state into the update folder, and the administrator reads the fleet
// back: the real executable, run as a script or a desktop runs it.
#include "engine/ManifestBuilder.h"
#include "engine/PublicationSigning.h"
#include "store/MachineStatus.h"
#include "store/RecordStores.h"
#include "tests/support/Fixtures.h"
#include "tests/support/RecordLists.h"
#include "tests/support/WebServer.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QProcess>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

namespace {

struct Result {
    int exitCode;
    QString output;
    QString error;
};

} // namespace

class FleetReportTest : public QObject {
    Q_OBJECT

private slots:
    // The program bears a name no other suite gives a process: suites run side by side, and
    // an update of a program that runs somewhere on the machine is held back.
    void init()
    {
        root.reset(new QTemporaryDir);
        updates = root->path() + "/updates/";
        QVERIFY(QDir().mkpath(updates + "Fleetgauge") && QDir().mkpath(updates + "reports"));
        QVERIFY(QDir().mkpath(root->path() + "/xdg/Updater"));
        writeFile(updates + "update.conf", recordBytes(7, "Fleetgauge", "", "2"));
        writeFile(updates + "Fleetgauge/Fleetgauge.exe", "new build\n");
    }

    // One applies the update, the other only checks: the fleet shows who is behind, and is
    // up to date once the second has applied it too.
    void twoClientsReportAndTheFleetListsBoth()
    {
        install("alice");
        install("bob");
        QCOMPARE(run("alice", {"--update-all"}).exitCode, 0);
        QCOMPARE(run("bob", {"--check"}).exitCode, 1);

        const MachineStatus alice = reportOf("alice");
        QCOMPARE(alice.programs.size(), std::size_t(1));
        QCOMPARE(alice.programs[0].installedVersion, "2");
        QCOMPARE(alice.programs[0].result, ProgramResult::Updated);
        QVERIFY(alice.lastCheck.isValid());
        const MachineStatus bob = reportOf("bob");
        QCOMPARE(bob.programs[0].installedVersion, "1");
        QCOMPARE(bob.programs[0].result, ProgramResult::None);
        QVERIFY(bob.lastCheck.isValid());

        const QString machine = QSysInfo::machineHostName();
        Result fleet = run("alice", {"--fleet", updates});
        QCOMPARE(fleet.exitCode, 5);
        QCOMPARE(fleet.output, QStringList({machine + "\talice\tFleetgauge\t2\t2\tupdated\t" + timeOf(alice) + "\t",
                                            machine + "\tbob\tFleetgauge\t1\t2\t\t" + timeOf(bob) + "\t", ""})
                                   .join('\n'));
        QVERIFY2(fleet.error.isEmpty(), qPrintable(fleet.error));

        // A run that finds the program running is reported with its reason.
        QProcess running;
        running.start("bash", {"-c", "exec -a " + clients["bob"] + "Fleetgauge/Fleetgauge.exe " + clients["bob"] +
                                         "Fleetgauge/Fleetgauge.exe 60"});
        QVERIFY(running.waitForStarted());
        const auto stop = qScopeGuard([&] { running.kill(); running.waitForFinished(); });
        QCOMPARE(run("bob", {"--update-all"}).exitCode, 1);
        QCOMPARE(reportOf("bob").programs[0].result, ProgramResult::NotUpdated);
        fleet = run("bob", {"--fleet", updates});
        QVERIFY2(fleet.output.contains("\tbob\tFleetgauge\t1\t2\tnot updated: it is running"), qPrintable(fleet.output));
        QCOMPARE(fleet.exitCode, 5);

        running.kill();
        running.waitForFinished();
        QCOMPARE(run("bob", {"--update-all"}).exitCode, 0);
        fleet = run("bob", {"--fleet", updates});
        QCOMPARE(fleet.exitCode, 0);
        QCOMPARE(fleet.output.count("\tFleetgauge\t2\t2\tupdated\t"), 2);
    }

    // Clients of a web server send their status with a PUT; the administrator reads the
    // folder the server serves. A server that takes no PUT leaves the check as it was.
    void webClientsReport()
    {
        WebServer server(updates);
        QVERIFY2(server.ok(), qPrintable(server.error()));
        install("frank");
        install("gina");
        install("hal");
        writeFile(clients["frank"] + "app/updater.conf", (server.location() + "dav/\r\n").toUtf8());
        writeFile(clients["gina"] + "app/updater.conf", (server.location() + "dav/\r\n").toUtf8());
        writeFile(clients["hal"] + "app/updater.conf", (server.location() + "\r\n").toUtf8());
        for (const char* user : {"frank", "gina", "hal"}) {
            const Result check = run(user, {"--check"});
            QCOMPARE(check.exitCode, 1);
            QCOMPARE(check.output, "7 - Fleetgauge | 2\n");
        }
        QVERIFY2(run("hal", {"--check"}).error.contains("405"), "a refusal is said on the command line");

        const Result fleet = run("frank", {"--fleet", updates});
        QCOMPARE(fleet.exitCode, 5);
        const QString machine = QSysInfo::machineHostName();
        QCOMPARE(fleet.output.count("\tFleetgauge\t1\t2\t\t"), 2);
        QVERIFY2(fleet.output.startsWith(machine + "\tfrank\t"), qPrintable(fleet.output));
        QVERIFY2(fleet.output.contains("\n" + machine + "\tgina\t"), qPrintable(fleet.output));
        QVERIFY2(!fleet.output.contains("hal"), qPrintable(fleet.output));

        // The same table through the server's index of reports/.
        writeFile(updates + "reports/stray.status", QByteArray(1024 * 1024, 'x'));
        const Result overTheWeb = run("frank", {"--fleet", server.location() + "dav"});
        QCOMPARE(overTheWeb.output, fleet.output);
        QCOMPARE(overTheWeb.exitCode, 5);
        QVERIFY2(overTheWeb.error.contains("stray.status: "), qPrintable(overTheWeb.error));
        const Result noIndex = run("frank", {"--fleet", server.location()});
        QCOMPARE(noIndex.exitCode, 2);
        QVERIFY2(noIndex.error.contains("autoindex_format json"), qPrintable(noIndex.error));
    }

    // A web server that takes no report, whatever its reason, leaves the check and the
    // update of its clients as they were.
    void aServerThatTakesNoReportChangesNothing_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("status");
        QTest::addRow("a static server") << "" << "405";
        QTest::addRow("WebDAV without reports/") << "conflict/" << "409";
        QTest::addRow("reports/ not found") << "no-reports/" << "404";
    }
    void aServerThatTakesNoReportChangesNothing()
    {
        QFETCH(QString, path);
        QFETCH(QString, status);
        QVERIFY(QDir(updates + "reports").removeRecursively());
        std::vector<UpdateRecord> list;
        loadUpdateList(list, updates);
        savePublishedManifest(buildManifest(updates, list), updates);
        WebServer server(updates);
        QVERIFY2(server.ok(), qPrintable(server.error()));
        install("ivan");
        writeFile(clients["ivan"] + "app/updater.conf", (server.location() + path + "\r\n").toUtf8());

        const Result check = run("ivan", {"--check"});
        QCOMPARE(check.exitCode, 1);
        QCOMPARE(check.output, "7 - Fleetgauge | 2\n");
        const Result update = run("ivan", {"--update-all"});
        QCOMPARE(update.exitCode, 0);
        QCOMPARE(update.output, "Fleetgauge\tupdated\t1 -> 2\tmoved 10 bytes of 10 bytes\n");
        QCOMPARE(readFile(clients["ivan"] + "Fleetgauge/Fleetgauge.exe"), "new build\n");
        const QStringList puts = server.takeRequests().filter("PUT ");
        QVERIFY2(puts.size() == 2 && puts.filter(" " + status).size() == 2, qPrintable(puts.join(", ")));
        QVERIFY(!QFileInfo::exists(updates + "reports"));
    }

    // The window reports from its own check and from the end of its run, away from its
    // thread, as the command line does.
    void theWindowReportsItsCheckAndItsRun()
    {
        install("carol");
        QProcess window;
        QProcessEnvironment environment = environmentOf("carol");
        environment.insert("QT_QPA_PLATFORM", "offscreen");
        window.setProcessEnvironment(environment);
        window.start(clients["carol"] + "app/updater", {});
        QVERIFY(window.waitForStarted());
        const auto stop = qScopeGuard([&] { window.kill(); window.waitForFinished(); });
        const QString report = updates + "reports/" + statusFileName(QSysInfo::machineHostName(), "carol");
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(report), 30000);
        const MachineStatus status = reportOf("carol");
        QCOMPARE(status.programs.size(), std::size_t(1));
        QCOMPARE(status.programs[0].name, "Fleetgauge");
        QCOMPARE(status.programs[0].installedVersion, "1");
        QVERIFY(status.lastCheck.isValid());

        const Result update = run("carol", {"--update-all"}); // handed to the window
        QCOMPARE(update.output, "Fleetgauge\tupdated\t1 -> 2\tmoved 10 bytes of 10 bytes\n");
        QTRY_COMPARE_WITH_TIMEOUT(reportOf("carol").programs.at(0).installedVersion, "2", 30000);
        QCOMPARE(reportOf("carol").programs.at(0).result, ProgramResult::Updated);
    }

    // Where no report can or may be written, checks and updates go on as ever.
    void aReportThatCannotBeWrittenChangesNothing_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<bool>("reported");
        QTest::addColumn<QString>("error"); // found in standard error of the update
        QTest::addRow("no reports folder: the administrator did not ask for reports") << "no folder" << false << "";
        QTest::addRow("reports/ is a file") << "a file" << false << "";
        QTest::addRow("the status cannot be put in place") << "in the way" << false
                                                           << "The status could not be reported";
        QTest::addRow("switched off for the machine") << "switched off" << false << "";
        QTest::addRow("switched off, told in capitals with blanks") << "OFF" << false << "";
        QTest::addRow("a switch that says something else leaves it on") << "on" << true << "";
    }
    void aReportThatCannotBeWrittenChangesNothing()
    {
        QFETCH(QString, fault);
        QFETCH(bool, reported);
        QFETCH(QString, error);
        install("dave");
        const QString report = updates + "reports/" + statusFileName(QSysInfo::machineHostName(), "dave");
        if (fault == "no folder" || fault == "a file")
            QVERIFY(QDir(updates + "reports").removeRecursively());
        if (fault == "a file")
            writeFile(updates + "reports", "not a folder\n");
        if (fault == "in the way")
            QVERIFY(QDir().mkpath(report));
        if (fault == "switched off")
            writeFile(root->path() + "/xdg/Updater/reporting.conf", "off\n");
        if (fault == "OFF")
            writeFile(root->path() + "/xdg/Updater/reporting.conf", "  OFF \r\n");
        if (fault == "on")
            writeFile(root->path() + "/xdg/Updater/reporting.conf", "on\n");

        const Result check = run("dave", {"--check"});
        QCOMPARE(check.exitCode, 1);
        QCOMPARE(check.output, "7 - Fleetgauge | 2\n");
        const Result update = run("dave", {"--update-all"});
        QCOMPARE(update.exitCode, 0);
        QCOMPARE(update.output, "Fleetgauge\tupdated\t1 -> 2\tmoved 10 bytes of 10 bytes\n");
        QVERIFY2(update.error.contains(error), qPrintable(update.error));
        if (error.isEmpty())
            QVERIFY2(update.error.isEmpty(), qPrintable(update.error));
        QCOMPARE(readFile(clients["dave"] + "Fleetgauge/Fleetgauge.exe"), "new build\n");
        QCOMPARE(QFileInfo(report).isFile(), reported);
        if (QFileInfo(updates + "reports").isDir()) // nothing half-written left behind
            QCOMPARE(entriesOf(updates + "reports"),
                     QFileInfo(report).exists() ? QStringList{QFileInfo(report).fileName()} : QStringList{});
    }

    // Files another client or an attacker put there are passed over with a word each, and a
    // status that claims another machine's name is no status of that machine.
    void theFleetPassesOverWhatIsNoStatus()
    {
        const QString reports = updates + "reports/";
        const QByteArray good = "updater-status=1\nmachine=pc1\nuser=ann\nupdater=0.1.0\nlast-check=\n"
                                "program=Fleetgauge\ninstalled=2\nresult=\nreason=\nresult-time=\n";
        writeFile(reports + "pc1-ann.status", good);
        writeFile(reports + "pc2-ann.status", good); // a copy that speaks for pc1
        writeFile(reports + "huge.status", QByteArray(1024 * 1024, 'x'));
        writeFile(reports + "pc3-bo__2Jb.status", "updater-status=1\nmachine=pc3\nuser=bo\x1b[2Jb\n");
        writeFile(reports + "notes.txt", "not a status\n");
        // Nothing that could hold the reader: a pipe no one writes to, an endless device, a
        // link to a large file.
        QVERIFY(::mkfifo(QFile::encodeName(reports + "pipe.status").constData(), 0644) == 0);
        QVERIFY(QFile::link("/dev/zero", reports + "zero.status"));
        writeFile(root->path() + "/large", QByteArray(4 * 1024 * 1024, '\n'));
        QVERIFY(QFile::link(root->path() + "/large", reports + "link.status"));
        install("ann");
        const Result fleet = run("ann", {"--fleet", updates});
        QCOMPARE(fleet.exitCode, 0);
        QCOMPARE(fleet.output, "pc1\tann\tFleetgauge\t2\t2\t\t\tsilent\npc3\tbo\\x1b[2Jb\t\t\t\t\t\tsilent\n");
        QVERIFY2(fleet.error.contains("huge.status: it is larger than a status may be"), qPrintable(fleet.error));
        QVERIFY2(fleet.error.contains("pc2-ann.status: it speaks for another machine"), qPrintable(fleet.error));
        QVERIFY2(!fleet.error.contains("\x1b"), qPrintable(fleet.error));
        QVERIFY2(fleet.error.contains("link.status: it is larger"), qPrintable(fleet.error));
    }

    // A machine stands out once it has been silent for longer than the days given, or than
    // the console keeps in its settings, or than a week.
    void theFleetMarksSilentMachines_data()
    {
        QTest::addColumn<QString>("kept");     // Fleet/SilentDays in the console's settings
        QTest::addColumn<QStringList>("given"); // after --fleet FOLDER
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("mark"); // the line's last field, or the error's words
        QTest::addRow("a week by default") << "" << QStringList{} << 0 << "";
        QTest::addRow("kept by the console") << "2" << QStringList{} << 0 << "silent";
        QTest::addRow("given beats kept") << "2" << QStringList{"--silent-days", "5"} << 0 << "";
        QTest::addRow("given") << "" << QStringList{"--silent-days", "2"} << 0 << "silent";
        QTest::addRow("a kept value that makes no sense") << "-4" << QStringList{} << 0 << "";
        QTest::addRow("no days") << "" << QStringList{"--silent-days", "0"} << 2 << "--silent-days takes";
        QTest::addRow("no number") << "" << QStringList{"--silent-days", "week"} << 2 << "not \"week\"";
    }
    void theFleetMarksSilentMachines()
    {
        QFETCH(QString, kept);
        QFETCH(QStringList, given);
        QFETCH(int, exitCode);
        QFETCH(QString, mark);
        const QByteArray threeDaysAgo = QDateTime::currentDateTime().addDays(-3).toString(Qt::ISODate).toUtf8();
        writeFile(updates + "reports/pc1-ann.status", "updater-status=1\nmachine=pc1\nuser=ann\nupdater=0.1.0\n"
                                                      "last-check=" + threeDaysAgo + "\nprogram=Fleetgauge\ninstalled=2\n");
        install("ann");
        if (!kept.isEmpty())
            writeFile(clients["ann"] + "app/updater.ini", "[Fleet]\nSilentDays=" + kept.toUtf8() + "\n");
        const Result fleet = run("ann", QStringList{"--fleet", updates} + given);
        QCOMPARE(fleet.exitCode, exitCode);
        if (exitCode == 0) {
            const QStringList fields = fleet.output.split('\t');
            QCOMPARE(fields.mid(0, 6), QStringList({"pc1", "ann", "Fleetgauge", "2", "2", ""}));
            QCOMPARE(QDateTime::fromString(fields.value(6), Qt::ISODate), QDateTime::fromString(threeDaysAgo, Qt::ISODate));
            QCOMPARE(fields.value(7), mark + "\n");
        } else {
            QVERIFY2(fleet.error.contains(mark), qPrintable(fleet.error));
        }
    }

    void theFleetOfAFolderWithoutReportsIsAnError()
    {
        install("ann");
        QVERIFY(QDir(updates + "reports").removeRecursively());
        const Result fleet = run("ann", {"--fleet", updates});
        QCOMPARE(fleet.exitCode, 2);
        QVERIFY2(fleet.error.contains("reports"), qPrintable(fleet.error));
    }

private:
    // A client of its own: the executable with its settings beside it, and the program Fleetgauge
    // at version 1.
    void install(const QString& user)
    {
        const QString home = root->path() + "/" + user + "/";
        clients[user] = home;
        QVERIFY(QDir().mkpath(home + "app") && QDir().mkpath(home + "Fleetgauge") && QDir().mkpath(home + "runtime"));
        QFile::setPermissions(home + "runtime", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QVERIFY(QFile::copy(UPDATER_EXECUTABLE, home + "app/updater"));
        QVERIFY(QFile::copy("/bin/sleep", home + "Fleetgauge/Fleetgauge.exe"));
        writeFile(home + "app/programs.conf", recordBytes(1, "Fleetgauge", (home + "Fleetgauge/").toUtf8(), "1"));
        writeFile(home + "app/updater.conf", updates.toUtf8() + "\r\n");
    }

    QProcessEnvironment environmentOf(const QString& user) const
    {
        const QString home = clients[user];
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove("DISPLAY");
        environment.remove("WAYLAND_DISPLAY");
        environment.remove("DBUS_SESSION_BUS_ADDRESS");
        environment.insert("QT_QPA_PLATFORM", "xcb");
        environment.insert("USER", user);
        environment.insert("XDG_CONFIG_DIRS", root->path() + "/xdg");
        environment.insert("XDG_CONFIG_HOME", home + "config");
        environment.insert("XDG_RUNTIME_DIR", home + "runtime");
        environment.insert("HOME", home);
        environment.insert("LC_ALL", "C");
        return environment;
    }

    Result run(const QString& user, const QStringList& arguments)
    {
        QProcess process;
        process.setProcessEnvironment(environmentOf(user));
        process.start(clients[user] + "app/updater", arguments);
        if (!process.waitForFinished(60000))
            return {-1, {}, QStringLiteral("did not finish")};
        return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
                QString::fromUtf8(process.readAllStandardOutput()), QString::fromUtf8(process.readAllStandardError())};
    }

    MachineStatus reportOf(const QString& user) const
    {
        const StatusReading reading =
            readStatusFile(updates + "reports/" + statusFileName(QSysInfo::machineHostName(), user));
        return reading.status.value_or(MachineStatus{});
    }

    static QString timeOf(const MachineStatus& status)
    {
        return status.lastCheck.toOffsetFromUtc(status.lastCheck.offsetFromUtc()).toString(Qt::ISODate);
    }

    std::unique_ptr<QTemporaryDir> root;
    QString updates;
    QHash<QString, QString> clients; // user: the client's folder
};

QTEST_GUILESS_MAIN(FleetReportTest)
#include "FleetReportTest.moc"
