// What a computer that trusts a publisher installs: only files that are byte for byte what
// the publisher signed, checked as they are copied, with nothing applied when one is not.
#include "engine/ManifestBuilder.h"
#include "engine/PublicationSigning.h"
#include "engine/UnattendedUpdateRun.h"
#include "engine/UpdateCheck.h"
#include "platform/FileStamp.h"
#include "store/InstalledFiles.h"
#include "store/RecordStores.h"
#include "store/RecordText.h"
#include "tests/support/EngineRecords.h"
#include "tests/support/Fixtures.h"
#include "tests/support/FolderSnapshot.h"
#include "tests/support/SigningFixtures.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

class SignedUpdateTest : public QObject {
    Q_OBJECT

    QTemporaryDir root_;
    QString updates_, installed_;

    std::vector<ProgramRecord> programs() const { return {registeredProgram("Foo", installed_)}; }

    // What the process has read with read calls so far (the kernel's own count).
    static qint64 bytesReadByThisProcess()
    {
        QFile io("/proc/self/io");
        if (!io.open(QIODevice::ReadOnly))
            return -1;
        for (const QByteArray& line : io.readAll().split('\n'))
            if (line.startsWith("rchar:"))
                return line.mid(6).trimmed().toLongLong();
        return -1;
    }

private slots:
    void init()
    {
        updates_ = root_.path() + "/updates/";
        installed_ = root_.path() + "/app/Foo/";
        QDir(root_.path()).removeRecursively();
        QDir().mkpath(updates_ + "Foo");
        QDir().mkpath(installed_);
        for (const char* file : {"Foo.exe", "Foo.dll"}) {
            writeFile(installed_ + file, QByteArray("old ") + file);
            writeFile(updates_ + "Foo/" + file, QByteArray("new ") + file);
        }
    }

    void onlyWhatWasSignedIsApplied_data()
    {
        QTest::addColumn<bool>("wholeFolder");
        QTest::addColumn<QString>("tampering");
        QTest::addColumn<bool>("trusting");
        QTest::addColumn<QString>("refusal"); // empty: applied
        QTest::addRow("signed and untouched") << true << "" << true << "";
        QTest::addRow("only the executable, signed") << false << "" << true << "";
        QTest::addRow("unsigned, no keys trusted") << true << "unsigned" << false << "";
        QTest::addRow("unsigned, keys trusted") << true << "unsigned" << true << "not signed by a publisher";
        QTest::addRow("a byte of a published file") << true << "byte" << true << "Foo.dll";
        QTest::addRow("a byte of the executable, executable only") << false << "executable" << true << "Foo.exe";
        QTest::addRow("a file added") << true << "added" << true << "extra.dll";
        QTest::addRow("a file removed") << true << "removed" << true << "Foo.dll";
        // What the share holds never chooses what is copied: nothing there is no update.
        QTest::addRow("every file removed") << true << "all removed" << true << "missing";
        QTest::addRow("the executable removed, executable only") << false << "executable removed" << true
                                                                 << "Foo.exe\" of \"Foo\" that the publisher signed is missing";
        QTest::addRow("a file renamed") << true << "renamed" << true << "Foo2.dll";
#ifndef Q_OS_WIN
        // Windows names files without regard to case, and QFile::link makes shortcuts there.
        QTest::addRow("a case twin beside the executable, executable only") << false << "case twin" << true
                                                                            << "FOO.EXE";
        QTest::addRow("a file replaced by a link outside") << true << "link outside" << true << "is a link";
        QTest::addRow("the update subfolder a link to a private folder") << true << "subfolder link" << true
                                                                         << "Foo\" is a link";
#endif
        QTest::addRow("a signed file named as our journal") << true << "journal named" << true
                                                            << ".Updater.0123456789abcdef.journal\" bears a name";
        QTest::addRow("nothing published, signed") << true << "empty" << true << "signed no file";
        // Refused by its length alone: the 2 GiB are never read (bytes read are bounded below).
        QTest::addRow("a file grown past its signed size") << true << "grown" << true
                                                           << "2147483648 bytes where the publisher signed 11";
        // Swapped in between the check and the update: refused by its size, never read.
        QTest::addRow("an update.sig of 2 GiB") << true << "oversize signature" << true << "update.sig";
        QTest::addRow("the list changed after signing") << true << "list" << true << "not signed by a publisher";
        QTest::addRow("signed by a key not trusted") << true << "other key" << true << "not signed by a publisher";
        QTest::addRow("the list signed again without this update") << true << "withdrawn" << true
                                                                    << "no longer offers this update";
        // Hashed a block at a time beside the copy: every block counts.
        QTest::addRow("a large file, untouched") << true << "large" << true << "";
        QTest::addRow("a large file, a byte of its third block") << true << "large, third block" << true << "Foo.dll";
    }

