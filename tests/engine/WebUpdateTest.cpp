// An update location on a web server (a private nginx on loopback serving what an export
// wrote into a folder): the check costs one "not modified" answer while nothing changed,
// and an update installs exactly the published files, or nothing, whatever the server or
// the network does.
#include "engine/ManifestBuilder.h"
#include "engine/PublicationSigning.h"
#include "engine/UnattendedUpdateRun.h"
#include "engine/UpdateCheck.h"
#include "engine/UpdateListCheck.h"
#include "engine/WebLocationOptions.h"
#include "store/RecordStores.h"
#include "store/RecordText.h"
#include "tests/support/FaultyLink.h"
#include "tests/support/EngineRecords.h"
#include "tests/support/Fixtures.h"
#include "tests/support/FolderSnapshot.h"
#include "tests/support/SigningFixtures.h"
#include "tests/support/WebServer.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// What the admin console's export writes: the manifest, the list, and with a key its signature.
void publish(const std::vector<UpdateRecord>& list, const QString& folder, bool signedList)
{
    // The manifest is built from the folder as it stands now, so its hashes and sizes describe the
    // served files at export time. Any later edit to a served file makes that file differ from
    // what the manifest records. buildManifest fills the block lists, which are then saved beside
    // the manifest.
    BlockLists blockLists;
    const PublicationManifest manifest = buildManifest(folder, list, &blockLists);
    saveBlockLists(blockLists, folder);
    savePublishedManifest(manifest, folder);
    saveUpdateList(list, folder);
    // The signature covers both the list and the manifest built above. Its terms come from
    // nextSigningTerms for this folder and the current time.
    if (signedList)
        saveListSignature(listSignatureFor(list, manifest, testSigningKey(),
                                           nextSigningTerms(folder, QDateTime::currentSecsSinceEpoch())),
                          folder);
}

} // namespace

// One server is started over one served folder for the whole test case. Before each test function
// and each data row, init rebuilds both the served folder and the installed program folder.
class WebUpdateTest : public QObject {
    Q_OBJECT

    QTemporaryDir root_;
    // Both paths end with a slash so file names can be appended directly. served_ is what the
    // server publishes; installed_ is the program folder an update writes into.
    QString served_, installed_;
    std::unique_ptr<WebServer> server_;

    // Rebuilt on every call, so each check and each run starts from the program record as first
    // registered. The failure rows rely on this when they expect version "1" still stamped.
    std::vector<ProgramRecord> programs() const { return {registeredProgram("Foo", installed_)}; }

    // These options trust the test server's own CA, so HTTPS locations verify. The short stall
    // timeout and first pause keep failing reads within the test's time.
    web::WebOptions options() const
    {
        web::WebOptions options;
        options.caFile = server_->caFile();
        options.stallTimeout = std::chrono::milliseconds(1000);
        options.firstPause = std::chrono::milliseconds(20);
        return options;
    }

private slots:
    // The server is started once. If it could not start, every test would fail, so the test stops
    // here with the server's own error.
    void initTestCase()
    {
        served_ = root_.path() + "/served/";
        QDir().mkpath(served_);
        server_ = std::make_unique<WebServer>(served_);
        QVERIFY2(server_->ok(), qPrintable(server_->error()));
    }

    // The installed copy holds "old …" and the served copy holds "new …". Assertions can then tell
    // which copy ended up in installed_.
    void init()
    {
        installed_ = root_.path() + "/app/Foo/";
        QDir(served_).removeRecursively();
        QDir(root_.path() + "/app").removeRecursively();
        QDir().mkpath(served_ + "Foo");
        QDir().mkpath(installed_);
        for (const char* file : {"Foo.exe", "Foo.dll"}) {
            writeFile(installed_ + file, QByteArray("old ") + file);
            writeFile(served_ + "Foo/" + file, QByteArray("new ") + file);
        }
    }

