#include "store/Records.h"
#include "tests/support/Fixtures.h"
#include "tests/support/HangingFolder.h"
#include "tests/support/WebServer.h"
#include "tests/support/ScriptedPrompts.h"
#include "tests/ui/main/MainWindowFixture.h"
#include "ui/admin/AdminConsole.h"
#include "ui/main/MainWindow.h"
#include "ui/main/PeriodicTimer.h"
#include "ui/main/TrayIcon.h"

#include <QAbstractItemModel>
#include <QAction>
#include <QFile>
#include <QListWidget>
#include <QTimer>
#include <QtTest>

#include <condition_variable>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>

namespace {

// Sets the file's modification time a minute back: a stamp that old is trusted.
void ageFile(const QString& fileName)
{
    timespec times[2];
    ::clock_gettime(CLOCK_REALTIME, &times[0]);
    times[0].tv_sec -= 60;
    times[1] = times[0];
    QVERIFY(::utimensat(AT_FDCWD, QFile::encodeName(fileName).constData(), times, 0) == 0);
}

// `count` records, the first of them Tool at `version`.
QByteArray listWithTool(const QByteArray& version, int count)
{
    QByteArray list = updateRecord(1, "Tool", version);
    for (int i = 2; i <= count; ++i)
        list += updateRecord(i, "Other" + QByteArray::number(i), "1");
    return list;
}

// Every change the list's model announces: what a follower of the list (the tray's tooltip)
// would hear.
struct ModelChanges {
    int count = 0;
    explicit ModelChanges(QAbstractItemModel* model)
    {
        const auto note = [this] { ++count; };
        connections = {QObject::connect(model, &QAbstractItemModel::rowsInserted, model, note),
                       QObject::connect(model, &QAbstractItemModel::rowsRemoved, model, note),
                       QObject::connect(model, &QAbstractItemModel::dataChanged, model, note),
                       QObject::connect(model, &QAbstractItemModel::modelReset, model, note),
                       QObject::connect(model, &QAbstractItemModel::layoutChanged, model, note)};
    }
    // The model outlives the count: the window empties it when it goes.
    ~ModelChanges()
    {
        for (const QMetaObject::Connection& connection : connections)
            QObject::disconnect(connection);
    }
    ModelChanges(const ModelChanges&) = delete;
    ModelChanges& operator=(const ModelChanges&) = delete;

    std::vector<QMetaObject::Connection> connections;
};

// Releases a hanging share after a long while, should the test not do it itself: a window
// whose thread waits for the share then fails the test instead of hanging it for good.
class Watchdog {
public:
    explicit Watchdog(HangingFolder& share)
        : thread_([this, &share] {
              std::unique_lock lock(mutex_);
              if (!called_.wait_for(lock, std::chrono::seconds(30), [this] { return off_; })) {
                  fired_ = true;
                  share.release();
              }
          })
    {
    }
    ~Watchdog()
    {
        {
            const std::lock_guard lock(mutex_);
            off_ = true;
        }
        called_.notify_all();
        thread_.join();
    }
    bool fired() const
    {
        const std::lock_guard lock(mutex_);
        return fired_;
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable called_;
    bool off_ = false;
    bool fired_ = false;
    std::thread thread_;
};

} // namespace

// The update check as the window runs it: what it skips, what it leaves alone, what it does
// away from the window.
class CheckInWindowTest : public QObject, private MainWindowFixture {
    Q_OBJECT

    QString updateList() const { return install_->updateFolder() + "/update.conf"; }

    // A window in the tray whose start-up check found Tool's update in `updates`, written
    // a minute ago.
    MainWindow& startAged(const QByteArray& updates)
    {
        auto install = std::make_unique<InstallFolder>();
        install->prepareReady(updates);
        ageFile(install->updateFolder() + "/update.conf");
        MainWindow& form = startOn(std::move(install));
        form.hiddenToTray();
        form.checkTimer->setEnabled(false); // ticks come when the test sends them
        return form;
    }

    // A check runs away from the window: a tick, or the user's check, and its end.
    static void checkAndWait(MainWindow& form, QAction* command = nullptr)
    {
        if (command)
            command->trigger();
        else
            emit form.checkTimer->timeout();
        QTRY_COMPARE(form.windowState().activity(), Activity::Idle);
    }

private slots:
    void cleanup() { stop(); }

