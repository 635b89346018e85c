// Block lists: the cuts a publisher and a client must agree on, the text form, a manifest
// that still reads as before, and a changed file built from the installed one with only the
// parts it lacks read from a counting source.
#include "engine/BlockList.h"
#include "engine/BlockListPublishing.h"
#include "engine/ChangedFileBuild.h"
#include "engine/KeyList.h"
#include "engine/ManifestBuilder.h"
#include "engine/ManifestCheck.h"
#include "engine/PublicationManifest.h"
#include "tests/support/EngineRecords.h"
#include "tests/support/Fixtures.h"
#include "tests/support/TestFiles.h"
#include "tests/support/SigningFixtures.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// The size of the test inputs, and the piece size that listOf feeds.
constexpr qsizetype MiB = qsizetype(1) << 20;
// Allowance for a change: the chunk that straddles each edge of a changed span is read whole.
constexpr qint64 MaxChunk = qint64(chunks::MaxLength);

// Feeds the lister `piece` bytes at a time, with a shorter last piece. For example 10 bytes in
// pieces of 7 go in as 7 and then 3. The cuts must not depend on the piece size.
std::vector<BlockList::Chunk> chunksOf(const QByteArray& bytes, qsizetype piece)
{
    ChunkLister lister;
    for (qsizetype at = 0; at < bytes.size(); at += piece)
        lister.add(bytes.constData() + at, std::size_t(std::min(piece, bytes.size() - at)));
    return lister.finish();
}

// Size, whole-file digest and chunks. Feeding 1 MiB at a time is arbitrary, since the cuts ignore
// piece borders.
BlockList listOf(const QByteArray& bytes)
{
    return {bytes.size(), Sha256::of(bytes), chunksOf(bytes, MiB)};
}

// Which copy onlyWhatIsMissingHereIsRead alters, the published one or the installed one, and how.
enum class Shape { MiddleChanged, InsertedNearStart, TailCut, ChangedHere, ChangedHereDuringBuild, NothingInCommon };

} // namespace

Q_DECLARE_METATYPE(Shape)

class BlockListTest : public QObject {
    Q_OBJECT

private slots:
    // Publisher and client cut alike whatever pieces the bytes come in; the cuts themselves
    // are fixed for good, since every published block list depends on them.
    void cutsFollowTheContentAlone()
    {
        // 3 MiB gives enough cuts for the average checked below to mean something.
        const QByteArray bytes = noise(3 * MiB, 7);
        const std::vector<BlockList::Chunk> whole = chunksOf(bytes, bytes.size());
        // One byte at a time, a small odd size, and a size just past 64 KiB. The search for a cut
        // must carry its state across each piece border.
        for (const qsizetype piece : {qsizetype(1), qsizetype(7), qsizetype(65536 + 3)}) {
            const std::vector<BlockList::Chunk> pieces = chunksOf(bytes, piece);
            QCOMPARE(pieces.size(), whole.size());
            for (std::size_t i = 0; i < whole.size(); ++i) {
                QCOMPARE(pieces[i].offset, whole[i].offset);
                QCOMPARE(pieces[i].sha256, whole[i].sha256);
            }
        }
        // The chunks must tile the file with no gap or overlap. None may be longer than MaxLength.
        // All but the last must be at least MinLength; the last may be short because the file ends
        // there.
        qint64 covered = 0;
        for (std::size_t i = 0; i < whole.size(); ++i) {
            QCOMPARE(whole[i].offset, covered);
            QVERIFY(whole[i].length <= MaxChunk);
            if (i + 1 < whole.size())
                QVERIFY(whole[i].length >= qint64(chunks::MinLength));
            covered += whole[i].length;
        }
        QCOMPARE(covered, bytes.size());
        // Integer division. The average must lie strictly between 49152 and 131072 bytes.
        const qint64 average = covered / qint64(whole.size());
        QVERIFY2(average > 48 * 1024 && average < 128 * 1024, qPrintable(QString::number(average)));

        // The gear table and the first cuts of a known input, as the README gives them.
        QCOMPARE(chunks::gearTable()[0], 0x6e340b9cffb37a98ull);
        QCOMPARE(chunks::gearTable()[255], 0xa8100ae6aa1940d0ull);
        // These pinned lengths change if the gear table or the cut rule changes.
        const std::vector<BlockList::Chunk> known = chunksOf(noise(MiB, 1), MiB);
        QCOMPARE(known.at(0).length, qint64(69598));
        QCOMPARE(known.at(1).length, qint64(78629));
    }

    void textForm()
    {
        // 300 KiB is 307200 bytes, the size the header line below must state.
        const QByteArray bytes = noise(300 * 1024, 2);
        const BlockList list = listOf(bytes);
        const QByteArray text = list.toText();
        // The first line carries the format and version, the second the file size and the
        // lower-case hex digest that toHex gives.
        QVERIFY(text.startsWith("Updater block list 1\nfile 307200 " + Sha256::of(bytes).toHex() + '\n'));
        const BlockList read = BlockList::parse(text);
        QCOMPARE(read.size, list.size);
        QCOMPARE(read.sha256, list.sha256);
        // Only the counts and the last offset are compared after the round trip.
        QCOMPARE(read.chunks.size(), list.chunks.size());
        QCOMPARE(read.chunks.back().offset, list.chunks.back().offset);
    }

