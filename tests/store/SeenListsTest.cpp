#include "store/SeenLists.h"
#include "tests/support/Fixtures.h"

#include <QTemporaryDir>
#include <QtTest>

// What a computer remembers of the signed lists it accepted: per location, only ever newer.
class SeenListsTest : public QObject {
    Q_OBJECT

    static SeenList seen(std::int64_t serial, char fill, std::int64_t keysVersion = 0)
    {
        return {serial, QByteArray(32, fill), keysVersion, keysVersion ? QByteArray(32, 'r') : QByteArray()};
    }

private slots:
    void remembersPerLocationAndOnlyNewer()
    {
        QTemporaryDir root;
        const QString folder = root.path() + '/';
        const QString share = QStringLiteral("/srv/updates with blank/"), web = QStringLiteral("https://u.example/a b/");
        QCOMPARE(seenListAt(folder, share), std::nullopt);
        rememberSeenList(folder, share, seen(5, 'a'));
        rememberSeenList(folder, web, seen(9, 'b', 3));
        // Another process accepted serial 7 meanwhile: an older acceptance does not undo it.
        rememberSeenList(folder, share, seen(7, 'c'));
        rememberSeenList(folder, share, seen(6, 'd'));
        QCOMPARE(seenListAt(folder, share), std::optional(seen(7, 'c')));
        QCOMPARE(seenListAt(folder, web), std::optional(seen(9, 'b', 3)));
        const QList<QByteArray> lines = readFile(seenListsFileName(folder)).split('\n');
        QCOMPARE(lines.size(), 4); // a heading, two locations, the final line end
        QVERIFY(lines[0].startsWith('#'));
    }

    void damagedFileIsNoFreshStart_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addRow("a field missing") << QByteArray("%2Fsrv%2F 5 " + QByteArray(64, 'a') + " 0\n");
        QTest::addRow("a serial that is no number") << QByteArray("%2Fsrv%2F x " + QByteArray(64, 'a') + " 0 -\n");
        QTest::addRow("a digest cut short") << QByteArray("%2Fsrv%2F 5 " + QByteArray(60, 'a') + " 0 -\n");
    }

    // A damaged memory must not let an older list through: it is said, not read as empty.
    void damagedFileIsNoFreshStart()
    {
        QFETCH(QByteArray, text);
        QTemporaryDir root;
        const QString folder = root.path() + '/';
        writeFile(seenListsFileName(folder), "# heading\n" + text);
        try {
            seenListAt(folder, QStringLiteral("/srv/"));
            QFAIL("read");
        } catch (const SeenListsError& error) {
            QVERIFY2(QString::fromUtf8(error.what()).contains(seenListsFileName(folder) + "\" is damaged at line 2"),
                     error.what());
        }
    }
};

QTEST_GUILESS_MAIN(SeenListsTest)
#include "SeenListsTest.moc"
