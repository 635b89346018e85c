// A whole-folder update over a program installed by an earlier one: only the files that
// change are read from the update folder and swapped in. The worker runs in a child process
// with tests/support/FaultShim.c preloaded, which traces every file it opens for reading,
// on the share (copied) and in the program's folder (hashed).
#include "engine/PublicationManifest.h"
#include "store/InstalledFiles.h"
#include "store/RecordText.h"
#include "tests/support/Fixtures.h"
#include "tests/support/FolderSnapshot.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// The number of published files, f00.dat to f40.dat; index FileCount names the extra file of the
// added-file row.
constexpr int FileCount = 41;

// Two digits, zero-padded: 7 gives f07.dat and 41 gives f41.dat. Every name starts with f and ends
// in .dat, which update() uses to keep only these files.
QString nameOf(int index) { return QStringLiteral("f%1.dat").arg(index, 2, 10, QLatin1Char('0')); }

// Each value is one change made between the settled update and the update the row checks.
enum class Change {
    PublishedFileChanged,
    PublishedFileChangedKeepingLength,
    InstalledFileChangedLocally,
    InstalledFileTouched,
    RecordMissing,
    RecordDamaged,
    NoManifest,
    FileAddedWithoutExport,
    FileReplacedAfterExport,
};

// What one worker run did: whether it applied, which numbered files it read on the share and in
// the program's folder, and two byte counts from its output.
struct Run {
    bool applied = false;
    QSet<QString> copied; // read from the update subfolder
    QSet<QString> hashed; // read in the program's folder
    // Parsed from the output's third line, moved first and then total.
    qint64 moved = -1, total = -1;
    QString output;
};

// A temporary root holding the share's update folder, the program folder and the settings folder;
// all of it is removed with the object.
struct Installation {
    QTemporaryDir root;

    QString published() const { return root.filePath("updates/Tool"); }
    QString program() const { return root.filePath("Tool"); }
    QString settings() const { return root.filePath("app") + '/'; }
    // Zeroed, then given the name and the folder path with a trailing slash; installedFilesName
    // and loadInstalledFiles locate the record file from it.
    ProgramRecord record() const
    {
        ProgramRecord tool = zeroRecord<ProgramRecord>();
        storeText(tool.name, QStringLiteral("Tool"));
        storeText(tool.path, program() + '/');
        return tool;
    }

    // Publishes the files, makes the empty program and settings folders, and dates the published
    // files an hour back. Only after that does it export, so the manifest describes the files as
    // they stand.
    Installation()
    {
        Files files;
        for (int i = 0; i < FileCount; ++i)
            files[nameOf(i)] = pattern(1000 + i, i + 1);
        create(published(), files);
        QDir().mkpath(program());
        QDir().mkpath(settings());
        setTimeBack(published());
        exportManifest();
    }

    // What an export writes beside the list: every published file with its size and digest.
    void exportManifest() const
    {
        PublicationManifest manifest;
        PublicationManifest::Files& files = manifest.addProgram("Tool");
        for (const QString& name : QDir(published()).entryList(QDir::Files)) {
            const QByteArray bytes = readFile(published() + '/' + name);
            PublicationManifest::addFile(files, name.toUtf8(),
                                         {bytes.size(), QCryptographicHash::hash(bytes, QCryptographicHash::Sha256)});
        }
        writeFile(root.filePath("updates/") + publishedManifestName(), manifest.toText());
    }

    // As files installed or published a while ago.
    static void setTimeBack(const QString& folder)
    {
        for (const QString& name : QDir(folder).entryList(QDir::Files)) {
            QFile file(folder + '/' + name);
            // setFileTime acts on an open file, so each file is opened read-write first; a failed
            // QVERIFY here returns from this helper only.
            QVERIFY(file.open(QIODevice::ReadWrite));
            QVERIFY(file.setFileTime(QDateTime::currentDateTime().addSecs(-3600), QFileDevice::FileModificationTime));
        }
    }