    void onlyWhatWasSignedIsApplied()
    {
        QFETCH(bool, wholeFolder);
        QFETCH(QString, tampering);
        QFETCH(bool, trusting);
        QFETCH(QString, refusal);
        const std::vector<UpdateRecord> list{publishedUpdate("Foo", "2", wholeFolder)};
        saveUpdateList(list, updates_);
        QByteArray large(3 * (1 << 20) + 12345, 'x');
        for (qsizetype i = 0; i < large.size(); i += 4093)
            large[i] = char(i / 4093);
        if (tampering.startsWith("large"))
            writeFile(updates_ + "Foo/Foo.dll", large);
        if (tampering == "empty")
            for (const char* file : {"Foo.exe", "Foo.dll"})
                QVERIFY(QFile::remove(updates_ + "Foo/" + file));
        if (tampering == "journal named") {
            // A publisher's own mistake, signed: an export refuses the name, so the manifest
            // is made here.
            PublicationManifest manifest;
            PublicationManifest::Files& files = manifest.addProgram("Foo");
            writeFile(updates_ + "Foo/.Updater.0123456789abcdef.journal", "not a journal");
            for (const char* file : {"Foo.exe", "Foo.dll", ".Updater.0123456789abcdef.journal"})
                PublicationManifest::addFile(files, file, hashFile(QFile::encodeName(updates_ + "Foo/" + file).toStdString()));
            saveListSignature(listSignatureFor(list, manifest, testSigningKey(), nextSigningTerms(updates_, QDateTime::currentSecsSinceEpoch())), updates_);
        } else if (tampering != "unsigned") {
            saveListSignature(listSignatureFor(list, updates_, tampering == "other key" ? otherTestSigningKey()
                                                                                        : testSigningKey()),
                              updates_);
        }
        std::vector<ProgramRecord> installed = programs();
        FoundUpdates found;
        pairUpdates(installed, list, found);
        QCOMPARE(found.size(), std::size_t{1});

        if (tampering == "byte")
            writeFile(updates_ + "Foo/Foo.dll", "new Foo.dlX");
        else if (tampering == "executable")
            writeFile(updates_ + "Foo/Foo.exe", "new Foo.exX");
        else if (tampering == "added")
            writeFile(updates_ + "Foo/extra.dll", "extra");
        else if (tampering == "removed")
            QVERIFY(QFile::remove(updates_ + "Foo/Foo.dll"));
        else if (tampering == "subfolder link") {
            // The same files, signed, now reached through a link to a folder of this computer.
            QVERIFY(QDir().rename(updates_ + "Foo", root_.path() + "/private"));
            QVERIFY(QFile::link(root_.path() + "/private", updates_ + "Foo"));
        } else if (tampering == "all removed")
            QVERIFY(QDir(updates_ + "Foo").removeRecursively() && QDir().mkpath(updates_ + "Foo"));
        else if (tampering == "executable removed")
            QVERIFY(QFile::remove(updates_ + "Foo/Foo.exe"));
        else if (tampering == "renamed")
            QVERIFY(QFile::rename(updates_ + "Foo/Foo.dll", updates_ + "Foo/Foo2.dll"));
        else if (tampering == "case twin")
            writeFile(updates_ + "Foo/FOO.EXE", "new Foo.exe");
        else if (tampering == "link outside") {
            writeFile(root_.path() + "/private.dll", "new Foo.dll");
            QVERIFY(QFile::remove(updates_ + "Foo/Foo.dll"));
            QVERIFY(QFile::link(root_.path() + "/private.dll", updates_ + "Foo/Foo.dll"));
        } else if (tampering == "grown")
            QVERIFY(QFile::resize(updates_ + "Foo/Foo.dll", qint64(2) << 30));
        else if (tampering == "oversize signature")
            QVERIFY(QFile::resize(updates_ + "update.sig", qint64(2) << 30));
        else if (tampering == "list")
            saveUpdateList({publishedUpdate("Foo", "2", wholeFolder), publishedUpdate("Bar", "5", true)}, updates_);
        else if (tampering == "large, third block")
            writeFile(updates_ + "Foo/Foo.dll", large.replace(2 * (1 << 20) + 7, 1, "y"));
        else if (tampering == "withdrawn") {
            const std::vector<UpdateRecord> newer{publishedUpdate("Foo", "3", wholeFolder)};
            saveUpdateList(newer, updates_);
            saveListSignature(listSignatureFor(newer, updates_, testSigningKey()), updates_);
        }

        TrustedKeys trusted;
        if (trusting)
            trusted = trustingKey(testSigningKey().publicKey);
        const qint64 readBefore = bytesReadByThisProcess();
        const UnattendedRun run = applyUnattended(installed, list, found, updates_, trusted, false);
        // The published files and the signature are a few MiB at most: a file is never read
        // past the size the publisher signed.
        QVERIFY2(bytesReadByThisProcess() - readBefore < qint64(64) << 20,
                 qPrintable(QString::number(bytesReadByThisProcess() - readBefore)));

        const QStringList lines = [&] {
            QStringList texts;
            for (const auto& item : run.report.items())
                texts << item.program + ": " + item.reason;
            return texts;
        }();
        if (refusal.isEmpty()) {
            QVERIFY2(!run.untrusted && !run.report.anyFailed(), qPrintable(lines.join('\n')));
            QCOMPARE(readFile(installed_ + "Foo.exe"), QByteArray("new Foo.exe"));
            if (wholeFolder)
                QCOMPARE(readFile(installed_ + "Foo.dll"), readFile(updates_ + "Foo/Foo.dll"));
            QCOMPARE(readText(installed.front().version), QStringLiteral("2"));
            return;
        }
        QVERIFY(run.untrusted);
        QVERIFY2(lines.size() == 1 && lines.front().contains(refusal), qPrintable(lines.join('\n')));
        // Nothing applied, nothing staged left behind, no version stamped.
        QCOMPARE(readFile(installed_ + "Foo.exe"), QByteArray("old Foo.exe"));
        QCOMPARE(readFile(installed_ + "Foo.dll"), QByteArray("old Foo.dll"));
        QCOMPARE(QDir(installed_).entryList(QDir::Files | QDir::Hidden).size(), 2);
        QCOMPARE(readText(installed.front().version), QStringLiteral("1"));
    }