    // The window's check against the server: read, then "not modified" with nothing paired,
    // then read again once the list was published anew.
    void theCheckAsksOnlyWhetherTheListChanged()
    {
        // Published unsigned, so the plain HTTP location is enough.
        publish({publishedUpdate("Foo", "2", true)}, served_, false);
        UpdateListCheck check;
        check.setWebOptions(options());
        const QString location = server_->location();
        // Each reading must be handed to remember before the next plan; the check can only ask
        // "modified since" about a list it has remembered. The inner lambda wraps QCOMPARE because
        // QCOMPARE returns from its enclosing function, which must be void, while read returns a
        // reading.
        const auto read = [&] {
            const UpdateListCheck::Way way = check.plan(location, programs());
            [&] { QCOMPARE(way, UpdateListCheck::Way::ReadAway); }();
            const UpdateListRequest request = check.request(location, programs(), way);
            UpdateListReading reading = readUpdateList(request);
            check.remember(request, reading);
            return reading;
        };
        // Drains the request log so the comparison below sees only this test's two requests.
        server_->takeRequests();
        const UpdateListReading first = read();
        QVERIFY(first.listFound() && !first.unchanged);
        QCOMPARE(first.found.size(), std::size_t(1));
        // The server answers 304 here. The reading carries no list, yet lastFound still returns
        // what the first reading found.
        const UpdateListReading second = read();
        QVERIFY(second.unchanged && !second.failure);
        QVERIFY(second.updates.empty()); // nothing read, nothing paired
        QCOMPARE(check.lastFound(), first.found);
        QCOMPARE(server_->takeRequests(), (QStringList{"GET /update.conf 200", "GET /update.conf 304"}));

        // Without this wait, a list republished within the same second could carry the same
        // validators and be answered 304 although it changed.
        QTest::qWait(1100); // the server's validators count seconds
        publish({publishedUpdate("Foo", "3", true)}, served_, false);
        const UpdateListReading third = read();
        QVERIFY(third.listFound() && !third.unchanged);
        // The text now shows version 3, so the list was read again rather than served from what
        // was remembered.
        QCOMPARE(third.found.front().text, QStringLiteral("1 - Foo | 3"));
    }

    // A signed list is unchanged only when its signature is too; either one changed is
    // read again whole.
    void aSignedListIsJudgedAtEveryChange()
    {
        publish({publishedUpdate("Foo", "2", true)}, served_, true);
        UpdateListCheck check;
        check.setWebOptions(options());
        // Only the test key is trusted, so a signature by any other key is refused.
        check.setTrustedKeys(trustingKey(testSigningKey().publicKey));
        const QString location = server_->tlsLocation(WebServer::Tls::Valid);
        const auto read = [&] {
            const UpdateListRequest request =
                check.request(location, programs(), check.plan(location, programs()));
            UpdateListReading reading = readUpdateList(request);
            check.remember(request, reading);
            return reading;
        };
        // The first reading must verify: no refusal with a trusted key.
        const UpdateListReading first = read();
        QVERIFY2(first.listFound() && first.refusal.isEmpty(), qPrintable(first.refusal));
        QVERIFY(read().unchanged);
        QTest::qWait(1100);
        // Only the signature is replaced, now made with a key that is not trusted; the list itself
        // stays as published. After the wait the signature's validators differ, so the check must
        // not report it unchanged.
        saveListSignature(listSignatureFor({publishedUpdate("Foo", "2", true)}, served_, otherTestSigningKey()), served_);
        const UpdateListReading resigned = read();
        QVERIFY(!resigned.unchanged);
        QVERIFY2(resigned.refusal.contains("not signed by a publisher"), qPrintable(resigned.refusal));
    }

