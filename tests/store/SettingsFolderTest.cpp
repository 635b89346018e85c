#include "platform/IoError.h"
#include "store/SettingsFolder.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/Fixtures.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>
#include <unistd.h>
#include <stdexcept>
#include <sys/stat.h>

namespace {

// A folder that root owns and others may enter but not write, as a system-wide install's.
QString readOnlyForOthers(const QTemporaryDir& root, const QString& name)
{
    const QString folder = root.filePath(name);
    QDir().mkpath(folder);
    ::chmod(QFile::encodeName(folder).constData(), 0755);
    return folder + u'/';
}

} // namespace

class SettingsFolderTest : public QObject {
    Q_OBJECT

    QTemporaryDir root_;

private slots:
    void initTestCase()
    {
        QVERIFY(root_.isValid());
        ::chmod(QFile::encodeName(root_.path()).constData(), 0755);
    }

    void writableApplicationFolderChangesNothing()
    {
        const QString application = root_.filePath("writable") + u'/';
        QVERIFY(QDir().mkpath(application));
        const QString user = root_.filePath("unused/Updater") + u'/';
        QCOMPARE(settingsFolderFor(application, user), application);
        QVERIFY(!QFileInfo::exists(user));
    }

    // A user who may not write the program's folder keeps the settings in their own folder,
    // which is made on first use.
    void readOnlyApplicationFolderFallsBackToTheUsersFolder()
    {
        const QString application = readOnlyForOthers(root_, "opt/Updater");
        const QString home = root_.filePath("home");
        QVERIFY(QDir().mkpath(home));
        ::chmod(QFile::encodeName(home).constData(), 0777);
        const QString user = home + QStringLiteral("/config/Updater/");

        const int status = runInChild(
            [&] {
                if (folderIsWritable(application))
                    throw std::runtime_error("the program's folder counts as writable");
                if (settingsFolderFor(application, user) != user)
                    throw std::runtime_error("the user's folder is not chosen");
                // What is kept there can be written by the user.
                QFile config(user + QStringLiteral("updater.conf"));
                if (!config.open(QIODevice::WriteOnly) || config.write("/srv/updates/\r\n") != 15)
                    throw std::runtime_error("the user's folder cannot be written");
            },
            asNobody());
        QCOMPARE(status, 0);
        QCOMPARE(QFileInfo(user).ownerId(), 65534u);
        QCOMPARE(readFile(user + QStringLiteral("updater.conf")), QByteArray("/srv/updates/\r\n"));
    }

    // The program's folder holds the settings only when it is the user's own: never a folder
    // of the system's, though root may write to it. The system's folders are given to the
    // rule here; the real ones are never written.
    void systemFoldersNeverHoldTheSettings_data()
    {
        QTest::addColumn<QString>("application"); // under the test's folder
        QTest::addColumn<bool>("ownedByAUser");
        QTest::addColumn<bool>("besideTheProgram");
        QTest::addRow("a folder of root's own") << "srv/Updater" << false << true;
        QTest::addRow("a folder in a system folder") << "usr/bin" << false << false;
        QTest::addRow("a system folder itself") << "opt" << false << false;
        QTest::addRow("deep in a system folder") << "opt/Updater/bin" << false << false;
        QTest::addRow("a link into a system folder") << "link-to-opt-bin" << false << false;
        QTest::addRow("a name that only begins like a system folder") << "usr2/bin" << false << true;
        QTest::addRow("a user's own folder in a system folder") << "opt/alice" << true << true;
    }
    void systemFoldersNeverHoldTheSettings()
    {
        QFETCH(QString, application);
        QFETCH(bool, ownedByAUser);
        QFETCH(bool, besideTheProgram);
        QTemporaryDir root;
        for (const char* folder : {"srv/Updater", "usr/bin", "opt/Updater/bin", "opt/alice", "usr2/bin"})
            QVERIFY(QDir().mkpath(root.filePath(folder)));
        QVERIFY(QFile::link(root.filePath("opt/Updater/bin"), root.filePath("link-to-opt-bin")));
        const QString folder = root.filePath(application) + u'/';
        if (ownedByAUser)
            QCOMPARE(::chown(QFile::encodeName(folder).constData(), 65534, 65534), 0);
        const QStringList system{root.filePath("usr"), root.filePath("opt") + u'/'};
        const QString user = root.filePath("home/.config/Updater") + u'/';

        QVERIFY(folderIsWritable(folder)); // for root, every one of them
        QCOMPARE(settingsFolderFor(folder, user, system), besideTheProgram ? folder : user);
        QCOMPARE(QFileInfo::exists(user), !besideTheProgram);
    }