    Run update() const
    {
        const QString trace = root.filePath("trace");
        // The old trace is removed first, so only this run's reads are counted.
        QFile::remove(trace);
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // The shim is preloaded into the child, and its scope, trace file and read-tracing flag
        // are passed through the environment.
        environment.insert("LD_PRELOAD", UPDATER_FAULT_SHIM);
        environment.insert("UPDATER_FAULT_SCOPE", root.path());
        environment.insert("UPDATER_FAULT_TRACE", trace);
        environment.insert("UPDATER_TRACE_READS", "1");
        child.setProcessEnvironment(environment);
        // The arguments are the update folder and the program folder, each with a trailing slash,
        // then the program's name and the settings folder.
        child.start(UPDATE_WORKER_CHILD, {root.filePath("updates") + '/', program() + '/', "Tool", settings()});
        child.waitForFinished(60000);
        Run run;
        run.output = QString::fromLocal8Bit(child.readAllStandardOutput() + child.readAllStandardError());
        const QStringList lines = run.output.split('\n');
        // Applied only on a normal exit whose first output line is exactly "applied". Standard
        // output and error are read together, so the text shown on a failure holds both.
        run.applied = child.exitStatus() == QProcess::NormalExit && lines.value(0) == "applied";
        const QStringList figures = lines.value(2).split(' ');
        run.moved = figures.value(0).toLongLong();
        run.total = figures.value(1).toLongLong();
        for (const QByteArray& line : readFile(trace).split('\n')) {
            // Only lines starting with "0 read " count as reads; mid(7) drops those seven
            // characters and leaves the path.
            if (!line.startsWith("0 read "))
                continue;
            const QFileInfo read(QString::fromUtf8(line.mid(7)));
            // The update's own files (the folder itself, journals, staged files) are read too.
            if (!read.fileName().startsWith('f') || !read.fileName().endsWith(".dat"))
                continue;
            // Sorted by folder: a read on the share is a copy, and one in the program's folder is
            // a hash. Reads anywhere else are ignored.
            if (read.path() == published())
                run.copied << read.fileName();
            else if (read.path() == program())
                run.hashed << read.fileName();
        }
        return run;
    }
};

QSet<QString> names(const QList<int>& indexes)
{
    QSet<QString> set;
    for (const int index : indexes)
        set << nameOf(index);
    return set;
}

// everyFile(FileCount + 1) also holds f41.dat, the added file.
QSet<QString> everyFile(int count = FileCount)
{
    QSet<QString> set;
    for (int i = 0; i < count; ++i)
        set << nameOf(i);
    return set;
}

// Sums the sizes of the named files in folder, giving the expected moved and total byte counts.
qint64 sizeOf(const QString& folder, const QSet<QString>& files)
{
    qint64 total = 0;
    for (const QString& name : files)
        total += QFileInfo(folder + '/' + name).size();
    return total;
}

} // namespace

// Lets Change serve as a QTest data column.
Q_DECLARE_METATYPE(Change)

class UnchangedFilesTest : public QObject {
    Q_OBJECT

private slots:
    void onlyWhatChangedIsMoved_data();
    void onlyWhatChangedIsMoved();
};

void UnchangedFilesTest::onlyWhatChangedIsMoved_data()
{
    QTest::addColumn<Change>("change");
    QTest::addColumn<QSet<QString>>("copied");
    QTest::addColumn<QSet<QString>>("hashed");
    QTest::addColumn<QSet<QString>>("copiedNextTime"); // by one more update, with nothing changed

    // Only f07 differs from what the record and the manifest hold, so it alone is copied and no
    // installed file needs hashing.
    QTest::addRow("one file of 41 changed: only it is read") << Change::PublishedFileChanged << names({7})
                                                             << QSet<QString>() << QSet<QString>();
    QTest::addRow("a file changed, its length kept") << Change::PublishedFileChangedKeepingLength << names({12})
                                                     << QSet<QString>() << QSet<QString>();
    // Writing f03 changes its time, so it is hashed; its content no longer matches, so it is
    // copied from the share.
    QTest::addRow("an installed file changed here: hashed, then copied")
        << Change::InstalledFileChangedLocally << names({3}) << names({3}) << QSet<QString>();
    // Only f03's time changes. Hashing finds the same content, so the file is kept and nothing is
    // copied.
    QTest::addRow("an installed file touched: hashed and kept")
        << Change::InstalledFileTouched << QSet<QString>() << names({3}) << QSet<QString>();
    QTest::addRow("no record: every file") << Change::RecordMissing << everyFile() << QSet<QString>()
                                           << QSet<QString>();
    QTest::addRow("a damaged record: every file") << Change::RecordDamaged << everyFile() << QSet<QString>()
                                                  << QSet<QString>();
    // Without a manifest, every file is copied and no record is written, so the next update copies
    // them all again.
    QTest::addRow("no manifest: every file, and nothing recorded")
        << Change::NoManifest << everyFile() << QSet<QString>() << everyFile();
    // All 42 files are copied because the manifest lacks f41. Nothing has been exported since, so
    // the next update copies them all again.
    QTest::addRow("a file added without an export: every file")
        << Change::FileAddedWithoutExport << everyFile(FileCount + 1) << QSet<QString>() << everyFile(FileCount + 1);
    // The manifest says one thing, the share holds another: what the share holds is copied.
    QTest::addRow("a file replaced after the export, its length kept: every file")
        << Change::FileReplacedAfterExport << everyFile() << QSet<QString>() << everyFile();
}

