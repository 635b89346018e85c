/*
 * Tests how findUpdates pairs installed programs with the records it reads from update.conf in a
 * temporary folder, and how showFoundUpdates fills the found list. records turns "Name:Version"
 * recipes into raw record bytes. programs turns the same bytes into ProgramRecord values, and
 * check writes the update file, runs findUpdates with both preconditions met and returns the list
 * with the result. The tests compare PlainFoundList's texts, names, check marks and fill count,
 * and init gives every test function a fresh folder.
 */
#include "engine/IntegerConversion.h"
#include "engine/UpdateCheck.h"
#include "store/RecordStores.h"
#include "store/RecordText.h"
#include "tests/support/Fixtures.h"
#include "tests/support/PlainFoundList.h"

#include <QTemporaryDir>
#include <QtTest>

namespace {

using EntryList = PlainFoundList;

// "Tool:3" → a record named Tool with version 3.
QByteArray records(const QStringList& recipes, int firstId = 1)
{
    QByteArray bytes;
    int id = firstId;
    for (const QString& recipe : recipes) {
        const QStringList parts = recipe.split(u':');
        // Each recipe is split at its colon, so names may hold blanks. The records get consecutive
        // ids from firstId and one shared path, and are concatenated into a single byte array.
        bytes += recordBytes(id++, parts[0].toLatin1(), "/opt/x/", parts[1].toLatin1(), 0, '\x7f');
    }
    return bytes;
}

} // namespace

class UpdateCheckTest : public QObject {
    Q_OBJECT

private slots:
    // QTest calls init before each test function, so every test writes update.conf into a fresh
    // folder; the reset removes the previous one.
    void init()
    {
        dir.reset(new QTemporaryDir);
        folder = dir->path() + u'/';
    }

    void pairsByExactName_data()
    {
        QTest::addColumn<QStringList>("programs");
        QTest::addColumn<QStringList>("updates");
        QTest::addColumn<QStringList>("entries");
        // An entry reads "id - name | version", with the update record's id: Tool is the second
        // record here, so 2.
        QTest::addRow("newer version") << QStringList{"Tool:3"} << QStringList{"Other:1", "Tool:5"}
                                       << QStringList{"2 - Tool | 5"};
        QTest::addRow("equal version") << QStringList{"Tool:3"} << QStringList{"Tool:3"} << QStringList{};
        QTest::addRow("older version") << QStringList{"Tool:4"} << QStringList{"Tool:3"} << QStringList{};
        // Names are matched with their letter case.
        QTest::addRow("letter case differs") << QStringList{"Tool:3"} << QStringList{"tool:5"} << QStringList{};
        // Versions compare as integers, so 10 beats 9, which text order would not.
        QTest::addRow("integer, not text, comparison") << QStringList{"Tool:9"} << QStringList{"Tool:10"}
                                                       << QStringList{"1 - Tool | 10"};
        QTest::addRow("01 equals 1") << QStringList{"Tool:01"} << QStringList{"Tool:1"} << QStringList{};
        // Each program of the matching name gives its own entry.
        QTest::addRow("two programs of one name") << QStringList{"Tool:1", "Tool:2"} << QStringList{"Tool:3"}
                                                  << QStringList{"1 - Tool | 3", "1 - Tool | 3"};
        // The updates A:2, B:1 and B:2 get ids 1 to 3. A:2 beats A:1 and B:1 beats only B:0, while
        // B:2 beats both B:1 and B:0. That gives four entries, in update order and then program
        // order.
        QTest::addRow("update order, then program order")
            << QStringList{"B:1", "A:1", "B:0"} << QStringList{"A:2", "B:1", "B:2"}
            << QStringList{"1 - A | 2", "2 - B | 1", "3 - B | 2", "3 - B | 2"};
        // Else matches no program, so its bad version is never converted.
        QTest::addRow("bad version of an unmatched name") << QStringList{"Tool:1"} << QStringList{"Else:5x", "Tool:2"}
                                                          << QStringList{"2 - Tool | 2"};
        QTest::addRow("name with blanks") << QStringList{"My Tool:1"} << QStringList{"My Tool:7"}
                                          << QStringList{"1 - My Tool | 7"};
    }
    void pairsByExactName()
    {
        QFETCH(QStringList, programs);
        QFETCH(QStringList, updates);
        QFETCH(QStringList, entries);
        const auto [found, result] = check(programs, updates);
        QCOMPARE(found.texts, entries);
        // In every row, findUpdates reports true just when it found entries.
        QCOMPARE(result, !entries.isEmpty());
        // New entries are added without a check mark.
        QVERIFY(!found.checked.contains(true));
    }

    void negativeIdAndKeptName()
    {
        // A record with id -4 and an empty path. check is then given no recipes, so this file
        // stays as written.
        writeFile(folder + "update.conf", recordBytes(-4, "My Tool", "", "5"));
        const auto [found, result] = check({"My Tool:1"}, std::nullopt);
        QVERIFY(result);
        QCOMPARE(found.texts, QStringList{"-4 - My Tool | 5"});
        QCOMPARE(found.names, QByteArrayList{"My Tool"});
    }

    void badVersionKeepsEarlierEntries()
    {
        writeFile(folder + "update.conf", records({"Tool:2", "Tool:5x", "Tool:3"}));
        EntryList found;
        found.add("old", "old", true);
        std::vector<UpdateRecord> updates;
        try {
            // Tool:2 is found, then 5x fails to convert and throws. The old entry is gone, the
            // first entry stays, and Tool:3 is never reached.
            findUpdates(true, true, programs({"Tool:1"}), updates, folder, found);
            QFAIL("no conversion error");
        } catch (const ConversionError& error) {
            QCOMPARE(QString::fromUtf8(error.what()), QStringLiteral("''5x'' is not a valid integer value"));
        }
        QCOMPARE(found.texts, QStringList{"1 - Tool | 2"});
    }