    void theSystemFoldersAreTheSystemsAndTheGivenOnes()
    {
        const QStringList defaults = systemFolders();
        for (const char* folder : {"/usr", "/opt"})
            QVERIFY2(defaults.contains(folder), qPrintable(defaults.join(u' ')));
        QVERIFY(isSystemFolder(QStringLiteral("/usr/bin/")));
        QVERIFY(isSystemFolder(QStringLiteral("/usr/local/bin")));
        QVERIFY(!isSystemFolder(root_.path()));
        qputenv("UPDATER_SYSTEM_FOLDERS", QFile::encodeName(root_.path()) + ":relative/ignored");
        QVERIFY(isSystemFolder(root_.path()));
        QVERIFY(!systemFolders().contains(QStringLiteral("relative/ignored")));
        qunsetenv("UPDATER_SYSTEM_FOLDERS");
    }

    void usersFolderThatCannotBeMadeIsReported()
    {
        writeFile(root_.filePath("file.txt"), "x");
        const QString throughFile = root_.filePath("file.txt") + QStringLiteral("/Updater/");
        try {
            settingsFolderFor(throughFile, throughFile);
            QFAIL("no error");
        } catch (const platform::IoError& error) {
            QCOMPARE(error.code(), ENOTDIR);
            QVERIFY2(QString::fromUtf8(error.what()).contains(throughFile), error.what());
        }
    }

    void usersFolderFollowsXdgConfigHome_data()
    {
        QTest::addColumn<QByteArray>("configHome");
        QTest::addColumn<QString>("folder");
        QTest::addRow("set") << QByteArray("/srv/home/config") << "/srv/home/config/Updater/";
        QTest::addRow("set with a trailing slash") << QByteArray("/srv/home/config/") << "/srv/home/config/Updater/";
        QTest::addRow("empty: ~/.config") << QByteArray("") << "/srv/home/.config/Updater/";
        QTest::addRow("relative: ignored") << QByteArray("config") << "/srv/home/.config/Updater/";
    }

    void usersFolderFollowsXdgConfigHome()
    {
        QFETCH(QByteArray, configHome);
        QFETCH(QString, folder);
        const QByteArray home = qgetenv("HOME");
        qputenv("HOME", "/srv/home");
        qputenv("XDG_CONFIG_HOME", configHome);
        QCOMPARE(userSettingsFolder(), folder);
        qputenv("HOME", home);
    }

    void systemFoldersFollowXdgConfigDirs_data()
    {
        QTest::addColumn<QByteArray>("configDirs"); // null: unset
        QTest::addColumn<QStringList>("folders");
        QTest::addRow("unset: /etc/xdg") << QByteArray() << QStringList{"/etc/xdg/Updater/"};
        QTest::addRow("empty: /etc/xdg") << QByteArray("") << QStringList{"/etc/xdg/Updater/"};
        QTest::addRow("two, in their order")
            << QByteArray("/site/xdg:/etc/xdg/") << QStringList{"/site/xdg/Updater/", "/etc/xdg/Updater/"};
        QTest::addRow("relative and empty entries ignored")
            << QByteArray("xdg::/site/xdg") << QStringList{"/site/xdg/Updater/"};
    }

    void systemFoldersFollowXdgConfigDirs()
    {
        QFETCH(QByteArray, configDirs);
        QFETCH(QStringList, folders);
        if (configDirs.isNull())
            qunsetenv("XDG_CONFIG_DIRS");
        else
            qputenv("XDG_CONFIG_DIRS", configDirs);
        QCOMPARE(systemSettingsFolders(), folders);
        qunsetenv("XDG_CONFIG_DIRS");
    }

    void systemDefaultIsTheFirstOneFound()
    {
        const QString site = root_.filePath("site") + u'/';
        const QString vendor = root_.filePath("vendor") + u'/';
        QVERIFY(QDir().mkpath(site + "Updater") && QDir().mkpath(vendor + "Updater"));
        const QStringList folders{site + "Updater/", vendor + "Updater/"};
        QCOMPARE(systemDefaultUpdateFolder(folders), std::nullopt);

        writeFile(vendor + "Updater/updater.conf", "/srv/vendor/\r\n");
        QCOMPARE(systemDefaultUpdateFolder(folders), std::optional<QString>("/srv/vendor/"));
        writeFile(site + "Updater/updater.conf", "/srv/site/\r\n");
        QCOMPARE(systemDefaultUpdateFolder(folders), std::optional<QString>("/srv/site/"));

        // Read through XDG_CONFIG_DIRS.
        qputenv("XDG_CONFIG_DIRS", QFile::encodeName(root_.filePath("vendor")));
        QCOMPARE(systemDefaultUpdateFolder(), std::optional<QString>("/srv/vendor/"));
        qunsetenv("XDG_CONFIG_DIRS");

        // There, yet unreadable: said, not taken for "none".
        QVERIFY(QFile::remove(site + "Updater/updater.conf"));
        QVERIFY(QFile::link("/proc/self/mem", site + "Updater/updater.conf"));
        QVERIFY_THROWS_EXCEPTION(platform::IoError, systemDefaultUpdateFolder(folders));
    }
};

QTEST_GUILESS_MAIN(SettingsFolderTest)
#include "SettingsFolderTest.moc"