    // A company's own certificate authority, rolled out as "update-ca.pem" beside the trusted
    // keys: without it the server's certificate is refused, with it the list is read.
    void theCompanyAuthorityIsTrustedFromItsFile()
    {
        publish({publishedUpdate("Foo", "2", true)}, served_, false);
        // The fresh settings folder has no CA file yet, so webOptionsFor leaves caFile empty and
        // the server's certificate is refused.
        QTemporaryDir settings;
        const QString folder = settings.path() + "/";
        const UpdateListRequest request{server_->tlsLocation(WebServer::Tls::Valid) + "update.conf", programs(),
                                        std::chrono::milliseconds(0), {}, webOptionsFor(folder)};
        QVERIFY(request.web.caFile.isEmpty());
        QVERIFY(!readUpdateList(request).listFound());
        // webOptionsFor is called again after the copy. It finds the file and points caFile at it,
        // while the options built before the copy stay empty.
        QVERIFY(QFile::copy(server_->caFile(), updateCaFileName(folder)));
        UpdateListRequest trusting = request;
        trusting.web = webOptionsFor(folder);
        QCOMPARE(trusting.web.caFile, updateCaFileName(folder));
        QVERIFY(readUpdateList(trusting).listFound());
    }

    // A server that answers with "Retry-After": the periodic checks leave it alone that long,
    // showing what the last reading found, but never longer than the longest quiet; the
    // user's own check asks all the same.
    void aBusyServerIsLeftAloneAsItAsks_data()
    {
        // Each subfolder on the test server answers with a busy status and a Retry-After header.
        QTest::addColumn<QString>("subfolder");
        QTest::addColumn<int>("retryAfter");    // seconds, as read
        QTest::addColumn<int>("longestQuietMs");
        QTest::addColumn<bool>("comesBack");    // the periodic checks ask again within the test
        // The row for 429 pauses 120 s, and its one-hour cap leaves that pause in force for the
        // whole test, so plan stays Unchanged. The row for 503 sends a huge value, which is read
        // as 86400 s, and the 500 ms cap cuts the pause short enough for plan to return ReadAway
        // again.
        QTest::addRow("429, Retry-After: 120") << "busy/" << 120 << 3600000 << false;
        QTest::addRow("503, Retry-After: 999999999") << "unavailable/" << 86400 << 500 << true;
    }
    void aBusyServerIsLeftAloneAsItAsks()
    {
        QFETCH(QString, subfolder);
        QFETCH(int, retryAfter);
        QFETCH(int, longestQuietMs);
        QFETCH(bool, comesBack);
        UpdateListCheck check;
        web::WebOptions quiet = options();
        quiet.longestQuiet = std::chrono::milliseconds(longestQuietMs);
        check.setWebOptions(quiet);
        const QString location = server_->location() + subfolder;
        QCOMPARE(check.plan(location, programs()), UpdateListCheck::Way::ReadAway);
        const UpdateListRequest request = check.request(location, programs(), UpdateListCheck::Way::ReadAway);
        const UpdateListReading reading = readUpdateList(request);
        // A busy answer is a failure that also carries how long to wait.
        QVERIFY(reading.failure && reading.retryAfter);
        QCOMPARE(reading.retryAfter->count(), retryAfter);
        check.remember(request, reading);
        // After draining the log, three periodic plans must not reach the server at all.
        server_->takeRequests();
        for (int tick = 0; tick < 3; ++tick)
            QCOMPARE(check.plan(location, programs()), UpdateListCheck::Way::Unchanged);
        QCOMPARE(server_->takeRequests(), QStringList());
        // The forced plan returns ReadAway, but nothing is remembered afterwards. In the first row
        // the next unforced plan is therefore still Unchanged.
        QCOMPARE(check.plan(location, programs(), true), UpdateListCheck::Way::ReadAway);
        // QTRY_COMPARE polls until its default timeout, which is well above the 500 ms cap.
        if (comesBack)
            QTRY_COMPARE(check.plan(location, programs()), UpdateListCheck::Way::ReadAway);
        else
            QCOMPARE(check.plan(location, programs()), UpdateListCheck::Way::Unchanged);
    }