    // The record of what the last update installed is a shortcut for "these bytes are
    // there" only while the file keeps its recorded stamp: a file whose stamp moved is
    // hashed, and kept only with the signed digest, whatever the record claims.
    void aFileIsKeptOnlyWithTheSignedDigest()
    {
        const std::vector<UpdateRecord> list{publishedUpdate("Foo", "2", true)};
        saveUpdateList(list, updates_);
        saveListSignature(listSignatureFor(list, updates_, testSigningKey()), updates_);
        writeFile(installed_ + "Foo.exe", "new Foo.exe"); // as signed
        writeFile(installed_ + "Foo.dll", "new Foo.dlX"); // its length, other bytes
        const QString settings = root_.path() + "/settings/";
        const auto stampOf = [&](const char* file) {
            return *platform::fileStamp(QFile::encodeName(installed_ + file).toStdString());
        };
        const auto signedDigest = [&](const char* file) {
            return hashFile(QFile::encodeName(updates_ + "Foo/" + file).toStdString()).sha256;
        };
        InstalledFiles record;
        record["Foo.exe"] = {stampOf("Foo.exe"), signedDigest("Foo.exe")};
        platform::FileStamp moved = stampOf("Foo.dll");
        moved.modified -= 1000000000; // written since it was recorded
        record["Foo.dll"] = {moved, signedDigest("Foo.dll")}; // and the record claims the signed bytes
        std::vector<ProgramRecord> installed = programs();
        saveInstalledFiles(settings, installed.front(), record);
        FoundUpdates found;
        pairUpdates(installed, list, found);

        const UnattendedRun run = applyUnattended(installed, list, found, updates_,
                                                  trustingKey(testSigningKey().publicKey), false, {}, {}, settings);
        QVERIFY(!run.untrusted && !run.report.anyFailed());
        QCOMPARE(readFile(installed_ + "Foo.dll"), QByteArray("new Foo.dll"));
        QCOMPARE(stampOf("Foo.exe"), record["Foo.exe"].stamp); // kept: the same file, untouched
        QCOMPARE(run.report.items().front().moved, QStringLiteral("moved 11 bytes of 22 bytes"));
        const InstalledFiles now = loadInstalledFiles(settings, installed.front());
        QCOMPARE(now.at("Foo.dll").sha256, signedDigest("Foo.dll"));
        QCOMPARE(now.at("Foo.exe").stamp, record["Foo.exe"].stamp);
    }

