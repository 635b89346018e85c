// The options answered without a window, run as a script would run them: the real
// executable, copied into a program folder of its own, with no display to open a window on.
#include "engine/KeyList.h"
#include "engine/KeyListPublishing.h"
#include "engine/ManifestBuilder.h"
#include "engine/PublicationSigning.h"
#include "engine/SignedPublication.h"
#include "store/RecordStores.h"
#include "store/RecordText.h"
#include "store/SigningKeyFile.h"
#include "store/UpdateHistory.h"
#include "tests/support/Fixtures.h"
#include "tests/support/FolderSnapshot.h"
#include "tests/support/RecordLists.h"
#include "tests/support/RunningProgram.h"
#include "tests/support/SigningFixtures.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/wait.h>

class CommandLineTest : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        user = 0;
        extraEnvironment.clear();
        root.reset(new QTemporaryDir);
        app = root->path() + "/app/";
        updates = root->path() + "/updates/";
        QVERIFY(QDir().mkpath(app) && QDir().mkpath(updates + "Tool"));
        for (const char* folder : {"/runtime", "/home", "/config"})
            QVERIFY(QDir().mkpath(root->path() + folder));
        QFile::setPermissions(root->path() + "/runtime", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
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
        QTest::addRow("--update-all, nothing newer") << QStringList{"--update-all"} << ready << same << 0 << "" << "";
        QTest::addRow("--update-all, no update folder set") << QStringList{"--update-all"} << QByteArray("-") << newer
                                                            << 2 << "" << "No update folder is set";
        QTest::addRow("--close-running alone") << QStringList{"--close-running"} << ready << newer << 2 << ""
                                               << "goes with --update-all";
        QTest::addRow("--silent-days alone") << QStringList{"--silent-days", "3"} << ready << newer << 2 << ""
                                             << "goes with --fleet";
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
        QTest::addRow("unsigned") << "app" << false << false << 4 << "";
        QTest::addRow("signed by a publisher not trusted") << "app" << false << true << 4 << "";
        QTest::addRow("unsigned, keys rolled out by the system") << "system" << false << false << 4 << "";
        QTest::addRow("signed, keys rolled out by the system") << "system" << true << false << 1 << "7 - Tool | 2\n";
    }

    // A scheduled job renews an unchanged publication; anything not as this key signed it
    // stays as it is, signature and all.
    void resignRenewsOnlyWhatWasSigned_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("error");
        QTest::addRow("unchanged") << "" << 0 << "";
        QTest::addRow("a published file changed") << "file" << 4 << "Tool/Tool.exe\" is no longer the one signed";
        QTest::addRow("a file added") << "added" << 4 << "Tool/extra.dll\" is no longer the one signed";
        QTest::addRow("the list replaced") << "list" << 4 << "is not this key's signature";
        QTest::addRow("signed by another key") << "other key" << 4 << "is not this key's signature";
        QTest::addRow("nothing published") << "unpublished" << 2 << "There is no";
    }

    void resignRenewsOnlyWhatWasSigned()
    {
        QFETCH(QString, change);
        QFETCH(int, exitCode);
        QFETCH(QString, error);
        const QString keyFolder = root->path() + "/config/Updater/";
        QVERIFY(QDir().mkpath(keyFolder));
        writeSigningKeyFile(keyFolder + "signing-key.pem", ed25519::privateKeyToPem(testSigningKey().privateKey));
        const std::vector<UpdateRecord> list = recordsFrom<UpdateRecord>(recordBytes(7, "Tool", "", "2"));
        writeFile(updates + "Tool/Tool.exe", "new");
        if (change != "unpublished") {
            writeFile(updates + "update.conf", updateListBytes(list));
            saveListSignature(listSignatureFor(list, buildManifest(updates, list),
                                               change == "other key" ? otherTestSigningKey() : testSigningKey(),
                                               {3, QDateTime::currentSecsSinceEpoch() + 3600}),
                              updates);
        }
        if (change == "file")
            writeFile(updates + "Tool/Tool.exe", "NEW");
        else if (change == "added")
            writeFile(updates + "Tool/extra.dll", "extra");
        else if (change == "list")
            writeFile(updates + "update.conf", recordBytes(7, "Tool", "", "3"));
        const QByteArray before = QFile::exists(updates + "update.sig") ? readFile(updates + "update.sig") : QByteArray();

        const Result result = run({"--resign", updates});
        QCOMPARE(result.exitCode, exitCode);
        QVERIFY2(result.error.contains(error), qPrintable(result.error));
        if (exitCode != 0) {
            QCOMPARE(QFile::exists(updates + "update.sig") ? readFile(updates + "update.sig") : QByteArray(), before);
            return;
        }
        QVERIFY2(result.output.startsWith("serial 4, expires "), qPrintable(result.output));
        const SignedPublication renewed = SignedPublication::parse(readFile(updates + "update.sig"));
        QCOMPARE(renewed.serial, 4);
        QVERIFY(renewed.expires > QDateTime::currentSecsSinceEpoch() + 29 * 24 * 3600);
        // Clients take it: the same list, now newer.
        writeFile(app + "updater.conf", updates.toUtf8() + "\r\n");
        writeFile(app + "trusted-keys", trustedKeysFileText(testSigningKey().publicKey));
        QCOMPARE(run({"--check"}).output, QStringLiteral("7 - Tool | 2\n"));
    }

    // A second signer adds this user's key to a publication another exported; a key about to
    // expire in the root's key list is told on standard error, also by --resign.
    void cosignAddsThisUsersSignature_data()
    {
        QTest::addColumn<QString>("option");
        QTest::addColumn<QString>("state");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("output"); // its start; empty: nothing
        QTest::addColumn<QString>("error");  // found in standard error
        QTest::addRow("co-signed") << "--cosign" << "" << 0 << "serial 3, expires " << "";
        QTest::addRow("nothing published") << "--cosign" << "unpublished" << 2 << "" << "There is no \"";
        QTest::addRow("no signing key") << "--cosign" << "no key" << 2 << "" << "There is no signing key";
        QTest::addRow("this key not in the key list") << "--cosign" << "not listed" << 4 << ""
                                                      << "does not name this signing key";
        QTest::addRow("co-signed, this key expiring") << "--cosign" << "expiring" << 0 << "serial 3, expires "
                                                      << "Warning: This console's signing key FINGERPRINT expires on ";
        QTest::addRow("signed again, this key expiring") << "--resign" << "expiring" << 0 << "serial 4, expires "
                                                         << "Warning: This console's signing key FINGERPRINT expires on ";
    }
    void cosignAddsThisUsersSignature()
    {
        QFETCH(QString, option);
        QFETCH(QString, state);
        QFETCH(int, exitCode);
        QFETCH(QString, output);
        QFETCH(QString, error);
        const ed25519::KeyPair machineKey = otherTestSigningKey();
        if (state != "no key") {
            const QString keyFolder = root->path() + "/config/Updater/";
            QVERIFY(QDir().mkpath(keyFolder));
            writeSigningKeyFile(keyFolder + "signing-key.pem", ed25519::privateKeyToPem(machineKey.privateKey));
        }
        const std::int64_t now = QDateTime::currentSecsSinceEpoch();
        KeyList keys;
        keys.threshold = 2;
        keys.keys.push_back({testSigningKey().publicKey, now + 365 * 24 * 3600, {}});
        if (state != "not listed")
            keys.keys.push_back({machineKey.publicKey, now + (state == "expiring" ? 3 : 365) * 24 * 3600, {}});
        keys.signWith(ed25519::generateKeyPair());
        writeFile(updates + "update.keys", keys.toBytes());
        const std::vector<UpdateRecord> list = recordsFrom<UpdateRecord>(recordBytes(7, "Tool", "", "2"));
        writeFile(updates + "Tool/Tool.exe", "new");
        if (state != "unpublished") {
            writeFile(updates + "update.conf", updateListBytes(list));
            saveListSignature(listSignatureFor(list, buildManifest(updates, list),
                                               option == "--resign" ? machineKey : testSigningKey(),
                                               {3, now + 3600}),
                              updates);
        }
        const QByteArray before = QFile::exists(updates + "update.sig") ? readFile(updates + "update.sig") : QByteArray();

        const Result result = run({option, updates});
        QCOMPARE(result.exitCode, exitCode);
        QVERIFY2(output.isEmpty() ? result.output.isEmpty() : result.output.startsWith(output),
                 qPrintable(result.output));
        QVERIFY2(result.error.contains(error.replace("FINGERPRINT", keyFingerprint(machineKey.publicKey))),
                 qPrintable(result.error));
        const QByteArray after = QFile::exists(updates + "update.sig") ? readFile(updates + "update.sig") : QByteArray();
        if (exitCode != 0) {
            QCOMPARE(after, before);
            return;
        }
        if (option == "--cosign") {
            QVERIFY2(result.output.endsWith(", signatures 2 of 2\n"), qPrintable(result.output));
            QVERIFY(after.startsWith(before));
            QCOMPARE(SignedPublication::parse(after).goodSigners().size(), std::size_t(2));
        }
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
        if (exitCode != 4)
            return;
        QVERIFY2(result.error.contains("The update list is not signed by a publisher this computer trusts: "),
                 qPrintable(result.error));
        // --update-all refuses the same list, and the history says so.
        const Result refused = run({"--update-all"});
        QCOMPARE(refused.exitCode, 4);
        QCOMPARE(refused.output, QString());
        const QStringList history = UpdateHistory(app).lastLines();
        QCOMPARE(history.size(), 1);
        QVERIFY2(history[0].contains("\tupdate.conf\t -> \tnot updated\tThe update list is not signed by a publisher"),
                 qPrintable(history[0]));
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

    // A file name from the share reaches the output and the history with its control
    // characters written out: it forges no line of the script format and sends the terminal
    // no command, and a NUL does not cut it short.
    void namesCannotForgeOutput()
    {
        installTool("/bin/sleep");
        writeFile(updates + "update.conf", recordBytes(7, "Tool", "", "2", 1)); // the whole folder
        const QString forged = QString::fromUtf8("x\"\nTool\tupdated\t1 -> 2\n\x1b[8m");
        writeFile(root->path() + "/private", "not published");
        QVERIFY(QFile::link(root->path() + "/private", updates + "Tool/" + forged));
        const QString shown = QStringLiteral("x\"\\nTool\\tupdated\\t1 -> 2\\n\\x1b[8m");

        const Result result = run({"--update-all"});
        QCOMPARE(result.exitCode, 1);
        QVERIFY2(!result.output.contains('\x1b') && result.output.count('\n') == 1, qPrintable(result.output));
        QVERIFY2(result.output.startsWith("Tool\tnot updated\t") && result.output.count('\t') == 2 &&
                     result.output.contains(shown),
                 qPrintable(result.output));
        const QByteArray log = readFile(app + "history.log");
        QVERIFY2(!log.contains('\x1b') && log.count('\n') == 1 && log.count('\t') == 4 && log.contains(shown.toUtf8()),
                 log.constData());
        QCOMPARE(run({"--history"}).output.count('\n'), 1);
    }

    void helpNamesEveryOption()
    {
        const Result result = run({"--help"});
        QCOMPARE(result.exitCode, 0);
        for (const char* option : {"--check", "--list", "--history", "--version", "--update-all", "--close-running", "--fleet",
                                   "--silent-days", "--resign", "--cosign"})
            QVERIFY2(result.output.contains(option), option);
    }

    // Run here, or handed to a window instance of the same installation; the program to
    // update idle or running. The window asks nothing: a question would hold the answer back.
    void updateAll_data()
    {
        QTest::addColumn<bool>("window");
        QTest::addColumn<bool>("running");
        QTest::addColumn<bool>("closeRunning");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("output");

        const QString updated = "Tool\tupdated\t1 -> 2\tmoved 10 bytes of 10 bytes\n";
        const QString passedOver = "Tool\tnot updated\tit is running (--close-running closes it)\n";
        for (const bool window : {false, true}) {
            const char* where = window ? "handed to the window" : "run here";
            QTest::addRow("%s, one update", where) << window << false << false << 0 << updated;
            QTest::addRow("%s, the program running", where) << window << true << false << 1 << passedOver;
            QTest::addRow("%s, the program running, --close-running", where) << window << true << true << 0 << updated;
        }
    }
    void updateAll()
    {
        QFETCH(bool, window);
        QFETCH(bool, running);
        QFETCH(bool, closeRunning);
        QFETCH(int, exitCode);
        QFETCH(QString, output);
        installTool("/bin/sleep");
        std::unique_ptr<QProcess> instance;
        if (window)
            QVERIFY((instance = startWindow()));
        std::unique_ptr<RunningProgram> program;
        if (running)
            program = std::make_unique<RunningProgram>(tool + "Tool.exe", QByteArray());

        const Result result = run(closeRunning ? QStringList{"--update-all", "--close-running"}
                                               : QStringList{"--update-all"});
        QCOMPARE(result.output, output);
        QCOMPARE(result.exitCode, exitCode);
        QVERIFY2(result.error.isEmpty(), qPrintable(result.error));
        if (instance) // it held the installation all along: the command did not run beside it
            QCOMPARE(instance->state(), QProcess::Running);

        const bool applied = exitCode == 0;
        QCOMPARE(readFile(tool + "Tool.exe") == "new build\n", applied);
        QCOMPARE(entriesOf(tool), QStringList{"Tool.exe"}); // staged files are gone either way
        QCOMPARE(registeredVersion(), applied ? "2" : "1");
        const QStringList history = UpdateHistory(app).lastLines();
        QCOMPARE(history.size(), 1);
        QVERIFY2(history[0].contains(applied ? "\tTool\t1 -> 2\tupdated" : "\tTool\t1 -> 2\tnot updated\t"),
                 qPrintable(history[0]));
        if (program && closeRunning)
            QVERIFY(program->reap() != 0); // ended by a signal, at once since it is gone already
        if (program && !closeRunning)
            QCOMPARE(::waitpid(program->pid(), nullptr, WNOHANG), 0); // still running
    }

    // A window in the middle of a run takes no second one: the command is told so, and
    // nothing of the run in progress changes.
    void aWindowBusyWithARunAnswersBusy()
    {
        installTool("/bin/bash");
        const std::unique_ptr<QProcess> instance = startWindow();
        QVERIFY(instance);
        // It holds on to the request to end it for the grace the run gives it. It waits on a
        // pipe nobody writes rather than forking sleeps: a fork not yet turned into sleep is
        // one more copy of the program, which a busy machine lets the guard see after the kill.
        QProcess program;
        program.start(tool + "Tool.exe",
                      {"-c", QStringLiteral("mkfifo %1/idle; exec 3<>%1/idle; trap 'touch %1/asked-to-end' TERM; "
                                            "while :; do read -t 0.05 -u 3; done")
                                 .arg(root->path())});
        QVERIFY(program.waitForStarted());
        QProcess first;
        first.setProcessEnvironment(environment());
        first.start(app + "updater", {"--update-all", "--close-running"});
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(root->path() + "/asked-to-end"), 30000);

        const Result second = run({"--update-all"});
        QCOMPARE(second.exitCode, 3);
        QCOMPARE(second.output, QString());
        QVERIFY2(second.error.contains("an update is in progress in the Updater window"), qPrintable(second.error));

        QVERIFY(first.waitForFinished(30000));
        QCOMPARE(first.exitCode(), 0);
        QCOMPARE(QString::fromUtf8(first.readAllStandardOutput()), "Tool\tupdated\t1 -> 2\tmoved 10 bytes of 10 bytes\n");
        QCOMPARE(readFile(tool + "Tool.exe"), "new build\n");

        // The window's closing message waits for someone at the desktop; the next request
        // from the command line does not.
        const Result third = run({"--update-all"});
        QVERIFY2(third.error.isEmpty(), qPrintable(third.error));
        QCOMPARE(third.exitCode, 0);
        QCOMPARE(third.output, QString());
    }

    // The window's list may be a minute old, or older with the automatic checks off: a run
    // handed to it reads the list afresh, as the command does without a window, and a list
    // that cannot be read is told to the command line as it would be told there.
    void aRunHandedToTheWindowReadsTheListAfresh()
    {
        installTool("/bin/sleep");
        writeFile(updates + "update.conf", recordBytes(7, "Tool", "", "1")); // nothing newer yet
        const std::unique_ptr<QProcess> instance = startWindow();
        QVERIFY(instance);
        const Result before = run({"--update-all"});
        QCOMPARE(before.exitCode, 0);
        QCOMPARE(before.output, QString());

        writeFile(updates + "update.conf", recordBytes(7, "Tool", "", "2")); // the export
        const Result after = run({"--update-all"});
        QVERIFY2(after.error.isEmpty(), qPrintable(after.error));
        QCOMPARE(after.output, "Tool\tupdated\t1 -> 2\tmoved 10 bytes of 10 bytes\n");
        QCOMPARE(after.exitCode, 0);
        QCOMPARE(readFile(tool + "Tool.exe"), "new build\n");
        QCOMPARE(registeredVersion(), "2");

        writeFile(updates + "update.conf", recordBytes(7, "Tool", "", "3x"));
        const Result broken = run({"--update-all"});
        QCOMPARE(broken.exitCode, 2);
        QVERIFY2(broken.error.contains("''3x'' is not a valid integer value"), qPrintable(broken.error));
        QCOMPARE(instance->state(), QProcess::Running); // it held the installation all along
    }

    // A process that died in an update (a crash, a kill, another installation's) left its
    // record in a program's folder after the window had started: a run, here or handed to
    // the window, first makes the folder whole from it, or sets an unreadable one aside and
    // says so on standard error; the run goes on.
    void aRunRecoversWhatADeadUpdateLeftFirst_data()
    {
        QTest::addColumn<bool>("window");
        QTest::addColumn<bool>("readable");
        for (const bool window : {false, true}) {
            const char* where = window ? "handed to the window" : "run here";
            QTest::addRow("%s, a staged file not yet placed", where) << window << true;
            QTest::addRow("%s, a record that cannot be read", where) << window << false;
        }
    }
    void aRunRecoversWhatADeadUpdateLeftFirst()
    {
        QFETCH(bool, window);
        QFETCH(bool, readable);
        installTool("/bin/sleep");
        writeFile(updates + "update.conf", recordBytes(7, "Tool", "", "1")); // nothing newer
        std::unique_ptr<QProcess> instance;
        if (window) {
            QVERIFY((instance = startWindow()));
            // Served once the start-up's own recovery and check are over.
            QCOMPARE(run({"--update-all"}).exitCode, 0);
        }
        const Files installed = contentsOf(tool);
        const QByteArray staged = ".Tool.exe.0123456789abcdef.tmp";
        QByteArray journal = "Updater replacement journal 2\n";
        if (readable)
            journal += QByteArray("\x01\0\0\0", 4) + char(staged.size()) + QByteArray(3, '\0') + staged +
                       QByteArray("\x08\0\0\0Tool.exe\x01", 13) + QByteArray("\x03\0\0\0\0\0\0\0", 8) + "end\n";
        create(tool, {{".Updater.0123456789abcdef.journal", journal}, {staged, "new"}});

        const Result result = run({"--update-all"});
        QCOMPARE(result.exitCode, 0);
        QCOMPARE(result.output, QString());
        if (readable) {
            QVERIFY2(result.error.isEmpty(), qPrintable(result.error));
            QCOMPARE(contentsOf(tool), installed);
        } else {
            QVERIFY2(result.error.contains(tool + ".Updater.0123456789abcdef.journal.unreadable"), qPrintable(result.error));
            QStringList left = entriesOf(tool);
            left.sort();
            QCOMPARE(left, QStringList({".Tool.exe.0123456789abcdef.tmp", ".Updater.0123456789abcdef.journal.unreadable", "Tool.exe"}));
        }
        if (window)
            QCOMPARE(instance->state(), QProcess::Running);
    }

    // Started together, both from the command line: one applies the update, the other is told
    // that a run is in progress or finds nothing left; the update is applied once.
    void twoCommandLinesNeverOverlap()
    {
        installTool("/bin/sleep");
        QProcess first;
        QProcess second;
        for (QProcess* process : {&first, &second}) {
            process->setProcessEnvironment(environment());
            process->start(app + "updater", {"--update-all"});
        }
        QStringList outcomes;
        for (QProcess* process : {&first, &second}) {
            QVERIFY(process->waitForFinished(30000));
            outcomes << QStringLiteral("%1 %2").arg(process->exitCode()).arg(QString::fromUtf8(process->readAllStandardOutput()));
            if (process->exitCode() == 3)
                QVERIFY(process->readAllStandardError().contains("from the command line is in progress"));
        }
        outcomes.sort();
        const QString applied = "0 Tool\tupdated\t1 -> 2\tmoved 10 bytes of 10 bytes\n";
        QVERIFY2(outcomes == QStringList({"0 ", applied}) || outcomes == QStringList({applied, "3 "}),
                 qPrintable(outcomes.join(" | ")));
        QCOMPARE(readFile(tool + "Tool.exe"), "new build\n");
        QCOMPARE(registeredVersion(), "2");
        QCOMPARE(UpdateHistory(app).lastLines().size(), 1);
    }

    // The window runs in a desktop session; the command comes from cron or over ssh, without
    // the session's XDG_RUNTIME_DIR and XDG_CONFIG_HOME. It finds the window all the same and
    // hands the run over: run beside it, it would find no settings of its own here (exit 2),
    // and the window would later write its own program list over the command's.
    void aCommandFindsTheWindowWhateverItsEnvironment_data()
    {
        QTest::addColumn<bool>("asNobody");
        QTest::addColumn<bool>("systemFolder"); // the program's folder counts as the system's
        QTest::addColumn<bool>("besideTheProgram"); // where the settings are
        QTest::addRow("root, the program's own folder") << false << false << true;
        QTest::addRow("another user, a program folder they may not write") << true << false << false;
        QTest::addRow("root, the program in a system folder") << false << true << false;
    }
    void aCommandFindsTheWindowWhateverItsEnvironment()
    {
        QFETCH(bool, asNobody);
        QFETCH(bool, systemFolder);
        QFETCH(bool, besideTheProgram);
        user = asNobody ? Nobody : 0;
        const QString settings = besideTheProgram ? app : root->path() + "/config/Updater/";
        QFile::remove(app + "programs.conf");
        installTool("/bin/sleep", settings);
        if (systemFolder)
            extraEnvironment.insert("UPDATER_SYSTEM_FOLDERS", root->path() + "/app");
        if (asNobody) {
            QVERIFY(QFile::setPermissions(root->path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                                            QFile::ReadOther | QFile::ExeOther));
            QVERIFY(QFile::setPermissions(app + "updater", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                                               QFile::ReadOther | QFile::ExeOther));
            for (const char* folder : {"/home", "/config", "/runtime", "/Tool"})
                QCOMPARE(QProcess::execute("chown", {"-R", "65534:65534", root->path() + folder}), 0);
        }
        const Files program = contentsOf(app);
        const std::unique_ptr<QProcess> window = startWindow();
        QVERIFY(window);

        QProcessEnvironment fromCron = environment();
        fromCron.remove("XDG_RUNTIME_DIR");
        fromCron.remove("XDG_CONFIG_HOME");
        const Result result = run({"--update-all"}, fromCron);
        QCOMPARE(result.output, "Tool\tupdated\t1 -> 2\tmoved 10 bytes of 10 bytes\n");
        QCOMPARE(result.exitCode, 0);
        QVERIFY2(result.error.isEmpty(), qPrintable(result.error));
        QCOMPARE(window->state(), QProcess::Running);
        QCOMPARE(readFile(tool + "Tool.exe"), "new build\n");
        QCOMPARE(UpdateHistory(settings).lastLines().size(), 1);
        if (!besideTheProgram)
            QCOMPARE(contentsOf(app), program); // nothing of ours beside the program
    }