    // A list that trickles in at a byte a second fails the check as too slow.
    void aTricklingListFailsTheCheck()
    {
        publish({publishedUpdate("Foo", "2", true)}, served_, false);
        // The proxy sits between the client and the server's port and sends the body slowly from
        // its start.
        FaultyLink link(server_->port(), FaultyLink::Fault::Trickle, 0, 100);
        web::WebOptions slow = options();
        // The stall timeout is raised to 10 s so the stall timer cannot end the read first. The
        // 1.5 s rate window then judges the byte-a-second flow as too slow.
        slow.stallTimeout = std::chrono::seconds(10);
        slow.rateWindow = std::chrono::milliseconds(1500);
        const UpdateListRequest request{link.location() + "update.conf", programs(), std::chrono::milliseconds(0), {},
                                        slow};
        const UpdateListReading reading = readUpdateList(request);
        QVERIFY(!reading.listFound() && reading.failure);
        // The failure is stored as an exception_ptr; it is rethrown here only to read its message.
        try {
            std::rethrow_exception(reading.failure);
        } catch (const std::exception& error) {
            QVERIFY2(QString::fromUtf8(error.what()).contains("too slowly"), error.what());
        }
    }

    void whatIsNoListIsRefusedNamed_data()
    {
        QTest::addColumn<QString>("subfolder");
        // Each subfolder makes the server answer with something other than a list.
        QTest::addColumn<QString>("message"); // empty: no list, no failure
        QTest::addRow("a web page instead of the list") << "html/" << "is no update list";
        QTest::addRow("no list published") << "nothing/" << "";
        QTest::addRow("a busy server") << "busy/" << "429";
        QTest::addRow("sent on to another host") << "elsewhere/" << "another server";
    }

    void whatIsNoListIsRefusedNamed()
    {
        QFETCH(QString, subfolder);
        QFETCH(QString, message);
        UpdateListRequest request{server_->location() + subfolder + "update.conf", programs(),
                                  std::chrono::milliseconds(0), {}, options()};
        const UpdateListReading reading = readUpdateList(request);
        QVERIFY(!reading.listFound());
        // A location that publishes nothing is passing and carries no failure: no list there is
        // not an error.
        if (message.isEmpty()) {
            QVERIFY(reading.passing && !reading.failure);
            return;
        }
        QVERIFY(reading.failure);
        try {
            std::rethrow_exception(reading.failure);
        } catch (const std::exception& error) {
            QVERIFY2(QString::fromUtf8(error.what()).contains(message), error.what());
        }
        // Only the busy answer carries a Retry-After; the other failures must not carry one.
        QCOMPARE(bool(reading.retryAfter), subfolder == "busy/");
    }

    void onlyWhatWasPublishedIsInstalled_data()
    {
        QTest::addColumn<bool>("wholeFolder");
        QTest::addColumn<bool>("signedList");
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("failure"); // empty: applied
        QTest::addRow("the whole folder") << true << false << "" << "";
        QTest::addRow("the executable only") << false << false << "" << "";
        QTest::addRow("signed, over HTTPS") << true << true << "" << "";
        QTest::addRow("a file new to the program, whole folder") << true << false << "new file" << "";
        QTest::addRow("cut mid-file, resumed") << true << false << "cut" << "";
        QTest::addRow("a file trickling at a byte a second") << true << false << "trickle" << "too slowly";
        QTest::addRow("a file changed after the export") << true << false << "changed" << "not the one the manifest";
        QTest::addRow("a file changed, signed") << true << true << "changed" << "not the one the manifest";
        QTest::addRow("a file longer than published") << true << false << "longer" << "more than the";
        QTest::addRow("a file gone from the server") << true << false << "gone" << "404";
        QTest::addRow("a file gone from the server, signed") << true << true << "gone" << "404";
        // Not as the publisher meant it, though signed: refused as not signed.
        // Swapped in between the check and the update: refused once it passes its cap.
        QTest::addRow("an update.sig of 40 MiB") << true << true << "oversize signature" << "larger than";
        QTest::addRow("two signed names for one file") << true << true << "case twin" << "differ only in letter case";
        QTest::addRow("a signed file named as our journal") << true << true << "journal named"
                                                            << ".Updater.0123456789abcdef.journal\" bears a name";
        QTest::addRow("no manifest") << true << false << "no manifest" << "holds no manifest";
        QTest::addRow("a manifest naming ..") << true << false << "dot-dot" << "is not usable";
        QTest::addRow("a manifest without the program") << true << false << "other program" << "has no folder \"Foo\"";
    }

