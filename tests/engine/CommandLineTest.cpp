// The options answered without a window, run as a script would run them: the real
// executable, copied into a program folder of its own, with no display to open a window on.
#include "engine/PublicationSigning.h"
#include "store/UpdateHistory.h"
#include "tests/support/Fixtures.h"
#include "tests/support/RecordLists.h"
#include "tests/support/SigningFixtures.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

class CommandLineTest : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        root.reset(new QTemporaryDir);
        app = root->path() + "/app/";
        updates = root->path() + "/updates/";
        QVERIFY(QDir().mkpath(app) && QDir().mkpath(updates + "Tool"));
        QVERIFY(QFile::copy(UPDATER_EXECUTABLE, app + "updater"));
        QFile::setPermissions(app + "updater", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        writeFile(app + "programs.conf", recordBytes(1, "Tool", "/opt/Tool/", "1"));
    }

    void answers_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QByteArray>("config");      // "updater.conf"; "-": none
        QTest::addColumn<QByteArray>("published");   // "update.conf"; "-": none
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("output");         // standard output, exactly
        QTest::addColumn<QString>("error");          // found in standard error

        const QByteArray ready = "UPDATES\r\n";
        const QByteArray newer = recordBytes(7, "Tool", "", "2");
        const QByteArray same = recordBytes(7, "Tool", "", "1");
        QTest::addRow("--version") << QStringList{"--version"} << ready << same << 0 << "Updater 0.1.0\n" << "";
        QTest::addRow("--check, an update") << QStringList{"--check"} << ready << newer << 1 << "7 - Tool | 2\n" << "";
        QTest::addRow("--check, nothing newer") << QStringList{"--check"} << ready << same << 0 << "" << "";
        QTest::addRow("--check, nothing published") << QStringList{"--check"} << ready << QByteArray("-") << 0 << ""
                                                    << "";
        QTest::addRow("--check, no update folder set") << QStringList{"--check"} << QByteArray("-") << same << 2 << ""
                                                       << "No update folder is set";
        QTest::addRow("--check, the folder gone") << QStringList{"--check"} << QByteArray("/nowhere/\r\n") << same << 2
                                                  << "" << "cannot be reached";
        QTest::addRow("--list") << QStringList{"--list"} << ready << same << 0 << "1\tTool\t/opt/Tool/\t1\n" << "";
        QTest::addRow("--history, none yet") << QStringList{"--history"} << ready << same << 0 << "" << "";
        QTest::addRow("--history, not a number") << QStringList{"--history", "x"} << ready << same << 2 << ""
                                                 << "takes a number";
    }
    void answers()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QByteArray, config);
        QFETCH(QByteArray, published);
        QFETCH(int, exitCode);
        QFETCH(QString, output);
        QFETCH(QString, error);
        if (config != "-")
            writeFile(app + "updater.conf", config.replace("UPDATES", updates.toUtf8()));
        if (published != "-")
            writeFile(updates + "update.conf", published);

        const Result result = run(arguments);
        QCOMPARE(result.exitCode, exitCode);
        QCOMPARE(result.output, output);
        QVERIFY2(result.error.contains(error), qPrintable(result.error));
    }

    void checkJudgesTheSignature_data()
    {
        QTest::addColumn<QString>("keysIn");    // "app" or "system": where "trusted-keys" lies
        QTest::addColumn<bool>("signedByTrusted");
        QTest::addColumn<bool>("signedByOther");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("output");
        QTest::addRow("signed by a trusted publisher") << "app" << true << false << 1 << "7 - Tool | 2\n";
        QTest::addRow("unsigned") << "app" << false << false << 3 << "";
        QTest::addRow("signed by a publisher not trusted") << "app" << false << true << 3 << "";
        QTest::addRow("unsigned, keys rolled out by the system") << "system" << false << false << 3 << "";
        QTest::addRow("signed, keys rolled out by the system") << "system" << true << false << 1 << "7 - Tool | 2\n";
    }

    void checkJudgesTheSignature()
    {
        QFETCH(QString, keysIn);
        QFETCH(bool, signedByTrusted);
        QFETCH(bool, signedByOther);
        QFETCH(int, exitCode);
        QFETCH(QString, output);
        writeFile(app + "updater.conf", updates.toUtf8() + "\r\n");
        const std::vector<UpdateRecord> list = recordsFrom<UpdateRecord>(recordBytes(7, "Tool", "", "2"));
        writeFile(updates + "update.conf", updateListBytes(list));
        writeFile(updates + "Tool/Tool.exe", "new");
        if (signedByTrusted || signedByOther)
            saveListSignature(listSignatureFor(list, updates, signedByTrusted ? testSigningKey() : otherTestSigningKey()),
                              updates);
        const QString keysFolder = keysIn == "app" ? app : root->path() + "/xdg/Updater/";
        QVERIFY(QDir().mkpath(keysFolder));
        writeFile(keysFolder + "trusted-keys", trustedKeysFileText(testSigningKey().publicKey));

        const Result result = run({"--check"});
        QCOMPARE(result.exitCode, exitCode);
        QCOMPARE(result.output, output);
        if (exitCode == 3)
            QVERIFY2(result.error.contains("The update list is not signed by a publisher this computer trusts: "),
                     qPrintable(result.error));
    }

    void historyPrintsTheLastEntries()
    {
        std::vector<HistoryEntry> entries;
        for (const char* program : {"A", "B", "C"})
            entries.push_back({QDateTime::currentDateTime(), program, "1", "2", HistoryOutcome::Updated, {}});
        UpdateHistory(app).append(entries);
        const Result result = run({"--history", "2"});
        QCOMPARE(result.exitCode, 0);
        const QStringList lines = result.output.split('\n', Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 2);
        QVERIFY(lines[0].contains("\tB\t") && lines[1].contains("\tC\t"));
    }

    void helpNamesEveryOption()
    {
        const Result result = run({"--help"});
        QCOMPARE(result.exitCode, 0);
        for (const char* option : {"--check", "--list", "--history", "--version"})
            QVERIFY2(result.output.contains(option), option);
    }

private:
    struct Result {
        int exitCode;
        QString output;
        QString error;
    };

    // No display and a platform that needs one: a window made by mistake ends the process.
    Result run(const QStringList& arguments)
    {
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove("DISPLAY");
        environment.remove("WAYLAND_DISPLAY");
        environment.insert("QT_QPA_PLATFORM", "xcb");
        environment.insert("XDG_CONFIG_DIRS", root->path() + "/xdg");
        environment.insert("LC_ALL", "C");
        process.setProcessEnvironment(environment);
        process.start(app + "updater", arguments);
        if (!process.waitForFinished(30000))
            return {-1, {}, QStringLiteral("did not finish")};
        return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
                QString::fromUtf8(process.readAllStandardOutput()), QString::fromUtf8(process.readAllStandardError())};
    }

    std::unique_ptr<QTemporaryDir> root;
    QString app;
    QString updates;
};

QTEST_GUILESS_MAIN(CommandLineTest)
#include "CommandLineTest.moc"