private:
    static constexpr uid_t Nobody = 65534;

    // Tool, version 1, installed in its own folder from `executable` and registered in the
    // `settings` folder; version 2 published, its executable only.
    void installTool(const QString& executable, QString settings = {})
    {
        if (settings.isEmpty())
            settings = app;
        tool = root->path() + "/Tool/";
        QVERIFY(QDir().mkpath(tool) && QDir().mkpath(settings));
        QVERIFY(QFile::copy(executable, tool + "Tool.exe"));
        writeFile(settings + "programs.conf", recordBytes(1, "Tool", tool.toUtf8(), "1"));
        writeFile(settings + "updater.conf", updates.toUtf8() + "\r\n");
        writeFile(updates + "update.conf", recordBytes(7, "Tool", "", "2"));
        writeFile(updates + "Tool/Tool.exe", "new build\n");
    }

    QString registeredVersion() const
    {
        std::vector<ProgramRecord> programs;
        loadPrograms(programs, app);
        return programs.size() == 1 ? readText(programs[0].version) : QString("(%1 programs)").arg(programs.size());
    }

    // The real program as the desktop runs it, in the notification area of a screen of its
    // own; returned once it takes requests.
    std::unique_ptr<QProcess> startWindow()
    {
        auto window = std::make_unique<QProcess>();
        QProcessEnvironment windowEnvironment = environment();
        windowEnvironment.insert("QT_QPA_PLATFORM", "offscreen");
        window->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        start(*window, {}, windowEnvironment);
        if (!window->waitForStarted())
            return nullptr;
        // The user's private runtime folder: the system's for the user, else the one the
        // program makes in the home folder.
        const QString system = QStringLiteral("/run/user/%1").arg(user);
        const QDir runtime(QFileInfo(system).isDir() ? system : root->path() + "/home/.cache/Updater");
        for (int i = 0; i < 3000 && runtime.entryList({"*.socket"}, QDir::System).isEmpty(); ++i)
            QTest::qWait(10);
        if (runtime.entryList({"*.socket"}, QDir::System).isEmpty())
            return nullptr;
        return window;
    }

    // Runs the program as the test's user.
    void start(QProcess& process, const QStringList& arguments, const QProcessEnvironment& environment) const
    {
        process.setProcessEnvironment(environment);
        if (user == 0) {
            process.start(app + "updater", arguments);
            return;
        }
        process.start("setpriv", QStringList{QStringLiteral("--reuid=%1").arg(user),
                                             QStringLiteral("--regid=%1").arg(user), "--clear-groups", "--",
                                             app + "updater"} +
                                     arguments);
    }

    struct Result {
        int exitCode;
        QString output;
        QString error;
    };

    // No display and a platform that needs one: a window made by mistake ends the process.
    QProcessEnvironment environment() const
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove("DISPLAY");
        environment.remove("WAYLAND_DISPLAY");
        environment.remove("DBUS_SESSION_BUS_ADDRESS");
        environment.insert("QT_QPA_PLATFORM", "xcb");
        environment.insert("XDG_CONFIG_DIRS", root->path() + "/xdg");
        environment.insert("XDG_CONFIG_HOME", root->path() + "/config");
        environment.insert("XDG_RUNTIME_DIR", root->path() + "/runtime");
        environment.insert("HOME", root->path() + "/home");
        environment.insert("LC_ALL", "C");
        environment.insert(extraEnvironment);
        return environment;
    }

    Result run(const QStringList& arguments) { return run(arguments, environment()); }
    Result run(const QStringList& arguments, const QProcessEnvironment& environment)
    {
        QProcess process;
        start(process, arguments, environment);
        if (!process.waitForFinished(30000))
            return {-1, {}, QStringLiteral("did not finish")};
        return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
                QString::fromUtf8(process.readAllStandardOutput()), QString::fromUtf8(process.readAllStandardError())};
    }

    std::unique_ptr<QTemporaryDir> root;
    QString app;
    QString updates;
    QString tool; // the installed program's folder
    uid_t user = 0; // who runs the program
    QProcessEnvironment extraEnvironment;
};

QTEST_GUILESS_MAIN(CommandLineTest)
#include "CommandLineTest.moc"