    void damagedTextIsRefused_data()
    {
        QTest::addColumn<QByteArray>("text");
        // Declares a 10-byte file. Each row then adds "length digest" lines, so each row breaks
        // exactly one rule.
        const QByteArray head = "Updater block list 1\nfile 10 " + QByteArray(64, 'a') + '\n';
        const QByteArray digest = QByteArray(64, 'b');
        QTest::addRow("cut short") << QByteArray(head + "10 " + digest);
        // mid(21) drops the 21-byte "Updater block list 1\n" line, so only the version number
        // differs.
        QTest::addRow("another opening") << QByteArray("Updater block list 2\n" + head.mid(21) + "10 " + digest + '\n');
        QTest::addRow("chunks short of the file") << QByteArray(head + "9 " + digest + '\n');
        // 6 + 6 = 12 bytes, beyond the declared 10.
        QTest::addRow("chunks beyond the file") << QByteArray(head + "6 " + digest + "\n6 " + digest + '\n');
        QTest::addRow("an empty chunk") << QByteArray(head + "0 " + digest + "\n10 " + digest + '\n');
        QTest::addRow("a length with a leading zero") << QByteArray(head + "010 " + digest + '\n');
        // Has its own header so that the chunk length matches the file size, and only the length
        // limit is broken.
        QTest::addRow("a chunk longer than any cut")
            << QByteArray("Updater block list 1\nfile 300000 " + QByteArray(64, 'a') + "\n300000 " + digest + '\n');
        QTest::addRow("an upper-case digest") << QByteArray(head + "10 " + QByteArray(64, 'B') + '\n');
        QTest::addRow("a blank too many") << QByteArray(head + "10  " + digest + '\n');
    }

    void damagedTextIsRefused()
    {
        QFETCH(QByteArray, text);
        // Each row must throw BlockListError. Accepting the text, or throwing another type, fails
        // the row.
        QVERIFY_THROWS_EXCEPTION(BlockListError, BlockList::parse(text));
    }

    // A client that knows nothing of block lists reads the new manifest with its strict
    // parser, and sees the program's files as before; a signer's check ignores the lists.
    void aManifestWithBlockListsReadsAsBefore()
    {
        QTemporaryDir root;
        const QString folder = root.path() + '/';
        const QByteArray large = noise(5 * MiB, 4);
        // Only the 5 MiB file gets a list; the check below expects exactly one.
        create(folder + "Tool", {{"tool.exe", "small"}, {"data.bin", large}});
        const std::vector<UpdateRecord> updates{publishedUpdate("Tool", "2", true)};
        BlockLists lists;
        const PublicationManifest manifest = buildManifest(folder, updates, &lists);
        QCOMPARE(lists.size(), std::size_t(1));

        const PublicationManifest read = PublicationManifest::parse(manifest.toText());
        QCOMPARE(read.filesOf("Tool")->size(), std::size_t(2));
        CopiedFiles copied(read.filesOf("Tool")->begin(), read.filesOf("Tool")->end());
        // Copied files taken straight from the manifest's entries show no difference, so the list
        // entry does not count as a file of Tool.
        QVERIFY(!differenceFromManifest(read, "Tool", copied, true));
        const PublishedFile& data = read.filesOf("Tool")->at("data.bin");
        // The manifest entry for the list file must hold the saved text's size and digest.
        // readBlockList uses it to tell a usable text from one changed by a single byte.
        const std::optional<PublishedFile> entry = blockListEntry(read, data);
        QVERIFY(entry);
        const QByteArray text = lists.at(data.sha256);
        QCOMPARE(*entry, (PublishedFile{text.size(), Sha256::of(text)}));
        QCOMPARE(readBlockList(text, *entry, data).state, BlockListReading::State::Usable);
        QCOMPARE(readBlockList(text + "x", *entry, data).state, BlockListReading::State::Altered);
        // Compared with a manifest built without lists, no change shows.
        QVERIFY(!firstChange(read, buildManifest(folder, updates)));

        saveBlockLists(lists, folder);
        QCOMPARE(readFile(folder + blockListPath(data)), text);
        // A list named for a digest that no published file has. After the removal, only the list
        // for data.bin's digest remains.
        writeFile(folder + "update.blocks/" + QByteArray(64, 'c'), "stale");
        QVERIFY(removeStaleBlockLists(read, folder).empty());
        QCOMPARE(QDir(folder + "update.blocks").entryList(QDir::Files), QStringList{QString::fromLatin1(data.sha256.toHex())});

        // A key list that limits a key to some programs: clients would find a program no
        // key may sign, so no block list is published.
        KeyList keys;
        // The only listed key is limited to Tool, so the list program can be signed by no key.
        // buildManifest then leaves out that entry and fills no lists.
        keys.keys.push_back({otherTestSigningKey().publicKey, std::numeric_limits<qint32>::max(), {"Tool"}});
        keys.signWith(testSigningKey());
        writeFile(folder + "update.keys", keys.toBytes());
        BlockLists none;
        QVERIFY(!buildManifest(folder, updates, &none).filesOf(blockListsName()));
        QVERIFY(none.empty());
    }