    void onlyWhatWasPublishedIsInstalled()
    {
        QFETCH(bool, wholeFolder);
        QFETCH(bool, signedList);
        QFETCH(QString, fault);
        QFETCH(QString, failure);
        // The 3 MiB file is larger than the 1 MiB at which the proxy cuts or starts trickling, so
        // the fault lands mid-file. The trailing "end" shows whether the last bytes arrived.
        const QByteArray large = QByteArray(3 * 1024 * 1024, 'L') + "end";
        if (fault == "cut" || fault == "trickle")
            writeFile(served_ + "Foo/Foo.dll", large);
        // Written before publish, so the manifest lists this file and the run must add it to the
        // program folder.
        if (fault == "new file")
            writeFile(served_ + "Foo/Foo.dat", "data");
        // Written before publish, so both names that differ only in case are in the manifest.
        if (fault == "case twin")
            writeFile(served_ + "Foo/FOO.EXE", "new Foo.exe");
        const std::vector<UpdateRecord> list{publishedUpdate("Foo", "2", wholeFolder)};
        publish(list, served_, signedList);
        // The signature below is saved after publish and overwrites the one publish wrote. It now
        // signs a manifest that includes the journal name.
        if (fault == "journal named") {
            // An export refuses the name: the signed manifest is made here.
            const QString journal = ".Updater.0123456789abcdef.journal";
            writeFile(served_ + "Foo/" + journal, "not a journal");
            PublicationManifest manifest;
            PublicationManifest::Files& files = manifest.addProgram("Foo");
            for (const QString& file : {QStringLiteral("Foo.exe"), QStringLiteral("Foo.dll"), journal})
                PublicationManifest::addFile(files, file.toUtf8(),
                                             hashFile(QFile::encodeName(served_ + "Foo/" + file).toStdString()));
            saveListSignature(listSignatureFor(list, manifest, testSigningKey(), nextSigningTerms(served_, QDateTime::currentSecsSinceEpoch())), served_);
        }
        // Every fault in this chain is made after publish, so the served files or the manifest no
        // longer match what was exported.
        if (fault == "changed")
            writeFile(served_ + "Foo/Foo.exe", "new Foo.exX");
        else if (fault == "longer")
            writeFile(served_ + "Foo/Foo.exe", "new Foo.exe, and more");
        else if (fault == "gone")
            QVERIFY(QFile::remove(served_ + "Foo/Foo.dll"));
        else if (fault == "oversize signature")
            QVERIFY(QFile::resize(served_ + "update.sig", qint64(40) << 20));
        else if (fault == "no manifest")
            QVERIFY(QFile::remove(served_ + "update.manifest"));
        else if (fault == "dot-dot")
            writeFile(served_ + "update.manifest",
                      "program Foo\n" + QByteArray(64, '0') + " 4 ..\n");
        else if (fault == "other program")
            writeFile(served_ + "update.manifest", "program Bar\n");

        // Only the cut and trickle rows go through a proxy; every other row talks to the server
        // directly.
        std::unique_ptr<FaultyLink> link;
        QString location = signedList ? server_->tlsLocation(WebServer::Tls::Valid) : server_->location();
        web::WebOptions webOptions = options();
        // The connection is cut after 1 MiB of the 3 MiB file. The row expects the download to be
        // resumed and the update applied.
        if (fault == "cut") {
            link = std::make_unique<FaultyLink>(server_->port(), FaultyLink::Fault::Cut, 1024 * 1024);
            location = link->location();
        } else if (fault == "trickle") {
            // Each try brings a megabyte, then a byte a second: never the whole file.
            link = std::make_unique<FaultyLink>(server_->port(), FaultyLink::Fault::Trickle, 1024 * 1024, 100);
            location = link->location();
            // With two attempts, each bringing 1 MiB before trickling, the rate check fails both.
            // The run then reports "too slowly" instead of waiting out the stall timer.
            webOptions.stallTimeout = std::chrono::seconds(10);
            webOptions.rateWindow = std::chrono::milliseconds(1500);
            webOptions.attempts = 2;
        }
        TrustedKeys trusted;
        if (signedList)
            trusted = trustingKey(testSigningKey().publicKey);
        // The registered program is paired with the published list, and exactly one update must be
        // found to apply.
        std::vector<ProgramRecord> installed = programs();
        FoundUpdates found;
        pairUpdates(installed, list, found);
        QCOMPARE(found.size(), std::size_t{1});

        const UnattendedRun run = applyUnattended(installed, list, found, location, trusted, false, webOptions);

        QStringList lines;
        for (const auto& item : run.report.items())
            lines << item.program + ": " + item.reason;
        if (failure.isEmpty()) {
            // When only the executable was published, the DLL must keep its old contents.
            QVERIFY2(!run.report.anyFailed(), qPrintable(lines.join('\n')));
            QCOMPARE(readFile(installed_ + "Foo.exe"), QByteArray("new Foo.exe"));
            QCOMPARE(readFile(installed_ + "Foo.dll"), wholeFolder ? readFile(served_ + "Foo/Foo.dll")
                                                                    : QByteArray("old Foo.dll"));
            if (fault == "new file") {
                QCOMPARE(readFile(installed_ + "Foo.dat"), QByteArray("data"));
                // The new data file must not be executable for its owner.
                QCOMPARE(QFile::permissions(installed_ + "Foo.dat") & QFileDevice::ExeOwner, QFileDevice::Permissions());
            }
            // The cut itself is asserted by the client's own test: here, on a loaded machine, the
            // stall timer may end the connection first.
            QCOMPARE(readText(installed.front().version), QStringLiteral("2"));
            return;
        }
        // Exactly one report item, and it names the expected failure.
        QVERIFY2(lines.size() == 1 && lines.front().contains(failure), qPrintable(lines.join('\n')));
        // In these rows, every failure on a signed list is flagged untrusted and no failure on an
        // unsigned list is.
        QCOMPARE(run.untrusted, signedList);
        // Nothing applied, nothing staged left behind, no version stamped.
        QCOMPARE(readFile(installed_ + "Foo.exe"), QByteArray("old Foo.exe"));
        QCOMPARE(readFile(installed_ + "Foo.dll"), QByteArray("old Foo.dll"));
        // Hidden files are counted too, so a leftover journal or staged file would raise the count
        // above two.
        QCOMPARE(QDir(installed_).entryList(QDir::Files | QDir::Hidden).size(), 2);
        QCOMPARE(readText(installed.front().version), QStringLiteral("1"));
    }