    // A changed large file is built from the installed one and the parts it lacks; what is
    // built, and the block list it is built by, must be what the publisher signed.
    void aFileBuiltFromChunksIsTheSignedOne_data()
    {
        QTest::addColumn<QString>("tampering");
        QTest::addColumn<QString>("refusal"); // empty: applied
        QTest::addRow("as signed") << "" << "";
        QTest::addRow("its block list gone: copied whole") << "list gone" << "";
        QTest::addRow("its block list not the one signed") << "list altered" << "block list of";
        QTest::addRow("a byte of a part read from the share") << "part altered" << "differs from what the manifest";
    }

    void aFileBuiltFromChunksIsTheSignedOne()
    {
        QFETCH(QString, tampering);
        QFETCH(QString, refusal);
        constexpr qsizetype MiB = qsizetype(1) << 20;
        QByteArray large = noise(6 * MiB, 12);
        writeFile(installed_ + "Foo.dat", large);
        large.replace(3 * MiB, MiB / 2, noise(MiB / 2, 13));
        writeFile(updates_ + "Foo/Foo.dat", large);
        const std::vector<UpdateRecord> list{publishedUpdate("Foo", "2", true)};
        saveUpdateList(list, updates_);
        BlockLists lists;
        const PublicationManifest manifest = buildManifest(updates_, list, &lists);
        saveBlockLists(lists, updates_);
        saveListSignature(listSignatureFor(list, manifest, testSigningKey(),
                                           nextSigningTerms(updates_, QDateTime::currentSecsSinceEpoch())),
                          updates_);
        const QString blockList = updates_ + "update.blocks/" + Sha256::of(large).toHex();
        if (tampering == "list gone")
            QVERIFY(QFile::remove(blockList));
        else if (tampering == "list altered")
            writeFile(blockList, readFile(blockList).replace("Updater", "Updatex"));
        else if (tampering == "part altered")
            writeFile(updates_ + "Foo/Foo.dat", QByteArray(large).replace(3 * MiB + 100, 1, "!"));

        std::vector<ProgramRecord> installed = programs();
        FoundUpdates found;
        pairUpdates(installed, list, found);
        const UnattendedRun run =
            applyUnattended(installed, list, found, updates_, trustingKey(testSigningKey().publicKey), false);
        QStringList lines;
        for (const auto& item : run.report.items())
            lines << item.program + ": " + item.reason + " " + item.moved;
        if (refusal.isEmpty()) {
            QVERIFY2(!run.untrusted && !run.report.anyFailed(), qPrintable(lines.join('\n')));
            QVERIFY(readFile(installed_ + "Foo.dat") == large);
            QCOMPARE(readText(installed.front().version), QStringLiteral("2"));
            return;
        }
        QVERIFY(run.untrusted);
        QVERIFY2(lines.size() == 1 && lines.front().contains(refusal), qPrintable(lines.join('\n')));
        QCOMPARE(readFile(installed_ + "Foo.exe"), QByteArray("old Foo.exe"));
        QCOMPARE(QDir(installed_).entryList(QDir::Files | QDir::Hidden).size(), 3);
        QCOMPARE(readText(installed.front().version), QStringLiteral("1"));
    }
};

QTEST_GUILESS_MAIN(SignedUpdateTest)
#include "SignedUpdateTest.moc"
