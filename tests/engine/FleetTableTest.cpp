#include "engine/FleetTable.h"
#include "tests/support/Fixtures.h"

#include <cstring>

#include <QTemporaryDir>
#include <QtTest>

namespace {

UpdateRecord published(const QByteArray& name, const QByteArray& version)
{
    UpdateRecord record{};
    const QByteArray bytes = recordBytes(1, name, "", version);
    std::memcpy(&record, bytes.constData(), sizeof record);
    return record;
}

StatusReading reading(const QString& installed)
{
    return {MachineStatus{"pc", "ann", "0.1.0", {}, {{"Tool", installed, ProgramResult::None, {}, {}}}}, 0, {}};
}

} // namespace

class FleetTableTest : public QObject {
    Q_OBJECT

private slots:
    // Up to date means at least the highest integer version published under the exact name.
    void judgesEachProgram_data()
    {
        QTest::addColumn<QString>("installed");
        QTest::addColumn<QString>("publishedShown");
        QTest::addColumn<bool>("upToDate");
        QTest::addRow("behind") << "3" << "10" << false;
        QTest::addRow("at it, as integers and not as text") << "10" << "10" << true;
        QTest::addRow("ahead") << "11" << "10" << true;
        QTest::addRow("blanks around the version") << " 10 " << "10" << true;
        QTest::addRow("no integer installed") << "beta" << "10" << false;
    }
    void judgesEachProgram()
    {
        QFETCH(QString, installed);
        QFETCH(QString, publishedShown);
        QFETCH(bool, upToDate);
        // The highest of two records counts; one that is no integer and one of another name
        // offer nothing.
        FleetReader reader({published("Tool", "9"), published("Tool", "10"), published("Tool", "x"),
                            published("tool", "99")});
        reader.add("pc-ann.status", reading(installed));
        const Fleet fleet = reader.take();
        QCOMPARE(fleet.rows.size(), std::size_t(1));
        QCOMPARE(fleet.rows[0].publishedVersion, publishedShown);
        QCOMPARE(fleet.rows[0].upToDate, upToDate);
        QCOMPARE(fleet.everyMachineUpToDate(), upToDate);
    }

    void aProgramNotPublishedIsUpToDate()
    {
        FleetReader reader({published("Other", "5")});
        reader.add("pc-ann.status", reading("1"));
        const Fleet fleet = reader.take();
        QCOMPARE(fleet.rows.at(0).publishedVersion, "");
        QVERIFY(fleet.everyMachineUpToDate());
    }

    void manySkippedFilesAreCountedNotListed()
    {
        FleetReader reader({});
        for (int i = 0; i < 1000; ++i)
            reader.skip(QString("f%1.status").arg(i), "it is not a status file");
        const Fleet fleet = reader.take();
        QCOMPARE(fleet.skippedFiles.size(), 21);
        QCOMPARE(fleet.skippedFiles.last(), "980 more");
    }

    // The dialog that waited for the fleet is gone: the reading ends at the next file.
    void theReadingStopsWhenTold()
    {
        QTemporaryDir reports;
        for (int i = 0; i < 50; ++i)
            writeFile(reports.filePath(QString("pc%1-ann.status").arg(i)),
                      "updater-status=1\nmachine=pc" + QByteArray::number(i) + "\nuser=ann\n");
        int told = 0;
        const Fleet fleet = readFleet(reports.path(), {}, [&](const FleetReader& reader) {
            ++told;
            return reader.rows().size() < 10;
        });
        QCOMPARE(told, 10);
        QCOMPARE(fleet.machines, 10);
    }

    void readsTheServersIndex_data()
    {
        QTest::addColumn<QByteArray>("index");
        QTest::addColumn<bool>("isIndex");
        QTest::addColumn<QStringList>("names");
        QTest::addRow("nginx's") << QByteArray(R"([{ "name":"pc-ann.status", "type":"file", "mtime":"Sun, 13 Dec 2026 16:00:00 GMT", "size":120 },
{ "name":"old", "type":"directory", "mtime":"Sun, 13 Dec 2026 16:00:00 GMT" },
{ "name":"notes.txt", "type":"file", "mtime":"Sun, 13 Dec 2026 16:00:00 GMT", "size":3 }])")
                                 << true << QStringList{"pc-ann.status"};
        QTest::addRow("empty folder") << QByteArray("[]") << true << QStringList{};
        QTest::addRow("a folder named like a status") << QByteArray(R"([{"name":"x.status","type":"directory"}])")
                                                      << true << QStringList{};
        QTest::addRow("a name leading elsewhere") << QByteArray(R"([{"name":"../../x.status","type":"file"}])") << true
                                                  << QStringList{};
        QTest::addRow("an HTML page") << QByteArray("<html><body>Index of /reports/</body></html>") << false
                                      << QStringList{};
        QTest::addRow("an object, not a list") << QByteArray(R"({"name":"x.status"})") << false << QStringList{};
        QTest::addRow("entries that are no objects") << QByteArray(R"([1, "x.status", null])") << true << QStringList{};
    }
    void readsTheServersIndex()
    {
        QFETCH(QByteArray, index);
        QFETCH(bool, isIndex);
        QFETCH(QStringList, names);
        const std::optional<QStringList> found = statusFilesInIndex(index);
        QCOMPARE(found.has_value(), isIndex);
        if (found)
            QCOMPARE(*found, names);
    }
};

QTEST_GUILESS_MAIN(FleetTableTest)
#include "FleetTableTest.moc"