    // The list is filled anew only when the entries differ: equal ones keep the check marks
    // the user gave them, and the list's followers hear nothing.
    void anEqualFoundSetLeavesTheListAlone_data()
    {
        QTest::addColumn<QStringList>("shown");
        QTest::addColumn<QStringList>("found");
        QTest::addColumn<bool>("filled");
        QTest::addRow("the same entries") << QStringList{"1 - A | 2", "2 - B | 3"} << QStringList{"1 - A | 2", "2 - B | 3"}
                                          << false;
        QTest::addRow("nothing shown, nothing found") << QStringList{} << QStringList{} << false;
        QTest::addRow("one entry more") << QStringList{"1 - A | 2"} << QStringList{"1 - A | 2", "2 - B | 3"} << true;
        QTest::addRow("another order") << QStringList{"1 - A | 2", "2 - B | 3"} << QStringList{"2 - B | 3", "1 - A | 2"}
                                       << true;
        QTest::addRow("a newer version") << QStringList{"1 - A | 2"} << QStringList{"1 - A | 3"} << true;
        QTest::addRow("every entry gone") << QStringList{"1 - A | 2"} << QStringList{} << true;
    }
    void anEqualFoundSetLeavesTheListAlone()
    {
        QFETCH(QStringList, shown);
        QFETCH(QStringList, found);
        QFETCH(bool, filled);
        // Takes the third blank-separated word, so "1 - A | 2" gives A.
        const auto nameOf = [](const QString& text) { return text.section(u' ', 2, 2).toLatin1(); };
        EntryList list;
        for (const QString& text : shown)
            list.add(text, nameOf(text), true);
        FoundUpdates entries;
        for (const QString& text : found)
            entries.push_back({text, nameOf(text)});
        showFoundUpdates(entries, list);
        // fills counts how often the list was filled anew.
        QCOMPARE(list.fills, filled ? 1 : 0);
        QCOMPARE(list.texts, found);
        // Check marks survive only when the list was left alone and holds entries.
        QCOMPARE(list.checked.contains(true), !filled && !found.isEmpty());
    }

    // Same texts, other names: a name with a blank does not come back whole from the text,
    // so the name kept with the entry counts too.
    void aNameThatDiffersFillsTheListAnew()
    {
        EntryList list;
        list.add("1 - My | 2", "My", true);
        // The kept name has a trailing blank that the text cannot show.
        showFoundUpdates({{"1 - My | 2", "My "}}, list);
        QCOMPARE(list.fills, 1);
        QCOMPARE(list.names, QByteArrayList{"My "});
    }

    void failedPreconditionKeepsList_data()
    {
        QTest::addColumn<bool>("programsLoaded");
        QTest::addColumn<bool>("updateFolderOk");
        QTest::addColumn<QByteArray>("updateFile"); // "-" for no file
        QTest::addRow("no programs at start") << false << true << records({"Tool:9"});
        QTest::addRow("no update folder at start") << true << false << records({"Tool:9"});
        QTest::addRow("no update list") << true << true << QByteArray("-");
        QTest::addRow("update list without a whole record") << true << true << QByteArray(527, 'x');
    }
    void failedPreconditionKeepsList()
    {
        QFETCH(bool, programsLoaded);
        QFETCH(bool, updateFolderOk);
        QFETCH(QByteArray, updateFile);
        // "-" leaves no update.conf at all.
        if (updateFile != "-")
            writeFile(folder + "update.conf", updateFile);
        EntryList found;
        found.add("7 - Tool | 12", "Tool", true);
        std::vector<UpdateRecord> updates(1, zeroRecord<UpdateRecord>());
        // Each failed precondition returns false and leaves the earlier checked entry as it was.
        QVERIFY(!findUpdates(programsLoaded, updateFolderOk, programs({"Tool:1"}), updates, folder, found));
        QCOMPARE(found.texts, QStringList{"7 - Tool | 12"});
        QCOMPARE(found.checked, QList<bool>{true});
    }

    void emptyResultClearsList()
    {
        EntryList found;
        found.add("7 - Tool | 12", "Tool", true);
        writeFile(folder + "update.conf", records({"Tool:1"}));
        std::vector<UpdateRecord> updates;
        // With no newer version the result is false and the list is cleared, yet updates still
        // holds the one record read.
        QVERIFY(!findUpdates(true, true, programs({"Tool:1"}), updates, folder, found));
        QCOMPARE(found.count(), 0);
        QCOMPARE(updates.size(), std::size_t{1});
    }

private:
    std::vector<ProgramRecord> programs(const QStringList& recipes)
    {
        const QByteArray bytes = records(recipes);
        std::vector<ProgramRecord> list(static_cast<std::size_t>(recipes.size()));
        // The bytes from records are copied straight into the records' storage, one record per
        // recipe.
        std::memcpy(list.data(), bytes.constData(), static_cast<std::size_t>(bytes.size()));
        return list;
    }

    std::pair<EntryList, bool> check(const QStringList& programRecipes, const std::optional<QStringList>& updateRecipes)
    {
        if (updateRecipes)
            writeFile(folder + "update.conf", records(*updateRecipes));
        EntryList found;
        std::vector<UpdateRecord> updates;
        // Both preconditions pass, so only the two record lists decide the result.
        const bool result = findUpdates(true, true, programs(programRecipes), updates, folder, found);
        return {found, result};
    }

    std::unique_ptr<QTemporaryDir> dir;
    QString folder;
};

QTEST_GUILESS_MAIN(UpdateCheckTest)
#include "UpdateCheckTest.moc"
