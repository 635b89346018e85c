/*
 * Checks the desktop autostart entry functions: presence, writing and removal of an XDG `.desktop`
 * file named after the program. Every test starts with an empty temporary HOME, and
 * `XDG_CONFIG_HOME` points into it, so the file always lies at a known path. Written `Exec` lines
 * are decoded by a small reader that undoes string escapes, quoting and "%%" in that order. Its
 * result must give back the executable path alone, or a shell line that starts it. One test also
 * has GLib's `gio` launch the entry and records what the program saw.
 */
#include "platform/StartupEntry.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/Fixtures.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

namespace {

// The entry file is therefore Updater.desktop, and error messages quote 'Updater'.
const std::string Name = "Updater";

// Reads the Exec value back the way a desktop session does: first the escapes of every
// string value, then the quoting of the command line, then the doubled '%'. Returns the
// arguments.
QStringList execArguments(const QString& value)
{
    QString unescaped;
    for (qsizetype i = 0; i < value.size(); ++i) {
        // A backslash at the very end has nothing to escape and is kept as it is.
        if (value[i] != u'\\' || i + 1 == value.size()) {
            unescaped += value[i];
            continue;
        }
        const QChar next = value[++i];
        // Besides \n, \t and \r, "\s" stands for a blank. Any other escaped character, such as a
        // backslash, stands for itself.
        unescaped += next == u'n' ? QChar(u'\n') : next == u't' ? QChar(u'\t') : next == u'r' ? QChar(u'\r')
                   : next == u's' ? QChar(u' ') : next;
    }
    QStringList arguments;
    QString current;
    bool quoted = false;
    bool any = false;
    for (qsizetype i = 0; i < unescaped.size(); ++i) {
        const QChar c = unescaped[i];
        // A backslash is special only inside double quotes, where it takes the next character
        // literally.
        if (quoted && c == u'\\' && i + 1 < unescaped.size()) {
            current += unescaped[++i];
        } else if (c == u'"') {
            quoted = !quoted;
            any = true;
        } else if (c == u'%' && i + 1 < unescaped.size() && unescaped[i + 1] == u'%') {
            current += c;
            ++i;
        } else if (c == u' ' && !quoted) {
            // `any` makes a quoted empty string `""` count as an argument, while repeated unquoted
            // blanks add nothing.
            if (any || !current.isEmpty())
                arguments << current;
            current.clear();
            any = false;
        } else {
            current += c;
        }
    }
    if (any || !current.isEmpty())
        arguments << current;
    return arguments;
}

QString execLineOf(const QByteArray& content)
{
    // Only a line that begins exactly "Exec=" matches, so an entry written as "Exec = …" gives an
    // empty string here.
    for (const QByteArray& line : content.split('\n'))
        if (line.startsWith("Exec="))
            return QString::fromUtf8(line.mid(5));
    return {};
}

} // namespace

class StartupEntryTest : public QObject {
    Q_OBJECT

    QTemporaryDir home_;
    // The path follows `XDG_CONFIG_HOME` as `init` sets it. Tests that point it elsewhere read
    // their file from that other path.
    QString entryFile() const { return home_.path() + QStringLiteral("/config/autostart/Updater.desktop"); }

    void putEntry(const QByteArray& content)
    {
        QDir().mkpath(home_.path() + QStringLiteral("/config/autostart"));
        writeFile(entryFile(), content);
    }

private slots:
    // This runs before every test function. It clears the shared temporary home and points HOME
    // and `XDG_CONFIG_HOME` at it again, so earlier changes to the files or the environment do not
    // carry over.
    void init()
    {
        QVERIFY(home_.isValid());
        QDir(home_.path()).removeRecursively();
        QDir().mkpath(home_.path());
        qputenv("HOME", home_.path().toUtf8());
        qputenv("XDG_CONFIG_HOME", (home_.path() + QStringLiteral("/config")).toUtf8());
    }