void UnchangedFilesTest::onlyWhatChangedIsMoved()
{
    QFETCH(Change, change);
    QFETCH(QSet<QString>, copied);
    QFETCH(QSet<QString>, hashed);
    QFETCH(QSet<QString>, copiedNextTime);

    Installation installation;
    // The first update installs every file from the share.
    Run first = installation.update();
    QVERIFY2(first.applied, qPrintable(first.output));
    QCOMPARE(first.copied, everyFile());
    // Installed a while ago; the update that follows hashes each file once (its time is no
    // longer the recorded one), keeps it, and records it as it now stands.
    Installation::setTimeBack(installation.program());
    const Run settled = installation.update();
    QVERIFY2(settled.applied, qPrintable(settled.output));
    QCOMPARE(settled.copied, QSet<QString>());
    QCOMPARE(settled.hashed, everyFile());
    // moved counts the bytes copied, here none.
    QCOMPARE(settled.moved, 0);

    // The installed-files record for Tool in the settings folder.
    const QString recordFile = installedFilesName(installation.settings(), installation.record());
    const QString installed3 = installation.program() + '/' + nameOf(3);
    // A minute ago, unlike the hour-back time the record holds, so the touch is a change of time.
    const QDateTime touchedAt = QDateTime::currentDateTime().addSecs(-60);
    switch (change) {
    case Change::PublishedFileChanged:
        writeFile(installation.published() + '/' + nameOf(7), pattern(5000, 99));
        // Exported again, so the manifest holds f07's new size and digest.
        installation.exportManifest();
        break;
    case Change::PublishedFileChangedKeepingLength:
        writeFile(installation.published() + '/' + nameOf(12), pattern(1012, 99));
        // Exported again, so the manifest holds f12's new digest.
        installation.exportManifest();
        break;
    case Change::InstalledFileChangedLocally: {
        // Rewritten in place, its length kept.
        QFile file(installed3);
        QVERIFY(file.open(QIODevice::ReadWrite));
        file.write("changed here");
        break;
    }
    case Change::InstalledFileTouched: {
        QFile file(installed3);
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.setFileTime(touchedAt, QFileDevice::FileModificationTime));
        break;
    }
    case Change::RecordMissing:
        QVERIFY(QFile::remove(recordFile));
        break;
    case Change::RecordDamaged:
        // The record's text is altered so it no longer reads as a valid record.
        writeFile(recordFile, readFile(recordFile).replace(" 1000 ", " 1x00 "));
        break;
    case Change::NoManifest:
        QVERIFY(QFile::remove(installation.root.filePath("updates/") + publishedManifestName()));
        break;
    case Change::FileAddedWithoutExport:
        // f41, a new file on the share, with no new export.
        writeFile(installation.published() + '/' + nameOf(FileCount), pattern(700, 77));
        break;
    case Change::FileReplacedAfterExport:
        // f20 is rewritten on the share with no new export, so the manifest no longer matches it.
        writeFile(installation.published() + '/' + nameOf(20), pattern(1020, 99));
        break;
    }

    const Run run = installation.update();
    QVERIFY2(run.applied, qPrintable(run.output));
    QCOMPARE(run.copied, copied);
    QCOMPARE(run.hashed, hashed);
    // Whatever was copied or kept, the program folder ends up equal to the share.
    QCOMPARE(contentsOf(installation.program()), contentsOf(installation.published()));
    QCOMPARE(run.moved, sizeOf(installation.published(), copied));
    // total counts every file now on the share: 41, or 42 with the added one.
    QCOMPARE(run.total, sizeOf(installation.published(), everyFile(contentsOf(installation.published()).size())));
    if (change == Change::InstalledFileTouched) {
        // Hashed once: the record now holds its new time, and the next update trusts it.
        const InstalledFiles record = loadInstalledFiles(installation.settings(), installation.record());
        // The record keeps the time in nanoseconds: milliseconds since the epoch times 1,000,000.
        QCOMPARE(record.at(nameOf(3).toUtf8()).stamp.modified, touchedAt.toMSecsSinceEpoch() * 1000000);
    }
    if (change == Change::NoManifest)
        QVERIFY(!QFile::exists(recordFile));

    // The record tells the folder as it now is.
    const Run next = installation.update();
    QVERIFY2(next.applied, qPrintable(next.output));
    QCOMPARE(next.copied, copiedNextTime);
    QCOMPARE(contentsOf(installation.program()), contentsOf(installation.published()));
}

QTEST_GUILESS_MAIN(UnchangedFilesTest)
#include "UnchangedFilesTest.moc"