    void aTickThatFindsWhatIsShownLeavesTheListAlone_data()
    {
        QTest::addColumn<QByteArray>("published"); // empty: the file as it was
        QTest::addRow("the list unchanged") << QByteArray();
        QTest::addRow("published again, the same update found")
            << updateRecord(1, "Tool", "2") + updateRecord(2, "Other", "7");
    }
    void aTickThatFindsWhatIsShownLeavesTheListAlone()
    {
        QFETCH(QByteArray, published);
        MainWindow& form = startAged(updateRecord(1, "Tool", "2"));
        QCOMPARE(form.foundUpdatesList->count(), 1);
        form.foundUpdatesList->item(0)->setCheckState(Qt::Checked);
        if (!published.isEmpty())
            install_->writeUpdates(published);
        const ModelChanges changes(form.foundUpdatesList->model());
        QSignalSpy shown(form.trayIcon, &TrayIcon::balloonShown);
        for (int tick = 0; tick < 3; ++tick)
            checkAndWait(form);
        QCOMPARE(changes.count, 0);
        QCOMPARE(form.foundUpdatesList->item(0)->checkState(), Qt::Checked);
        QCOMPARE(shown.size(), 3); // each tick that finds updates says so, as ever
        QCOMPARE(form.state().updates.size(), published.isEmpty() ? std::size_t{1} : std::size_t{2});

        // The user's own check starts the choice afresh and shows the balloon.
        checkAndWait(form, form.mainMenu.checkForUpdates);
        QCOMPARE(form.foundUpdatesList->item(0)->checkState(), Qt::Unchecked);
        QCOMPARE(shown.size(), 4);
        QVERIFY(prompts_->log.isEmpty());
    }

    // An entry that an update run took out of the list, its update having failed, comes
    // back with the next tick although nothing changed on disk.
    void anEntryTakenOutComesBack()
    {
        MainWindow& form = startAged(updateRecord(1, "Tool", "2"));
        delete form.foundUpdatesList->takeItem(0);
        checkAndWait(form);
        QCOMPARE(form.foundUpdatesList->count(), 1);
        QCOMPARE(form.foundUpdatesList->item(0)->text(), QStringLiteral("1 - Tool | 2"));
    }

    // A large list is read on a thread of its own: the window goes on answering meanwhile,
    // holds back what a check forbids, and takes the outcome in one step.
    void aLargeListIsReadAwayFromTheWindow()
    {
        MainWindow& form = startAged(listWithTool("2", 600)); // 316,800 bytes
        QCOMPARE(form.foundUpdatesList->count(), 1);
        install_->writeUpdates(listWithTool("3", 600));
        QSignalSpy shown(form.trayIcon, &TrayIcon::balloonShown);
        form.mainMenu.checkForUpdates->trigger();
        QCOMPARE(form.windowState().activity(), Activity::Checking);
        QVERIFY(!form.mainMenu.checkForUpdates->isEnabled());
        QCOMPARE(form.foundUpdatesList->item(0)->text(), QStringLiteral("1 - Tool | 2"));
        QTRY_COMPARE(form.windowState().activity(), Activity::Idle);
        QCOMPARE(form.foundUpdatesList->count(), 1);
        QCOMPARE(form.foundUpdatesList->item(0)->text(), QStringLiteral("1 - Tool | 3"));
        QCOMPARE(form.state().updates.size(), std::size_t{600});
        QCOMPARE(shown.size(), 1);
        QVERIFY(form.mainMenu.checkForUpdates->isEnabled());
        QVERIFY(prompts_->log.isEmpty());
    }