    void presenceFollowsTheEntry_data()
    {
        // A null array means no file is written, while `QByteArray("")` writes an empty file. The
        // two rows check these separately.
        QTest::addColumn<QByteArray>("content"); // a null array: no file at all
        QTest::addColumn<bool>("present");
        QTest::addRow("no entry") << QByteArray() << false;
        QTest::addRow("empty file") << QByteArray("") << false;
        QTest::addRow("entry naming a program")
            << QByteArray("[Desktop Entry]\nType=Application\nExec=\"/opt/Updater/Updater\"\n") << true;
        // An entry counts as present whatever program it names.
        QTest::addRow("entry naming another program") << QByteArray("[Desktop Entry]\nExec=/usr/bin/true\n") << true;
        QTest::addRow("empty Exec") << QByteArray("[Desktop Entry]\nType=Application\nExec=\n") << false;
        // Blanks are allowed around '=', but a value of blanks alone counts as no `Exec`.
        QTest::addRow("Exec of blanks only") << QByteArray("[Desktop Entry]\nExec =   \n") << false;
        QTest::addRow("no Exec") << QByteArray("[Desktop Entry]\nType=Application\n") << false;
        QTest::addRow("hidden entry") << QByteArray("[Desktop Entry]\nExec=/usr/bin/true\nHidden=true\n") << false;
        QTest::addRow("Hidden=false") << QByteArray("[Desktop Entry]\nExec=/usr/bin/true\nHidden=false\n") << true;
        // Only an `Exec` key in the [Desktop Entry] group counts, and one in an action group does
        // not.
        QTest::addRow("Exec only in another group")
            << QByteArray("[Desktop Entry]\nType=Application\n[Desktop Action Run]\nExec=/usr/bin/true\n") << false;
        QTest::addRow("comments and CR LF line ends")
            << QByteArray("# written by hand\r\n\r\n[Desktop Entry]\r\nExec = /usr/bin/true\r\n") << true;
    }

    void presenceFollowsTheEntry()
    {
        QFETCH(QByteArray, content);
        QFETCH(bool, present);
        if (!content.isNull())
            putEntry(content);
        QCOMPARE(platform::startupEntryPresent(Name), present);
    }

    void somethingElseThanAnEntryIsAnInvalidType_data()
    {
        // Each of these rows makes the check throw instead of answering false.
        QTest::addColumn<QByteArray>("content"); // a null array: a folder of the entry's name
        QTest::addRow("a folder") << QByteArray();
        QTest::addRow("another group first") << QByteArray("[Settings]\nExec=/usr/bin/true\n");
        QTest::addRow("keys before any group") << QByteArray("Exec=/usr/bin/true\n");
        QTest::addRow("binary data") << QByteArray("\x7f" "ELF\x02\x01\x01\0\0\0", 10);
    }

    void somethingElseThanAnEntryIsAnInvalidType()
    {
        QFETCH(QByteArray, content);
        if (content.isNull())
            QDir().mkpath(entryFile());
        else
            putEntry(content);
        try {
            platform::startupEntryPresent(Name);
            QFAIL("no error");
        } catch (const platform::StartupEntryError& error) {
            QCOMPARE(error.kind(), platform::StartupEntryError::Kind::InvalidDataType);
            QCOMPARE(QString::fromUtf8(error.what()), QStringLiteral("Invalid data type for 'Updater'"));
        }
    }

    void anUnreadableEntryCountsAsAbsent()
    {
        putEntry("[Desktop Entry]\nExec=/usr/bin/true\n");
        // The entry is readable only by its owner, while the folders above it can be entered by
        // others. A process running as "nobody" therefore reaches the file but cannot open it.
        QFile::setPermissions(entryFile(), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        for (const QString& folder : {home_.path(), home_.path() + "/config", home_.path() + "/config/autostart"})
            QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                                              QFileDevice::ReadOther | QFileDevice::ExeOther);
        ChildLimits asNobody;
        asNobody.asNobody = true;
        // The child throws if it finds the entry, so exit status 0 means an unreadable entry was
        // reported absent without an error.
        const int status = runInChild(
            [] {
                if (platform::startupEntryPresent(Name))
                    throw std::runtime_error("present");
            },
            asNobody);
        QCOMPARE(status, 0);
    }

