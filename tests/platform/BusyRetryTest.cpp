#include "platform/BusyRetry.h"
#include "platform/IoError.h"

#include <QtTest>

#include <cerrno>

class BusyRetryTest : public QObject {
    Q_OBJECT

private slots:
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
                    if (made++ < failures || failures < 0)
                        throw platform::IoError(error, "replace", "/share/update.conf");
                },
                std::chrono::milliseconds(budgetMs));
        } catch (const platform::IoError& failure) {
            failed = true;
            QCOMPARE(failure.systemError(), error); // the last failure, as it was
        }
        QCOMPARE(failed, thrown);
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
                                                            throw platform::IoError(platform::IoError::ShortWrite,
                                                                                    "write", "/share/update.conf", EBUSY);
                                                        },
                                                        std::chrono::milliseconds(1000)));
        QCOMPARE(made, 1);
    }
};

QTEST_GUILESS_MAIN(BusyRetryTest)
#include "BusyRetryTest.moc"
