#include "ui/main/SingleInstance.h"

#include "tests/support/Fixtures.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <cstring>
#include <vector>
#include <atomic>
#include <poll.h>
#include <thread>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Binds a socket at `path` and abandons it, as an instance that crashed leaves it.
void leaveSocketAt(const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    const int stale = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, name.constData(), sizeof address.sun_path - 1);
    QCOMPARE(::bind(stale, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::close(stale);
}

// Connects to the socket at `path` and says nothing, as an asker that hangs.
int connectSilently(const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    const int asker = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, name.constData(), sizeof address.sun_path - 1);
    if (::connect(asker, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(asker);
        return -1;
    }
    return asker;
}

// The id of a process that has ended.
qint64 endedProcessId()
{
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(0);
    ::waitpid(child, nullptr, 0);
    return child;
}

} // namespace

class SingleInstanceTest : public QObject {
    Q_OBJECT

    QTemporaryDir runtime_;
    QTemporaryDir settings_;
    const QString key_ = SingleInstance::keyFor(QStringLiteral("/opt/Updater/Updater"));

    QString socketPath() const { return runtime_.path() + '/' + key_ + ".socket"; }
    QString settingsFolder() const { return settings_.path() + '/'; }
    QString lockPath() const { return settingsFolder() + "updater.lock"; }

private slots:
    void init()
    {
        qputenv("XDG_RUNTIME_DIR", runtime_.path().toUtf8());
        QFile::remove(socketPath());
        QFile::remove(lockPath());
    }

    void aSecondStartHandsOverToTheFirst()
    {
        SingleInstance first(key_, settingsFolder());
        QCOMPARE(first.claim(), SingleInstance::Start::First);
        QVERIFY(QFile::exists(lockPath()));
        QCOMPARE(QFileInfo(socketPath()).permissions() & (QFile::ReadOther | QFile::WriteOther | QFile::WriteGroup),
                 QFile::Permissions());
        int shown = 0;
        first.serveRequests([&] { ++shown; });

        SingleInstance second(key_, settingsFolder());
        QCOMPARE(second.claim(), SingleInstance::Start::HandedOver);
        QTRY_COMPARE(shown, 1);
        QCOMPARE(SingleInstance(key_, settingsFolder()).claim(), SingleInstance::Start::HandedOver);
        QTRY_COMPARE(shown, 2);
    }

    void aRequestDuringStartUpIsServedOnceTheWindowExists()
    {
        SingleInstance first(key_, settingsFolder());
        QCOMPARE(first.claim(), SingleInstance::Start::First);
        QCOMPARE(SingleInstance(key_, settingsFolder()).claim(), SingleInstance::Start::HandedOver);
        QTRY_COMPARE(first.pendingRequests(), 1); // taken during a start-up question's events
        int shown = 0;
        first.serveRequests([&] { ++shown; });
        QTRY_COMPARE(shown, 1);
        QCOMPARE(first.pendingRequests(), 0);
    }

    void theLockAndTheSocketGoWithTheInstance()
    {
        {
            SingleInstance first(key_, settingsFolder());
            QCOMPARE(first.claim(), SingleInstance::Start::First);
        }
        QVERIFY(!QFile::exists(socketPath()));
        QVERIFY(!QFile::exists(lockPath()));
        QCOMPARE(SingleInstance(key_, settingsFolder()).claim(), SingleInstance::Start::First);
    }

    void whatACrashLeftBehindIsTakenOver()
    {
        leaveSocketAt(socketPath());
        writeFile(lockPath(), QByteArray::number(endedProcessId()) + "\nSingleInstanceTest\n" +
                                  QSysInfo::machineHostName().toUtf8() + "\n");
        SingleInstance restarted(key_, settingsFolder());
        QCOMPARE(restarted.claim(std::chrono::milliseconds(0)), SingleInstance::Start::First);
        int shown = 0;
        restarted.serveRequests([&] { ++shown; });
        QCOMPARE(SingleInstance(key_, settingsFolder()).claim(), SingleInstance::Start::HandedOver);
        QTRY_COMPARE(shown, 1);
    }

    void aHeldLockWithoutAListenerIsNotTakenOver()
    {
        // Another user's instance, or one that cannot listen: this start does not run beside it.
        SingleInstance other(key_, settingsFolder());
        QCOMPARE(other.claim(), SingleInstance::Start::First);
        QFile::remove(socketPath());
        QCOMPARE(SingleInstance(key_, settingsFolder()).claim(std::chrono::milliseconds(100)),
                 SingleInstance::Start::Unanswered);
    }

    void aSettingsFolderThatCannotHoldTheLockUsesTheUsersOwn()
    {
        const QString file = settings_.path() + "/plain";
        writeFile(file, "");
        const QString throughAFile = file + "/"; // not a folder: no lock can be made there
        SingleInstance first(key_, throughAFile);
        QCOMPARE(first.claim(), SingleInstance::Start::First);
        QVERIFY(QFile::exists(runtime_.path() + '/' + key_ + ".lock"));
        QCOMPARE(SingleInstance(key_, throughAFile).claim(), SingleInstance::Start::HandedOver);
    }