    void writesTheQuotedEscapedPath_data()
    {
        QTest::addColumn<QString>("executable");
        QTest::addColumn<QString>("execLine");
        // `execLine` is the text written after "Exec=" and `arguments` is what it must decode to.
        QTest::addColumn<QStringList>("arguments"); // empty: the executable alone
        QTest::addRow("plain path") << QStringLiteral("/opt/Updater/Updater") << QStringLiteral("\"/opt/Updater/Updater\"")
                                    << QStringList();
        QTest::addRow("path with blanks") << QStringLiteral("/home/me/My Programs/Up dater")
                                          << QStringLiteral("\"/home/me/My Programs/Up dater\"") << QStringList();
        // Each of `$`, `"`, `` ` `` and `\` gets a backslash for the command-line quoting, and
        // every backslash is then doubled as a string escape.
        QTest::addRow("characters special inside quotes")
            << QStringLiteral("/opt/a$b\"c`d\\e") << QStringLiteral("\"/opt/a\\\\$b\\\\\"c\\\\`d\\\\\\\\e\"") << QStringList();
        // The desktop looks for the program before it reads "%%" as "%": the shell starts it.
        QTest::addRow("percent sign")
            << QStringLiteral("/opt/100% sure/x")
            << QStringLiteral("/bin/sh -c \"exec \\\\\"\\\\$0\\\\\"\" \"/opt/100%% sure/x\"")
            << QStringList{"/bin/sh", "-c", "exec \"$0\"", "/opt/100% sure/x"};
        // The tab and the line feed become the string escapes \t and \n, inside the quotes.
        QTest::addRow("tab and line feed") << QStringLiteral("/opt/a\tb\nc") << QStringLiteral("\"/opt/a\\tb\\nc\"")
                                           << QStringList();
        QTest::addRow("non-ASCII name") << QStringLiteral("/opt/Frissítő/Updater")
                                        << QStringLiteral("\"/opt/Frissítő/Updater\"") << QStringList();
    }

    void writesTheQuotedEscapedPath()
    {
        QFETCH(QString, executable);
        QFETCH(QString, execLine);
        QFETCH(QStringList, arguments);
        platform::writeStartupEntry(Name, executable.toStdString());
        const QByteArray content = readFile(entryFile());
        QVERIFY(content.startsWith("[Desktop Entry]\n"));
        QVERIFY(content.contains("\nType=Application\n"));
        QVERIFY(content.contains("\nName=Updater\n"));
        QCOMPARE(execLineOf(content), execLine);
        // An empty `arguments` list means the line must decode to the executable path as its only
        // argument.
        QCOMPARE(execArguments(execLineOf(content)), arguments.isEmpty() ? QStringList{executable} : arguments);
        QVERIFY(platform::startupEntryPresent(Name));
    }

    void theDesktopStartsTheEntry_data()
    {
        QTest::addColumn<QString>("folder"); // where the program is installed
        QTest::addRow("plain folder") << QStringLiteral("Updater");
        QTest::addRow("percent sign") << QStringLiteral("100% sure");
        // Field codes such as %f and %U in the folder name would be expanded by a launcher if they
        // were not escaped.
        QTest::addRow("field codes") << QStringLiteral("%f %U %%");
        QTest::addRow("characters special inside quotes") << QStringLiteral("a $b \"c\" `d` \\e");
        QTest::addRow("all of them") << QStringLiteral("50% $off \"now\" `x` \\y %k");
        QTest::addRow("non-ASCII folder") << QStringLiteral("Frissítő 100%");
    }

    // GLib's launcher, as GNOME and most other desktops start the session's entries, starts
    // the program from its entry, wherever it is installed, with no argument.
    void theDesktopStartsTheEntry()
    {
        QFETCH(QString, folder);
        const QString gio = QStandardPaths::findExecutable(QStringLiteral("gio"));
        // A missing `gio` fails the test rather than skipping it.
        if (gio.isEmpty())
            QFAIL("gio is needed (Debian package libglib2.0-bin; scripts/common.sh installs it)");
        const QString installed = home_.path() + QStringLiteral("/programs/") + folder;
        QVERIFY(QDir().mkpath(installed));
        const QString executable = installed + QStringLiteral("/Updater");
        const QString started = home_.path() + QStringLiteral("/started");
        // The script writes its own path ($0) and its argument count ($#), separated by '|', to
        // the "started" file.
        writeFile(executable, "#!/bin/sh\nprintf '%s|%s' \"$0\" \"$#\" > '" + QFile::encodeName(started) + "'\n");
        QVERIFY(QFile::setPermissions(executable, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
        platform::writeStartupEntry(Name, QFile::encodeName(executable).toStdString());

        QProcess launch;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // Display variables are removed and the session bus points at a socket path under the
        // temporary home where nothing listens. The launch therefore cannot reach a running
        // session.
        environment.remove(QStringLiteral("DISPLAY"));
        environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=") + home_.path() +
                                                                           QStringLiteral("/no-bus"));
        launch.setProcessEnvironment(environment);
        launch.start(gio, {QStringLiteral("launch"), entryFile()});
        QVERIFY(launch.waitForFinished(60000));
        QVERIFY2(launch.exitStatus() == QProcess::NormalExit && launch.exitCode() == 0,
                 launch.readAllStandardError().constData());
        // The program may run after `gio` has exited, so the file is polled until it has content.
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(started) && !readFile(started).isEmpty(), 60000);
        // Expected is the exact installed path with zero arguments, so no field code or quoting
        // leaked into the command.
        QCOMPARE(QString::fromUtf8(readFile(started)), executable + QStringLiteral("|0"));
    }