    // A changed large file over an installed one: its block list, then one range request
    // for the chunks that changed, and the file whole as published.
    void aChangedLargeFileComesInParts_data()
    {
        QTest::addColumn<bool>("signedList");
        QTest::addColumn<QString>("fault");
        // This is how many 206 range answers for Foo.dat the run must cause.
        QTest::addColumn<int>("rangeRequests");
        QTest::addColumn<QString>("failure");
        QTest::addRow("1 MiB changed in the middle") << false << "" << 1 << "";
        QTest::addRow("1 MiB changed in the middle, signed") << true << "" << 1 << "";
        QTest::addRow("a server that sends only whole files") << false << "whole only" << 0 << "";
        QTest::addRow("its block list gone, signed: downloaded whole") << true << "list gone" << 0 << "";
        QTest::addRow("its block list not the one signed") << true << "list altered" << 0 << "block list";
    }

    void aChangedLargeFileComesInParts()
    {
        QFETCH(bool, signedList);
        QFETCH(QString, fault);
        QFETCH(int, rangeRequests);
        QFETCH(QString, failure);
        constexpr qsizetype MiB = qsizetype(1) << 20;
        // The installed file is 12 MiB of seeded noise. The served copy differs only in the 1 MiB
        // starting at 6 MiB, so only the chunks that cover that span need fetching.
        QByteArray large = noise(12 * MiB, 6);
        writeFile(installed_ + "Foo.dat", large);
        large.replace(6 * MiB, MiB, noise(MiB, 7));
        writeFile(served_ + "Foo/Foo.dat", large);
        const std::vector<UpdateRecord> list{publishedUpdate("Foo", "2", true)};
        publish(list, served_, signedList);
        // The block list is named by the hex SHA-256 of the whole published file.
        const QString blockList = served_ + "update.blocks/" + Sha256::of(large).toHex();
        if (fault == "list gone")
            QVERIFY(QFile::remove(blockList));
        else if (fault == "list altered")
            writeFile(blockList, readFile(blockList).replace("Updater", "Updatex"));

        std::vector<ProgramRecord> installed = programs();
        FoundUpdates found;
        pairUpdates(installed, list, found);
        QString location = signedList ? server_->tlsLocation(WebServer::Tls::Valid) : server_->location();
        if (fault == "whole only")
            location += "whole-only/";
        server_->takeRequests();
        const UnattendedRun run = applyUnattended(installed, list, found, location,
                                                  signedList ? trustingKey(testSigningKey().publicKey) : TrustedKeys{},
                                                  false, options());
        QStringList lines;
        for (const auto& item : run.report.items())
            lines << item.program + ": " + item.reason + " " + item.moved;
        if (!failure.isEmpty()) {
            QVERIFY2(lines.size() == 1 && lines.front().contains(failure), qPrintable(lines.join('\n')));
            QVERIFY(run.untrusted);
            QCOMPARE(readFile(installed_ + "Foo.exe"), QByteArray("old Foo.exe"));
            // Three files remain (exe, dll, dat) and nothing staged is left beside them.
            QCOMPARE(QDir(installed_).entryList(QDir::Files | QDir::Hidden).size(), 3);
            return;
        }
        QVERIFY2(!run.report.anyFailed(), qPrintable(lines.join('\n')));
        QVERIFY(readFile(installed_ + "Foo.dat") == large);
        QCOMPARE(readFile(installed_ + "Foo.exe"), QByteArray("new Foo.exe"));
        const QStringList requests = server_->takeRequests(4);
        // The ranges must arrive as one range request, or as none at all when the server sends
        // only whole files or the block list is gone.
        const QStringList ranges = requests.filter("Foo.dat 206 range");
        QVERIFY2(ranges.size() == rangeRequests, qPrintable(requests.join('\n')));
        const QString moved = run.report.items().front().moved;
        // With ranges, roughly 1 MiB moves out of 12.0 MiB; without them, the whole 12.0 MiB
        // moves.
        if (rangeRequests > 0)
            QVERIFY2(moved.startsWith("moved 1.") && moved.endsWith("of 12.0 MiB"), qPrintable(moved));
        else
            QVERIFY2(moved.startsWith("moved 12.0 MiB"), qPrintable(moved));
    }
};

QTEST_GUILESS_MAIN(WebUpdateTest)
#include "WebUpdateTest.moc"
