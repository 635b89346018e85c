/*
 * Checks that `retryWhileBusy` calls an action again only while it fails with `EBUSY`, and only
 * within its time budget. When it gives up, the action's last `IoError` is rethrown unchanged. On
 * Linux the file also checks that a `ReplacingFile` commit waits for a busy target. The test makes
 * a target busy by bind-mounting another file over it inside a private mount namespace, and a
 * helper thread later detaches that mount. Each data row gives the failures to inject, the budget,
 * and the expected number of calls and outcome.
 */
#include "platform/BusyRetry.h"
#include "platform/FileAccess.h"
#include "platform/IoError.h"

#include <QtTest>

#include <cerrno>
#include <thread>

#ifdef Q_OS_LINUX
#include <sched.h>
#include <sys/mount.h>
#endif

namespace {

// A file that cannot be opened reads as an empty array, so a missing target compares as empty
// content rather than failing here.
QByteArray contentOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class BusyRetryTest : public QObject {
    Q_OBJECT

private slots:
    // `failures` counts how many calls throw before one returns. In "busy twice, then done", calls
    // with `made` at 0 and 1 throw and the third returns, so `calls` is 3. "no time to wait" shows
    // that a zero budget allows no second call, even for `EBUSY`.
    void onlyABusyFileIsTriedAgain_data()
    {
        QTest::addColumn<int>("error");
        QTest::addColumn<int>("failures");  // before the action succeeds; -1: never
        QTest::addColumn<int>("budgetMs");
        QTest::addColumn<int>("calls");     // -1: more than one
        QTest::addColumn<bool>("thrown");
        QTest::addRow("busy twice, then done") << EBUSY << 2 << 3000 << 3 << false;
        QTest::addRow("busy for good") << EBUSY << -1 << 200 << -1 << true;
        QTest::addRow("a full disk at once") << ENOSPC << 1 << 3000 << 1 << true;
        QTest::addRow("no permission at once") << EACCES << 1 << 3000 << 1 << true;
        QTest::addRow("no time to wait") << EBUSY << 1 << 0 << 1 << true;
    }
    void onlyABusyFileIsTriedAgain()
    {
        QFETCH(int, error);
        QFETCH(int, failures);
        QFETCH(int, budgetMs);
        QFETCH(int, calls);
        QFETCH(bool, thrown);
        int made = 0;
        bool failed = false;
        try {
            platform::retryWhileBusy(
                [&] {
                    // The post-increment runs first on every call, so `made` counts all calls,
                    // including those where `failures` is negative and the action throws every
                    // time.
                    if (made++ < failures || failures < 0)
                        throw platform::IoError(error, "replace", "/share/update.conf");
                },
                std::chrono::milliseconds(budgetMs));
        } catch (const platform::IoError& failure) {
            failed = true;
            // The error that is caught must carry the injected errno, so the helper rethrows
            // rather than wrapping it.
            QCOMPARE(failure.systemError(), error); // the last failure, as it was
        }
        QCOMPARE(failed, thrown);
        // With a 200 ms budget the number of retries depends on timing, so the "busy for good" row
        // only asserts that at least one retry happened.
        if (calls > 0)
            QCOMPARE(made, calls);
        else
            QVERIFY(made > 1);
    }

    // Our own conditions are no "busy", whatever system error came with them.
    void aShortWriteIsNotTriedAgain()
    {
        int made = 0;
        QVERIFY_THROWS_EXCEPTION(platform::IoError, platform::retryWhileBusy(
                                                        [&] {
                                                            ++made;
                                                            // The kind is the error's own `ShortWrite` and
                                                            // `EBUSY` is only attached as its system error, so a
                                                            // single call is expected.
                                                            throw platform::IoError(platform::IoError::ShortWrite,
                                                                                    "write", "/share/update.conf", EBUSY);
                                                        },
                                                        std::chrono::milliseconds(1000)));
        QCOMPARE(made, 1);
    }

#ifdef Q_OS_LINUX
    // A file bound over the target makes its rename fail busy, as a share does while a
    // client holds the file open: a replace waits for the moment it is free, and one that
    // never comes leaves the old file and nothing beside it.
    void aReplaceWaitsForABusyTarget_data()
    {
        QTest::addColumn<int>("freedAfterMs"); // -1: never
        QTest::addRow("freed after a moment") << 200;
        QTest::addRow("busy for good") << -1;
    }
    void aReplaceWaitsForABusyTarget()
    {
        QFETCH(int, freedAfterMs);
        // A new mount namespace whose mounts are all made private keeps the bind mount below out
        // of the host's view. Both calls need root, so without it the test is skipped.
        if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            QSKIP("a private mount namespace needs root");
        QTemporaryDir folder;
        const QString target = folder.filePath("update.conf");
        const QString holder = folder.filePath("held");
        // The target and the file later mounted over it both start with "old", so the final
        // content shows which file the rename left in place.
        for (const QString& path : {target, holder}) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly) && file.write("old") == 3);
        }
        // After this bind mount the target is a mount point, and renaming a file over it fails
        // with `EBUSY` until the mount is detached.
        QVERIFY(::mount(QFile::encodeName(holder).constData(), QFile::encodeName(target).constData(), nullptr, MS_BIND,
                        nullptr) == 0);
        // When a delay is given, the thread frees the target during the replace by lazily
        // detaching the mount. With -1 it returns at once and the target stays busy.
        std::thread freeing([&] {
            if (freedAfterMs < 0)
                return;
            std::this_thread::sleep_for(std::chrono::milliseconds(freedAfterMs));
            ::umount2(QFile::encodeName(target).constData(), MNT_DETACH);
        });
        bool replaced = true;
        try {
            platform::ReplacingFile file(QFile::encodeName(target).toStdString());
            file.write("new", 3);
            file.commit();
        } catch (const platform::IoError& error) {
            replaced = false;
            QCOMPARE(error.systemError(), EBUSY);
        }
        // The thread is joined before the checks. In the "never" case the mount is detached only
        // afterwards, so the temporary folder can still be read and removed.
        freeing.join();
        if (freedAfterMs < 0)
            ::umount2(QFile::encodeName(target).constData(), MNT_DETACH);
        QCOMPARE(replaced, freedAfterMs >= 0);
        QCOMPARE(contentOf(target), replaced ? QByteArray("new") : QByteArray("old"));
        // Hidden files are counted too, so any temporary file the replace left beside the target
        // would raise the count above the two files created here.
        QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden).size(), 2); // nothing left beside
    }
#endif
};

QTEST_GUILESS_MAIN(BusyRetryTest)
#include "BusyRetryTest.moc"