    void writingReplacesAnEntryAndCreatesPrivateFolders()
    {
        // This config folder does not exist yet, so the write must create it and its autostart
        // folder.
        qputenv("XDG_CONFIG_HOME", (home_.path() + QStringLiteral("/new/config")).toUtf8());
        platform::writeStartupEntry(Name, "/old/Updater");
        platform::writeStartupEntry(Name, "/new/Updater");
        const QString file = home_.path() + QStringLiteral("/new/config/autostart/Updater.desktop");
        QCOMPARE(execLineOf(readFile(file)), QStringLiteral("\"/new/Updater\""));
        struct stat info {};
        QCOMPARE(::stat(QFile::encodeName(home_.path() + "/new/config").constData(), &info), 0);
        // The created config folder must be accessible only to its owner.
        QCOMPARE(info.st_mode & 0777, 0700u);
        // A second write leaves exactly one file, with no temporary file beside it.
        QCOMPARE(entriesOf(home_.path() + "/new/config/autostart"), QStringList{"Updater.desktop"});
    }

    void withoutAUsableConfigHomeTheEntryGoesUnderHome_data()
    {
        QTest::addColumn<QByteArray>("configHome"); // null: unset
        QTest::addRow("unset") << QByteArray();
        QTest::addRow("empty") << QByteArray("");
        // An unset, empty or relative `XDG_CONFIG_HOME` is not used, and the entry goes to
        // `$HOME/.config/autostart`.
        QTest::addRow("relative") << QByteArray("relative/config");
    }

    void withoutAUsableConfigHomeTheEntryGoesUnderHome()
    {
        QFETCH(QByteArray, configHome);
        if (configHome.isNull())
            qunsetenv("XDG_CONFIG_HOME");
        else
            qputenv("XDG_CONFIG_HOME", configHome);
        platform::writeStartupEntry(Name, "/opt/Updater/Updater");
        QVERIFY(QFile::exists(home_.path() + QStringLiteral("/.config/autostart/Updater.desktop")));
        QVERIFY(platform::startupEntryPresent(Name));
    }

    void aFolderThatCannotBeMadeFailsToSetData()
    {
        writeFile(home_.path() + QStringLiteral("/file"), "not a folder");
        // A regular file stands where a folder is needed, so creating the autostart folder must
        // fail.
        qputenv("XDG_CONFIG_HOME", (home_.path() + QStringLiteral("/file/config")).toUtf8());
        try {
            platform::writeStartupEntry(Name, "/opt/Updater/Updater");
            QFAIL("no error");
        } catch (const platform::StartupEntryError& error) {
            QCOMPARE(error.kind(), platform::StartupEntryError::Kind::FailedToSetData);
            QCOMPARE(QString::fromUtf8(error.what()), QStringLiteral("Failed to set data for 'Updater'"));
        }
        // A failed write leaves no entry that could be found.
        QVERIFY(!platform::startupEntryPresent(Name));
    }

    void removingTwiceRemovesOnce()
    {
        platform::writeStartupEntry(Name, "/opt/Updater/Updater");
        platform::removeStartupEntry(Name);
        QVERIFY(!QFile::exists(entryFile()));
        // Removing an entry that is already gone raises no error.
        platform::removeStartupEntry(Name);
        QVERIFY(!platform::startupEntryPresent(Name));
        QCOMPARE(entriesOf(home_.path() + "/config/autostart"), QStringList());
    }

    void anEntryThatStaysIsReported()
    {
        // A non-empty folder at the entry's path cannot be removed as a file, so the removal must
        // report an error.
        QDir().mkpath(entryFile() + QStringLiteral("/inside"));
        try {
            platform::removeStartupEntry(Name);
            QFAIL("no error");
        } catch (const platform::StartupEntryError& error) {
            QCOMPARE(QString::fromUtf8(error.what()), QStringLiteral("Failed to delete data for 'Updater'"));
        }
    }
};

QTEST_GUILESS_MAIN(StartupEntryTest)
#include "StartupEntryTest.moc"