    // A web server as the update location: the start-up check runs away from the window,
    // a tick while nothing changed leaves the list alone, and a server out of reach is told
    // once by the ticks, every time by the user's own check.
    void aWebLocationIsCheckedAwayAndQuietlyWhileAway()
    {
        auto install = std::make_unique<InstallFolder>();
        install->prepareReady(updateRecord(1, "Tool", "2"));
        auto server = std::make_unique<WebServer>(install->updateFolder());
        QVERIFY2(server->ok(), qPrintable(server->error()));
        install->writeConfig(server->location().toUtf8());
        MainWindow& form = startOn(std::move(install));
        QTRY_COMPARE(form.windowState().activity(), Activity::Idle);
        QCOMPARE(form.foundUpdatesList->count(), 1);
        QVERIFY(!form.checkTimer->enabled()); // as after any start that found updates: the ticks begin in the tray
        form.checkTimer->setEnabled(false);
        form.hiddenToTray();

        const ModelChanges changes(form.foundUpdatesList->model());
        server->takeRequests();
        emit form.checkTimer->timeout();
        QTRY_COMPARE(form.windowState().activity(), Activity::Idle);
        QCOMPARE(server->takeRequests(), QStringList{"GET /update.conf 304"});
        QCOMPARE(changes.count, 0);

        server.reset();
        for (int tick = 0; tick < 3; ++tick) {
            emit form.checkTimer->timeout();
            QTRY_COMPARE(form.windowState().activity(), Activity::Idle);
        }
        QCOMPARE(prompts_->messages().size(), 1);
        QVERIFY2(prompts_->messages()[0].contains("127.0.0.1"), qPrintable(prompts_->messages()[0]));
        form.mainMenu.checkForUpdates->trigger();
        QTRY_COMPARE(form.windowState().activity(), Activity::Idle);
        QCOMPARE(prompts_->messages().size(), 2);
        QCOMPARE(form.foundUpdatesList->count(), 1); // what was found stays while the server is away
    }

    // A share whose server froze: the start-up's recovery and every check wait for it away
    // from the window's thread, and the tray menu answers meanwhile; an exit does not wait
    // for the share either.
    void theTrayAnswersWhileTheShareHangs_data()
    {
        QTest::addColumn<bool>("atStart"); // frozen before the window starts, else before a check
        QTest::addColumn<bool>("exit");    // "Exit Application" while it hangs
        QTest::addColumn<bool>("folderToo"); // the share's folder itself gives no answer
        QTest::addRow("the start-up's recovery and check") << true << false << false;
        QTest::addRow("the start-up's look at the folder itself") << true << false << true;
        QTest::addRow("a check from the tray menu") << false << false << false;
        QTest::addRow("a check from the tray menu, then the exit") << false << true << false;
    }
    void theTrayAnswersWhileTheShareHangs()
    {
        QFETCH(bool, atStart);
        QFETCH(bool, exit);
        QFETCH(bool, folderToo);
        HangingFolder share;
        QVERIFY2(share.ok(), qPrintable(share.error()));
        share.writeFile("update.conf", updateRecord(1, "Tool", "2"));
        // The program lives on the share too: the start-up's recovery looks into its folder.
        install_ = std::make_unique<InstallFolder>();
        install_->writeConfig(share.path().toUtf8() + '/');
        install_->writePrograms(recordBytes(1, "Tool", share.path().toUtf8() + '/', "1"));
        prompts_ = std::make_unique<ScriptedPrompts>();
        if (atStart)
            share.hang(folderToo);
        const Watchdog watchdog(share);
        form_ = std::make_unique<MainWindow>(install_->executable());
        MainWindow& form = *form_;
        form.hideAfterStartTimer->stop();
        if (!atStart) {
            QVERIFY(waitForStartUp(form));
            QCOMPARE(form.foundUpdatesList->count(), 1);
            share.hang();
            // A longer list: its stamp tells the check it changed.
            share.writeFile("update.conf", updateRecord(1, "Tool", "3") + updateRecord(2, "Other", "1"));
            form.trayMenu.checkForUpdatesNow->trigger();
        }
        QTRY_VERIFY_WITH_TIMEOUT(share.waiting() > 0, 20000);
        QCOMPARE(form.windowState().activity(), Activity::Checking);

        bool answered = false;
        QMetaObject::invokeMethod(&form, [&answered] { answered = true; }, Qt::QueuedConnection);
        QTRY_VERIFY_WITH_TIMEOUT(answered, 20000);
        prompts_->inputAnswers.enqueue(QStringLiteral("120000"));
        form.trayMenu.changeUpdateFrequency->trigger();
        QCOMPARE(form.checkTimer->interval(), 120000u);
        QVERIFY(!form.trayMenu.checkForUpdatesNow->isEnabled()); // one check at a time
        if (exit) {
            form.trayMenu.exitApplication->trigger();
            QVERIFY(form.hasEnded());
        }
        QVERIFY(share.waiting() > 0); // all of it while the share still hangs
        QVERIFY(!watchdog.fired());

        share.release();
        if (exit)
            return;
        QTRY_COMPARE(form.windowState().activity(), Activity::Idle);
        QCOMPARE(form.foundUpdatesList->count(), 1);
        QCOMPARE(form.foundUpdatesList->item(0)->text(), atStart ? "1 - Tool | 2" : "1 - Tool | 3");
        QVERIFY(prompts_->messages().isEmpty());
    }