    void onlyWhatIsMissingHereIsRead_data()
    {
        QTest::addColumn<Shape>("shape");
        // Bytes of the published file that readSource may hand over.
        QTest::addColumn<qint64>("mostRead"); // from the source
        QTest::addColumn<int>("mostReads");   // parts asked for
        // The changed span plus one straddling chunk at each edge: 1 MiB + 2 × MaxChunk.
        QTest::addRow("1 MiB changed in the middle") << Shape::MiddleChanged << qint64(MiB + 2 * MaxChunk) << 1;
        QTest::addRow("1 KiB inserted near the start") << Shape::InsertedNearStart << qint64(1024 + 2 * MaxChunk) << 1;
        // After a cut at the end, only the last chunk, whose end moved, needs reading.
        QTest::addRow("the tail cut") << Shape::TailCut << MaxChunk << 1;
        // The installed file is not trusted: only chunks whose digests match are taken.
        QTest::addRow("1 MiB changed here since the last update") << Shape::ChangedHere << qint64(MiB + 2 * MaxChunk)
                                                                  << 1;
        // The 1 MiB published change and the 2 MiB local damage each add two edge chunks, and the
        // damage found takes a second request.
        QTest::addRow("the installed file changed while the new one is built")
            << Shape::ChangedHereDuringBuild << qint64(3 * MiB + 4 * MaxChunk) << 2;
        // Taken for another file from its first chunks on: it is better copied whole.
        QTest::addRow("nothing in common: left to a whole copy") << Shape::NothingInCommon << qint64(0) << 0;
    }

    void onlyWhatIsMissingHereIsRead()
    {
        QFETCH(Shape, shape);
        QFETCH(qint64, mostRead);
        QFETCH(int, mostReads);
        // Both copies start from the same 12 MiB, and the switch alters one of them.
        const QByteArray old = noise(12 * MiB, 3);
        QByteArray published = old;
        QByteArray installed = old;
        switch (shape) {
        case Shape::MiddleChanged:
            published.replace(6 * MiB, MiB, noise(MiB, 9));
            break;
        case Shape::InsertedNearStart:
            published.insert(100 * 1024, noise(1024, 9));
            break;
        case Shape::TailCut:
            published.chop(3 * MiB);
            break;
        case Shape::ChangedHere:
            installed.replace(6 * MiB, MiB, noise(MiB, 9));
            break;
        case Shape::ChangedHereDuringBuild:
            published.replace(6 * MiB, MiB, noise(MiB, 9));
            break;
        case Shape::NothingInCommon:
            installed = noise(12 * MiB, 10);
            break;
        }
        QTemporaryDir root;
        const QString installedPath = root.filePath("installed.bin");
        writeFile(installedPath, installed);

        QByteArray written;
        qint64 read = 0;
        int reads = 0;
        ChangedFileCalls calls;
        // Collects every byte the build writes, to compare with the published bytes.
        calls.write = [&](const char* data, std::size_t length) { written.append(data, qsizetype(length)); };
        // Counts requests and bytes. It hands the asked span to the sink in 100000-byte parts; for
        // example 250000 bytes arrive as 100000, 100000 and 50000.
        calls.readSource = [&](std::int64_t offset, std::int64_t length, const PartSink& sink) {
            // The first read of the source meets a file changed here in its last 2 MiB.
            if (shape == Shape::ChangedHereDuringBuild && reads == 0) {
                QFile file(installedPath);
                QVERIFY(file.open(QIODevice::ReadWrite));
                QVERIFY(file.seek(10 * MiB));
                file.write(noise(2 * MiB, 11));
            }
            ++reads;
            read += length;
            for (std::int64_t at = offset; at < offset + length; at += 100000)
                sink(published.constData() + at, std::size_t(std::min<std::int64_t>(100000, offset + length - at)));
        };
        const std::optional<ChangedFile> built =
            buildChangedFile(listOf(published), QFile::encodeName(installedPath).toStdString(), calls);
        QVERIFY(built);
        // Only the unrelated case is refused. When it is, nothing may have been read or written.
        QCOMPARE(built->unrelated, shape == Shape::NothingInCommon);
        if (built->unrelated) {
            QCOMPARE(read, 0);
            QVERIFY(written.isEmpty());
            return;
        }
        QVERIFY(written == published);
        QCOMPARE(built->written, (PublishedFile{published.size(), Sha256::of(published)}));
        // Every byte written came either from the source or from the installed file, and the
        // source count matches what readSource saw.
        QCOMPARE(built->fromSource, read);
        QCOMPARE(built->fromSource + built->fromLocal, published.size());
        QVERIFY2(read <= mostRead, qPrintable(QString::number(read)));
        QVERIFY2(reads <= mostReads, qPrintable(QString::number(reads)));
    }
};

QTEST_GUILESS_MAIN(BlockListTest)
#include "BlockListTest.moc"
