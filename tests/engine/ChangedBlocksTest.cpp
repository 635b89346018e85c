// A changed large file over a program installed by an earlier update: only the chunks the
// installed version lacks are read from the update folder. The worker runs in a child process
// with tests/support/FaultShim.c preloaded, which traces every read at an offset, so the bytes
// counted are those the share really gave.
#include "engine/BlockListPublishing.h"
#include "engine/ManifestBuilder.h"
#include "engine/PublicationSigning.h"
#include "tests/support/EngineRecords.h"
#include "tests/support/Fixtures.h"
#include "tests/support/FolderSnapshot.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

namespace {

constexpr qsizetype MiB = qsizetype(1) << 20;
constexpr qint64 MaxChunk = qint64(chunks::MaxLength);

enum class Change {
    MiddleChanged,
    InsertedNearStart,
    TailCut,
    BlockListMissing,
    BlockListDamaged,
    ReplacedAfterExport,
    RewrittenTimeSetBack,
};

struct Run {
    bool applied = false;
    qint64 sharePread = 0; // bytes read at offsets from the published large file
    qint64 moved = -1;
    QString output;
};

struct Installation {
    QTemporaryDir root;

    QString updates() const { return root.filePath("updates") + '/'; }
    QString published() const { return root.filePath("updates/Tool"); }
    QString program() const { return root.filePath("Tool"); }

    void exportAll() const
    {
        BlockLists lists;
        const PublicationManifest manifest = buildManifest(updates(), {publishedUpdate("Tool", "2", true)}, &lists);
        saveBlockLists(lists, updates());
        savePublishedManifest(manifest, updates());
        QVERIFY(removeStaleBlockLists(manifest, updates()).empty());
    }

    Run update() const
    {
        const QString trace = root.filePath("trace");
        QFile::remove(trace);
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("LD_PRELOAD", UPDATER_FAULT_SHIM);
        environment.insert("UPDATER_FAULT_SCOPE", root.path());
        environment.insert("UPDATER_FAULT_TRACE", trace);
        environment.insert("UPDATER_TRACE_READS", "1");
        environment.insert("QT_LOGGING_RULES", "updater.worker.info=true");
        child.setProcessEnvironment(environment);
        child.start(UPDATE_WORKER_CHILD, {updates(), program() + '/', "Tool", root.filePath("app") + '/'});
        child.waitForFinished(120000);
        Run run;
        run.output = QString::fromLocal8Bit(child.readAllStandardOutput() + child.readAllStandardError());
        const QStringList lines = run.output.split('\n');
        run.applied = child.exitStatus() == QProcess::NormalExit && lines.value(0) == "applied";
        run.moved = lines.value(2).split(' ').value(0).toLongLong();
        const QByteArray large = QFile::encodeName(published() + "/large.bin");
        for (const QByteArray& line : readFile(trace).split('\n')) {
            const QList<QByteArray> fields = line.split(' ');
            if (fields.size() == 4 && fields[1] == "pread" && fields[3] == large)
                run.sharePread += fields[2].toLongLong();
        }
        return run;
    }
};

} // namespace

Q_DECLARE_METATYPE(Change)

class ChangedBlocksTest : public QObject {
    Q_OBJECT

private slots:
    void onlyMissingChunksAreRead_data()
    {
        QTest::addColumn<Change>("change");
        QTest::addColumn<qint64>("mostRead"); // from the share, of the large file
        QTest::addRow("1 MiB changed in the middle") << Change::MiddleChanged << qint64(MiB + 2 * MaxChunk);
        QTest::addRow("1 KiB inserted near the start") << Change::InsertedNearStart << qint64(1024 + 2 * MaxChunk);
        QTest::addRow("the tail cut") << Change::TailCut << MaxChunk;
        // Without a usable block list the file is copied whole, as before.
        QTest::addRow("its block list missing: copied whole") << Change::BlockListMissing << qint64(0);
        QTest::addRow("its block list damaged: copied whole") << Change::BlockListDamaged << qint64(0);
        // The manifest may no longer tell the file, and the parts read would not show it.
        QTest::addRow("the file written after the export: copied whole") << Change::ReplacedAfterExport << qint64(0);
        // Written where the parts are read, and its time set back: what is built differs
        // from the manifest, which is then out of date, and the update starts over whole.
        QTest::addRow("the file rewritten in a changed part, its time set back")
            << Change::RewrittenTimeSetBack << qint64(MiB + 2 * MaxChunk);
    }

    void onlyMissingChunksAreRead()
    {
        QFETCH(Change, change);
        QFETCH(qint64, mostRead);
        Installation installation;
        QByteArray large = noise(12 * MiB, 5);
        create(installation.published(), {{"large.bin", large}, {"small.txt", "small"}});
        QDir().mkpath(installation.program());
        installation.exportAll();
        const Run first = installation.update();
        QVERIFY2(first.applied, qPrintable(first.output));
        QCOMPARE(first.sharePread, 0); // nothing installed to build from: copied whole

        switch (change) {
        case Change::MiddleChanged:
        case Change::BlockListMissing:
        case Change::BlockListDamaged:
        case Change::ReplacedAfterExport:
        case Change::RewrittenTimeSetBack:
            large.replace(6 * MiB, MiB, noise(MiB, 8));
            break;
        case Change::InsertedNearStart:
            large.insert(100 * 1024, noise(1024, 8));
            break;
        case Change::TailCut:
            large.chop(3 * MiB);
            break;
        }
        writeFile(installation.published() + "/large.bin", large);
        installation.exportAll();
        const QString list = installation.updates() + "update.blocks/" + Sha256::of(large).toHex();
        if (change == Change::BlockListMissing)
            QVERIFY(QFile::remove(list));
        if (change == Change::BlockListDamaged)
            writeFile(list, readFile(list).replace("Updater", "Updatex"));
        if (change == Change::ReplacedAfterExport) {
            large.replace(2 * MiB, 10, "0123456789");
            writeFile(installation.published() + "/large.bin", large);
        }
        if (change == Change::RewrittenTimeSetBack) {
            large.replace(6 * MiB + 1000, 10, "0123456789");
            writeFile(installation.published() + "/large.bin", large);
            QFile file(installation.published() + "/large.bin");
            QVERIFY(file.open(QIODevice::ReadWrite));
            QVERIFY(file.setFileTime(QDateTime::currentDateTime().addSecs(-3600), QFileDevice::FileModificationTime));
        }

        const Run run = installation.update();
        QVERIFY2(run.applied, qPrintable(run.output));
        QCOMPARE(contentsOf(installation.program()), contentsOf(installation.published()));
        QVERIFY2(run.sharePread <= mostRead, qPrintable(QString::number(run.sharePread)));
        if (mostRead == 0 || change == Change::RewrittenTimeSetBack) {
            QVERIFY(run.moved >= large.size());
        } else {
            QVERIFY2(run.sharePread > 0, qPrintable(QString::number(run.moved) + ' ' + run.output));
            QCOMPARE(run.moved, run.sharePread);
        }
    }
};

QTEST_GUILESS_MAIN(ChangedBlocksTest)
#include "ChangedBlocksTest.moc"