    // A server that asks, with "Retry-After: 999999999", to be left alone for 31 years: the
    // ticks leave it alone, the user's own check asks all the same.
    void theUsersCheckAsksAServerThatAskedToBeLeftAlone()
    {
        auto install = std::make_unique<InstallFolder>();
        install->prepareReady(updateRecord(1, "Tool", "2"));
        auto server = std::make_unique<WebServer>(install->updateFolder());
        QVERIFY2(server->ok(), qPrintable(server->error()));
        install->writeConfig((server->location() + "unavailable/").toUtf8());
        MainWindow& form = startOn(std::move(install));
        QTRY_COMPARE(form.windowState().activity(), Activity::Idle);
        QCOMPARE(prompts_->messages().size(), 1); // the start-up's check was answered 503
        form.checkTimer->setEnabled(false);
        server->takeRequests();
        for (int tick = 0; tick < 3; ++tick) {
            emit form.checkTimer->timeout();
            QTRY_COMPARE(form.windowState().activity(), Activity::Idle);
        }
        QCOMPARE(server->takeRequests(), QStringList());
        form.mainMenu.checkForUpdates->trigger();
        QTRY_COMPARE(form.windowState().activity(), Activity::Idle);
        QCOMPARE(server->takeRequests(), QStringList{"GET /unavailable/update.conf 503"});
        QCOMPARE(prompts_->messages().size(), 2);
        QVERIFY2(prompts_->messages()[1].contains("503"), qPrintable(prompts_->messages()[1]));
    }

    // "update.conf" missing where the last check found it: being replaced on the share. The
    // check looks again for a moment before it concludes there is none.
    void aListBeingReplacedIsWaitedFor_data()
    {
        QTest::addColumn<bool>("comesBack");
        QTest::addColumn<QString>("entry");
        QTest::addRow("back after 300 ms") << true << "1 - Tool | 3";
        QTest::addRow("gone for good") << false << "1 - Tool | 2"; // the list stays as it was
    }
    void aListBeingReplacedIsWaitedFor()
    {
        QFETCH(bool, comesBack);
        QFETCH(QString, entry);
        MainWindow& form = startAged(updateRecord(1, "Tool", "2"));
        QVERIFY(QFile::remove(updateList()));
        if (comesBack)
            QTimer::singleShot(300, this, [this] { install_->writeUpdates(updateRecord(1, "Tool", "3")); });
        form.mainMenu.checkForUpdates->trigger();
        QTRY_COMPARE(form.windowState().activity(), Activity::Idle);
        QCOMPARE(form.foundUpdatesList->count(), 1);
        QCOMPARE(form.foundUpdatesList->item(0)->text(), entry);
        QVERIFY(prompts_->log.isEmpty());
    }

    // The admin console edits the list in memory; closed without an export, the check that
    // follows reads the file again although it has not changed.
    void editsThatWereNotExportedAreDropped()
    {
        MainWindow& form = startAged(updateRecord(1, "Tool", "2"));
        prompts_->passwordAnswers << QStringLiteral("Quicksilver");
        prompts_->executableAnswers << install_->appFile("New.exe");
        onNextModal([](QWidget& modal) {
            auto* console = qobject_cast<AdminConsole*>(&modal);
            QVERIFY(console);
            console->addNew();
            console->closeConsole();
        });
        form.mainMenu.adminConsole->trigger();
        QTRY_COMPARE(form.windowState().activity(), Activity::Idle);
        QCOMPARE(form.state().updates.size(), std::size_t{1});
        QCOMPARE(form.foundUpdatesList->count(), 1);
    }
};

QTEST_MAIN(CheckInWindowTest)
#include "CheckInWindowTest.moc"
