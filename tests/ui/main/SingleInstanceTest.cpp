#include "ui/main/SingleInstance.h"

#include "platform/IoError.h"
#include "platform/linux/RuntimeFolder.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/Fixtures.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

constexpr uid_t Nobody = 65534;

sockaddr_un addressOf(const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, name.constData(), sizeof address.sun_path - 1);
    return address;
}

// A socket bound at `path`; -1 when it cannot be bound.
int boundSocketAt(const QString& path)
{
    const int socket = ::socket(AF_UNIX, SOCK_STREAM, 0);
    const sockaddr_un address = addressOf(path);
    if (::bind(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        ::close(socket);
        return -1;
    }
    return socket;
}

// Binds a socket at `path` and abandons it, as an instance that crashed leaves it.
void leaveSocketAt(const QString& path)
{
    const int stale = boundSocketAt(path);
    QVERIFY(stale >= 0);
    ::close(stale);
}

// Connects to the socket at `path` and says nothing, as an asker that hangs.
int connectSilently(const QString& path)
{
    const int asker = ::socket(AF_UNIX, SOCK_STREAM, 0);
    const sockaddr_un address = addressOf(path);
    if (::connect(asker, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        ::close(asker);
        return -1;
    }
    return asker;
}

void setMode(const QString& path, mode_t mode) { QCOMPARE(::chmod(QFile::encodeName(path).constData(), mode), 0); }

// Waits, with the event loop running, for a forked child to end; its exit code, or -1.
int exitCodeOf(pid_t child)
{
    const QDeadlineTimer deadline(60000);
    int status = 0;
    while (::waitpid(child, &status, WNOHANG) != child) {
        if (deadline.hasExpired()) {
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
            return -1;
        }
        QTest::qWait(10);
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace

class SingleInstanceTest : public QObject {
    Q_OBJECT

    QTemporaryDir home_;
    // An installation no one else's tests use, so that a runtime folder shared with the
    // machine (/run/user/0) meets no real instance.
    QString key_;
    QString runtime_;

    QString socketPath() const { return runtime_ + '/' + key_ + ".socket"; }
    QString lockPath() const { return runtime_ + '/' + key_ + ".lock"; }
    // The runtime folder is the one in the test's home, where a test may open it to others.
    bool runtimeInHome() const { return runtime_.startsWith(home_.path() + '/'); }
    // Opens the runtime folder to everyone (mode 0777), and the way to it.
    void openRuntimeFolder() const
    {
        setMode(home_.path(), 0755);
        setMode(QFileInfo(runtime_).path(), 0755);
        setMode(runtime_, 0777);
    }

private slots:
    void initTestCase()
    {
        qputenv("HOME", QFile::encodeName(home_.path()));
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(home_.path() + "/not-asked"));
        key_ = SingleInstance::keyFor(home_.path() + "/opt/Updater/Updater");
        runtime_ = QString::fromStdString(platform::runtimeFolder());
    }

    void init()
    {
        QFile::remove(socketPath());
        QFile::remove(lockPath());
    }

    void aSecondStartHandsOverToTheFirst()
    {
        SingleInstance first(key_);
        QCOMPARE(first.claim(), SingleInstance::Start::First);
        QVERIFY(QFile::exists(lockPath()));
        QCOMPARE(QFileInfo(socketPath()).permissions() & (QFile::ReadOther | QFile::WriteOther | QFile::WriteGroup),
                 QFile::Permissions());
        int shown = 0;
        first.serveRequests([&] { ++shown; });

        SingleInstance second(key_);
        QCOMPARE(second.claim(), SingleInstance::Start::HandedOver);
        QTRY_COMPARE(shown, 1);
        QCOMPARE(SingleInstance(key_).claim(), SingleInstance::Start::HandedOver);
        QTRY_COMPARE(shown, 2);
    }

    void aRequestDuringStartUpIsServedOnceTheWindowExists()
    {
        SingleInstance first(key_);
        QCOMPARE(first.claim(), SingleInstance::Start::First);
        QCOMPARE(SingleInstance(key_).claim(), SingleInstance::Start::HandedOver);
        QTRY_COMPARE(first.pendingRequests(), 1); // taken during a start-up question's events
        int shown = 0;
        first.serveRequests([&] { ++shown; });
        QTRY_COMPARE(shown, 1);
        QCOMPARE(first.pendingRequests(), 0);
    }

    // The socket goes with the instance; the lock file stays, free: removing it would let a
    // start that opened it a moment before lock a file no later start looks at.
    void theLockGoesWithTheInstance()
    {
        {
            SingleInstance first(key_);
            QCOMPARE(first.claim(), SingleInstance::Start::First);
        }
        QVERIFY(!QFile::exists(socketPath()));
        QVERIFY(QFile::exists(lockPath()));
        QCOMPARE(SingleInstance(key_).claim(), SingleInstance::Start::First);
    }

    // Whatever an instance that ended leaves behind, and whatever its lock file holds, the
    // next start becomes the instance at once, and the one after reaches it.
    void whatAnEndedInstanceLeftBehindKeepsNoStartOut_data()
    {
        QTest::addColumn<QString>("left");
        QTest::addRow("an empty lock file") << "empty";
        QTest::addRow("a lock file naming a process that has ended") << "ended";
        QTest::addRow("a lock file of unreadable bytes, read-only") << "garbage";
        QTest::addRow("a socket nobody listens on") << "socket";
        QTest::addRow("lock and socket of an instance killed while it ran") << "killed";
    }
    void whatAnEndedInstanceLeftBehindKeepsNoStartOut()
    {
        QFETCH(QString, left);
        if (left == "empty") {
            writeFile(lockPath(), "");
        } else if (left == "ended") {
            const pid_t child = ::fork();
            if (child == 0)
                ::_exit(0);
            ::waitpid(child, nullptr, 0);
            writeFile(lockPath(), QByteArray::number(child) + "\nSingleInstanceTest\n" +
                                      QSysInfo::machineHostName().toUtf8() + "\n");
        } else if (left == "garbage") {
            writeFile(lockPath(), QByteArray("\xff\x00\x01 not a lock", 15));
            setMode(lockPath(), 0400);
        } else if (left == "socket") {
            leaveSocketAt(socketPath());
        } else {
            QProcess holder;
            holder.start(QStringLiteral(SINGLE_INSTANCE_PROBE), {key_});
            QVERIFY(holder.waitForReadyRead(60000));
            QCOMPARE(holder.readLine().trimmed(), QByteArray("first"));
            ::kill(static_cast<pid_t>(holder.processId()), SIGKILL);
            QVERIFY(holder.waitForFinished(60000));
            QVERIFY(QFile::exists(socketPath()));
        }

        SingleInstance restarted(key_);
        QCOMPARE(restarted.claim(std::chrono::milliseconds(0)), SingleInstance::Start::First);
        int shown = 0;
        restarted.serveRequests([&] { ++shown; });
        QCOMPARE(SingleInstance(key_).claim(), SingleInstance::Start::HandedOver);
        QTRY_COMPARE(shown, 1);
    }

    void aHeldLockWithoutAListenerIsNotTakenOver()
    {
        // An instance that cannot listen: this start does not run beside it.
        SingleInstance other(key_);
        QCOMPARE(other.claim(), SingleInstance::Start::First);
        QFile::remove(socketPath());
        QCOMPARE(SingleInstance(key_).claim(std::chrono::milliseconds(100)), SingleInstance::Start::Unanswered);
    }

    // The folder of lock and channel: the system's runtime folder of the user when it is
    // theirs and private, else one in the user's cache folder, made and checked the same way.
    void theRuntimeFolderIsTheUsersOwn_data()
    {
        QTest::addColumn<QString>("system"); // private, missing, others, open, link
        QTest::addColumn<QString>("cache");  // none, private, others, open, link
        QTest::addColumn<QString>("chosen"); // system, cache, refused

        QTest::addRow("the system's, private") << "private" << "none" << "system";
        QTest::addRow("none from the system: the cache folder, made") << "missing" << "none" << "cache";
        QTest::addRow("the system's belongs to another user") << "others" << "none" << "cache";
        QTest::addRow("the system's is open to others") << "open" << "none" << "cache";
        QTest::addRow("the system's is a link") << "link" << "none" << "cache";
        QTest::addRow("the cache folder there already") << "missing" << "private" << "cache";
        QTest::addRow("the cache folder open to others: closed") << "missing" << "open" << "cache";
        QTest::addRow("the cache folder of another user") << "missing" << "others" << "refused";
        QTest::addRow("the cache folder a link") << "missing" << "link" << "refused";
    }
    void theRuntimeFolderIsTheUsersOwn()
    {
        QFETCH(QString, system);
        QFETCH(QString, cache);
        QFETCH(QString, chosen);
        QTemporaryDir root;
        const QString systemFolder = root.filePath("run/user/0");
        const QString home = root.filePath("home");
        const QString cacheFolder = home + "/.cache/Updater";
        const QString elsewhere = root.filePath("elsewhere");
        QVERIFY(QDir().mkpath(QFileInfo(systemFolder).path()) && QDir().mkpath(home) && QDir().mkpath(elsewhere));
        setMode(elsewhere, 0700);
        const auto place = [&](const QString& folder, const QString& how) {
            if (how == "none" || how == "missing")
                return;
            if (how == "link") {
                QVERIFY(QDir().mkpath(QFileInfo(folder).path()) && QFile::link(elsewhere, folder));
                return;
            }
            QVERIFY(QDir().mkpath(folder));
            setMode(folder, how == "open" ? 0777 : 0700);
            if (how == "others")
                QCOMPARE(::chown(QFile::encodeName(folder).constData(), Nobody, Nobody), 0);
        };
        place(systemFolder, system);
        place(cacheFolder, cache);

        try {
            const QString folder =
                QString::fromStdString(platform::runtimeFolderIn(systemFolder.toStdString(), home.toStdString()));
            QCOMPARE(chosen, folder == systemFolder ? "system" : "cache");
            QCOMPARE(folder, chosen == "system" ? systemFolder : cacheFolder);
            const QFileInfo info(folder);
            QVERIFY(info.isDir() && !info.isSymLink());
            QCOMPARE(info.ownerId(), ::getuid());
            QCOMPARE(info.permissions() & ~(QFile::ReadUser | QFile::WriteUser | QFile::ExeUser),
                     QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        } catch (const platform::IoError& error) {
            QCOMPARE(chosen, "refused");
            QVERIFY2(QString::fromUtf8(error.what()).contains(cacheFolder), error.what());
        }
    }

    void anotherUsersSocketIsLeftAlone()
    {
        leaveSocketAt(socketPath());
        QCOMPARE(::chown(QFile::encodeName(socketPath()).constData(), Nobody, Nobody), 0);
        SingleInstance mine(key_);
        QCOMPARE(mine.claim(), SingleInstance::Start::First); // runs, unreachable, and says so
        QVERIFY(QFile::exists(socketPath()));
        QCOMPARE(QFileInfo(socketPath()).ownerId(), Nobody);
    }

    // Another user can neither put a lock or a socket where this user's instance looks for
    // them, nor take this user's place with an instance of the same installation, nor be
    // heard by this user's instance, nor hear this user's requests: also where the folder
    // has been opened to everyone, the kernel's word on who is at the other end decides.
    void anotherUserCanNeitherOccupyNorTalk()
    {
        const QByteArray lock = QFile::encodeName(lockPath());
        const QString socket = socketPath();
        const QString installation = home_.path() + "/opt/Updater/Updater";
        const QString nobodysHome = home_.path() + "/nobody";
        QVERIFY(QDir().mkpath(nobodysHome));
        QCOMPARE(::chown(QFile::encodeName(nobodysHome).constData(), Nobody, Nobody), 0);
        setMode(home_.path(), 0755); // others may pass through the home, not into the folder
        const int occupied = runInChild(
            [&] {
                if (::open(lock.constData(), O_RDONLY | O_CREAT, 0666) >= 0 || errno != EACCES)
                    throw std::runtime_error("the lock file could be made");
                if (boundSocketAt(socket) >= 0)
                    throw std::runtime_error("the socket could be bound");
                // The same installation run as another user is another instance.
                qputenv("HOME", QFile::encodeName(nobodysHome));
                if (SingleInstance::keyFor(installation) == key_)
                    throw std::runtime_error("the same key as root's");
                platform::InstanceLock theirs(SingleInstance::keyFor(installation).toStdString());
                if (!theirs.tryLock())
                    throw std::runtime_error("their own lock is not free");
            },
            asNobody());
        QCOMPARE(occupied, 0);

        SingleInstance mine(key_);
        QCOMPARE(mine.claim(), SingleInstance::Start::First);
        int served = 0;
        mine.serveRequests([&] { ++served; }, [&](const UpdateAllRequest&, const std::shared_ptr<UpdateAllReply>&) {
            ++served;
        });
        if (!runtimeInHome())
            QSKIP("the runtime folder is the machine's own: not opened to others here");

        // Opened to everyone: another user's request is hung up on, unheard.
        openRuntimeFolder();
        setMode(socket, 0666);
        const pid_t asker = startChild([&] {
            if (::setgroups(0, nullptr) != 0 || ::setgid(Nobody) != 0 || ::setuid(Nobody) != 0)
                ::_exit(3);
            const int connection = ::socket(AF_UNIX, SOCK_STREAM, 0);
            const sockaddr_un address = addressOf(socket);
            if (::connect(connection, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
                ::_exit(4);
            const char request[] = "update-all\n";
            (void)::write(connection, request, sizeof request - 1);
            // Hung up on: the end, or a reset for the request it never read; never an answer.
            char answer[64];
            ::_exit(::read(connection, answer, sizeof answer) <= 0 ? 0 : 5);
        });
        QCOMPARE(exitCodeOf(asker), 0);
        setMode(runtime_, 0700);
        QCOMPARE(served, 0);
        QCOMPARE(mine.pendingRequests(), 0);
        QCOMPARE(SingleInstance(key_).claim(), SingleInstance::Start::HandedOver); // this user is still heard
        QTRY_COMPARE(served, 1);
    }

    // A listener of another user at this user's socket name, even with the file made over to
    // this user, is not asked: the start neither hands over to it nor tells it anything.
    void anotherUsersListenerIsNotAsked()
    {
        if (!runtimeInHome())
            QSKIP("the runtime folder is the machine's own: not opened to others here");
        platform::InstanceLock held(key_.toStdString()); // an instance of this user, not listening
        QVERIFY(held.tryLock());
        openRuntimeFolder();
        const QString socket = socketPath();
        int ready[2];
        QCOMPARE(::pipe(ready), 0);
        const pid_t listener = startChild([&] {
            if (::setgroups(0, nullptr) != 0 || ::setgid(Nobody) != 0 || ::setuid(Nobody) != 0)
                ::_exit(3);
            const int listening = boundSocketAt(socket);
            if (listening < 0 || ::listen(listening, 8) != 0)
                ::_exit(4);
            (void)::write(ready[1], "r", 1);
            pollfd asked{listening, POLLIN, 0};
            if (::poll(&asked, 1, 60000) != 1)
                ::_exit(2); // no one came
            const int connection = ::accept(listening, nullptr, nullptr);
            char request[64];
            ::_exit(connection >= 0 && ::read(connection, request, sizeof request) == 0 ? 0 : 5);
        });
        ::close(ready[1]);
        char byte = 0;
        const ssize_t listening = ::read(ready[0], &byte, 1);
        ::close(ready[0]);
        QCOMPARE(listening, ssize_t{1});
        QCOMPARE(::chown(QFile::encodeName(socket).constData(), ::getuid(), ::getgid()), 0);

        QCOMPARE(SingleInstance(key_).claim(std::chrono::milliseconds(200)), SingleInstance::Start::Unanswered);
        QCOMPARE(exitCodeOf(listener), 0);
        setMode(runtime_, 0700);
    }

    // An update from the command line holds the lock while it runs and answers every request
    // busy: a window start neither takes it for a window that was shown nor gives up after
    // its patience, but waits, says so once, and becomes the instance when the run is over.
    void aWindowStartWaitsForTheCommandLinesRun()
    {
        auto lock = std::make_unique<platform::InstanceLock>(key_.toStdString());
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
        SingleInstance start(key_);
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
        SingleInstance first(key_);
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
                starts.back()->start(QStringLiteral(SINGLE_INSTANCE_PROBE), {key_});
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