    void anotherUsersSocketIsLeftAlone()
    {
        leaveSocketAt(socketPath());
        QCOMPARE(::chown(QFile::encodeName(socketPath()).constData(), 65534, 65534), 0);
        SingleInstance mine(key_, settingsFolder());
        QCOMPARE(mine.claim(), SingleInstance::Start::First); // runs, unreachable, and says so
        QVERIFY(QFile::exists(socketPath()));
        QCOMPARE(QFileInfo(socketPath()).ownerId(), 65534u);
    }

    // An update from the command line holds the lock while it runs and answers every request
    // busy: a window start neither takes it for a window that was shown nor gives up after
    // its patience, but waits, says so once, and becomes the instance when the run is over.
    void aWindowStartWaitsForTheCommandLinesRun()
    {
        auto lock = std::make_unique<platform::InstanceLock>(key_.toStdString(), settingsFolder().toStdString());
        auto channel = std::make_unique<platform::InstanceChannel>(key_.toStdString());
        QVERIFY(lock->tryLock() && channel->listen());
        std::atomic<bool> claimed{false};
        std::thread commandLine([&] {
            int answered = 0;
            while (answered < 3 && !claimed) { // the run goes on for a few requests of the start
                pollfd requests{static_cast<int>(channel->handle()), POLLIN, 0};
                ::poll(&requests, 1, 100);
                for (platform::InstanceChannel::Request& request : channel->takeRequests()) {
                    request.connection.sendLine("busy an update started from the command line is in progress");
                    ++answered;
                }
            }
            channel.reset();
            lock.reset();
        });
        int told = 0;
        SingleInstance start(key_, settingsFolder());
        const SingleInstance::Start became = start.claim(std::chrono::milliseconds(0), [&] { ++told; });
        claimed = true;
        commandLine.join();
        QCOMPARE(became, SingleInstance::Start::First);
        QCOMPARE(told, 1);
    }

    // An asker that connects and says nothing is waited for a second before it counts as a
    // request to show the window: askers that hang are waited for away from the window, whose
    // events go on meanwhile.
    void silentAskersDoNotHoldTheWindow()
    {
        SingleInstance first(key_, settingsFolder());
        QCOMPARE(first.claim(), SingleInstance::Start::First);
        int shown = 0;
        first.serveRequests([&] { ++shown; });
        std::vector<int> askers;
        for (int i = 0; i < 6; ++i) // fewer than the channel's backlog: each connects at once
            askers.push_back(connectSilently(socketPath()));
        QVERIFY(std::find(askers.begin(), askers.end(), -1) == askers.end());
        QTest::qWait(200); // the notifier wakes; taking six silent askers takes six seconds
        const int takenMeanwhile = shown + first.pendingRequests();
        for (const int asker : askers)
            ::close(asker);
        QCOMPARE(takenMeanwhile, 0);
        QTRY_COMPARE(shown, 1); // taken once they hung up, and served as one show
    }

    void keysSeparateInstallations()
    {
        QCOMPARE(SingleInstance::keyFor("/opt/a/Updater"), SingleInstance::keyFor("/opt/a/Other"));
        QVERIFY(SingleInstance::keyFor("/opt/a/Updater") != SingleInstance::keyFor("/opt/b/Updater"));
    }

    // Starts that come at the same moment, round after round: exactly one becomes the
    // instance, and every other one reaches it, also while it is still starting up.
    void simultaneousStartsMakeExactlyOneInstance()
    {
        constexpr int Rounds = 300;
        constexpr int Starts = 3;
        for (int round = 0; round < Rounds; ++round) {
            const QString where = QStringLiteral("round %1").arg(round);
            std::vector<std::unique_ptr<QProcess>> starts;
            for (int i = 0; i < Starts; ++i) {
                starts.push_back(std::make_unique<QProcess>());
                starts.back()->start(QStringLiteral(SINGLE_INSTANCE_PROBE), {key_, settingsFolder()});
            }
            QStringList became;
            QProcess* first = nullptr;
            for (const auto& start : starts) {
                QVERIFY2(start->waitForReadyRead(60000), qPrintable(where));
                const QString line = QString::fromUtf8(start->readLine()).trimmed();
                became << line;
                if (line == QStringLiteral("first"))
                    first = start.get();
            }
            // The others have ended; the first ends when told to.
            for (const auto& start : starts)
                if (start.get() != first)
                    QVERIFY2(start->waitForFinished(60000) && start->exitCode() == 0, qPrintable(where));
            if (first) {
                first->closeWriteChannel();
                QVERIFY2(first->waitForFinished(60000) && first->exitCode() == 0, qPrintable(where));
            }
            became.sort();
            QStringList expected(Starts - 1, QStringLiteral("handed over"));
            expected.prepend(QStringLiteral("first"));
            QVERIFY2(became == expected, qPrintable(where + ": " + became.join(", ")));
        }
    }
};

QTEST_GUILESS_MAIN(SingleInstanceTest)
#include "SingleInstanceTest.moc"
