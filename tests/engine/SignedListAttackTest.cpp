// An attacker who may write to the update folder, or who stands on the path of an "http://"
// location, against a client that trusts the publisher's key: lists put back, lists frozen,
// lists in the first signing form after the second, and the client's own clock far off. The
// real program is run as a script runs it; every refusal exits with 4, says why, and leaves
// the installed program as it was.
#include "engine/KeyList.h"
#include "engine/ListFreshness.h"
#include "engine/ListSignature.h"
#include "engine/ManifestBuilder.h"
#include "engine/PublicationSigning.h"
#include "engine/SignedPublication.h"
#include "engine/Sha256.h"
#include "store/RecordStores.h"
#include "store/RecordText.h"
#include "store/SigningKeyFile.h"
#include "tests/support/EngineRecords.h"
#include "tests/support/Fixtures.h"
#include "tests/support/SigningFixtures.h"
#include "tests/support/WebServer.h"

#include <QDateTime>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

namespace {

constexpr std::int64_t Day = 24 * 3600;
constexpr std::int64_t TenYears = 3653 * Day;

// One publication as an attacker may have kept it: the list, its files and its signature.
struct Publication {
    QByteArray list;
    QByteArray signature;
    QByteArray executable;
};

} // namespace

class SignedListAttackTest : public QObject {
    Q_OBJECT

    QTemporaryDir root_;
    QString app_, served_, installed_;
    std::unique_ptr<WebServer> server_;

    ed25519::KeyPair rootKey_, nextRootKey_;

    // Publishes Quill at `version` in the served folder, signed in the second form under
    // `serial` by `signers`, expiring `expiresIn` seconds from now, or in the first form
    // (serial 0).
    Publication publish(const char* version, std::int64_t serial, std::int64_t expiresIn = 30 * Day,
                        const std::vector<ed25519::KeyPair>& signers = {testSigningKey()})
    {
        const std::vector<UpdateRecord> list{publishedUpdate("Quill", version, true)};
        writeFile(served_ + "Quill/Quill.exe", QByteArray("Quill ") + version);
        const PublicationManifest manifest = buildManifest(served_, list);
        savePublishedManifest(manifest, served_);
        saveUpdateList(list, served_);
        QByteArray signature;
        if (serial == 0) {
            signature = ListSignature::create(updateListBytes(list), manifest, testSigningKey().privateKey,
                                              testSigningKey().publicKey)
                            .toBytes();
        } else {
            SignedPublication signedList;
            signedList.serial = serial;
            signedList.expires = QDateTime::currentSecsSinceEpoch() + expiresIn;
            signedList.listDigest = Sha256::of(updateListBytes(list));
            signedList.manifestText = manifest.toText();
            for (const ed25519::KeyPair& signer : signers)
                signedList.signWith(signer);
            signature = signedList.toBytes();
        }
        saveListSignature(signature, served_);
        return {updateListBytes(list), signature, QByteArray("Quill ") + version};
    }

    // Publishes "update.keys": the two test keys (the first limited to `scope` when given)
    // under `threshold`, signed by the root `signer`, after handing over from `handOverFrom`.
    void publishKeys(std::int64_t version, int threshold, bool withFirstKey, const QByteArray& scope,
                     const ed25519::KeyPair& signer, const ed25519::KeyPair* handOverFrom = nullptr)
    {
        KeyList keys;
        keys.version = version;
        keys.threshold = threshold;
        const std::int64_t expires = QDateTime::currentSecsSinceEpoch() + 365 * Day;
        if (withFirstKey)
            keys.keys.push_back({testSigningKey().publicKey, expires, scope.isEmpty() ? std::vector<QByteArray>{}
                                                                                       : std::vector<QByteArray>{scope}});
        keys.keys.push_back({otherTestSigningKey().publicKey, expires, {}});
        if (handOverFrom)
            keys.handOver(*handOverFrom, signer.publicKey);
        keys.signWith(signer);
        writeFile(served_ + "update.keys", keys.toBytes());
    }

    void putBack(const Publication& kept)
    {
        writeFile(served_ + "Quill/Quill.exe", kept.executable);
        savePublishedManifest(buildManifest(served_, {publishedUpdate("Quill", "2", true)}), served_);
        writeFile(served_ + "update.conf", kept.list);
        writeFile(served_ + "update.sig", kept.signature);
    }

    struct Result {
        int exitCode = -1;
        QString output, error;
    };

    Result run(const QStringList& arguments, std::int64_t clockShift = 0)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("QT_QPA_PLATFORM", "offscreen");
        environment.insert("XDG_CONFIG_HOME", root_.path() + "/config");
        environment.insert("XDG_CONFIG_DIRS", root_.path() + "/xdg");
        environment.insert("XDG_RUNTIME_DIR", root_.path() + "/runtime");
        environment.insert("LC_ALL", "C");
        if (clockShift != 0) {
            environment.insert("LD_PRELOAD", UPDATER_CLOCK_SHIM);
            environment.insert("UPDATER_CLOCK_SHIFT", QString::number(clockShift));
        }
        QProcess process;
        process.setProcessEnvironment(environment);
        process.start(app_ + "updater", arguments);
        if (!process.waitForFinished(60000))
            return {};
        return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
                QString::fromUtf8(process.readAllStandardOutput()), QString::fromUtf8(process.readAllStandardError())};
    }

private slots:
    void initTestCase()
    {
        rootKey_ = ed25519::generateKeyPair();
        nextRootKey_ = ed25519::generateKeyPair();
        server_ = std::make_unique<WebServer>(root_.path() + "/served");
        QVERIFY2(server_->ok(), qPrintable(server_->error()));
        QVERIFY(QDir().mkpath(root_.path() + "/runtime"));
        QFile::setPermissions(root_.path() + "/runtime", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    // The program bears a name no other test gives a process: a process of that name running
    // on this machine meanwhile would hold its update back.
    void init()
    {
        const QString row = QString::fromLatin1(QTest::currentDataTag()).replace(' ', '-').replace(',', '-');
        app_ = root_.path() + "/app-" + row + "/";
        served_ = root_.path() + "/served/" + row + "/";
        installed_ = root_.path() + "/installed-" + row + "/Quill/";
        for (const QString& folder : {app_, served_ + "Quill", installed_})
            QVERIFY(QDir().mkpath(folder));
        QVERIFY(QFile::copy(UPDATER_EXECUTABLE, app_ + "updater"));
        QFile::setPermissions(app_ + "updater", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        writeFile(installed_ + "Quill.exe", "Quill 1");
        savePrograms({registeredProgram("Quill", installed_)}, app_);
        writeFile(app_ + "trusted-keys", trustedKeysFileText(testSigningKey().publicKey));
    }

    void attacks_data()
    {
        QTest::addColumn<bool>("web");
        QTest::addColumn<QString>("attack");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("message"); // empty: the update is applied
        const QString older = olderListMessage();
        const QString expired = "The update list expired on ";
        for (const bool web : {false, true}) {
            const char* where = web ? "web" : "share";
            QTest::addRow("%s, replayed older serial", where) << web << "older serial" << 4 << older;
            QTest::addRow("%s, equal serial with other content", where) << web << "equal serial" << 4 << older;
            QTest::addRow("%s, expired list", where) << web << "expired" << 4 << expired;
            QTest::addRow("%s, first form after the second", where) << web << "first form" << 4 << older;
            // A clock ten years ahead sees every list as expired: the computer takes no update
            // until its clock is put right, and says why.
            QTest::addRow("%s, client clock far in the future", where) << web << "clock ahead" << 4 << expired;
            // A clock ten years behind sees an expired list as fresh, so a frozen list goes
            // unnoticed there; but serials need no clock: an older list is still refused.
            QTest::addRow("%s, client clock far in the past, older serial", where) << web << "clock behind" << 4
                                                                                   << older;
            // The publisher keeps a root key offline; the client trusts only the root.
            QTest::addRow("%s, key removed from the key list, then used", where)
                << web << "revoked" << 4 << "which the key list (version 2) does not name";
            QTest::addRow("%s, the old key list put back after a revocation", where)
                << web << "old key list" << 4 << "is older than one this computer has already seen (version 2)";
            QTest::addRow("%s, key used for a program outside its scope", where)
                << web << "scope" << 4 << "which may not sign the program \"Quill\"";
            QTest::addRow("%s, threshold 2 with one signature", where)
                << web << "threshold" << 4 << "carries 1 of the 2 signatures";
            QTest::addRow("%s, threshold 2 with two signatures", where) << web << "two signatures" << 0 << "";
            QTest::addRow("%s, threshold 2 met by an export and a co-signature", where) << web << "cosigned" << 0
                                                                                       << "";
            QTest::addRow("%s, a new root signed by the old one", where) << web << "handover" << 0 << "";
            QTest::addRow("%s, a new root signed by nobody", where)
                << web << "new root alone" << 4 << "which this computer does not trust";
        }
        // However the list stands, a server that answers "not modified" to a request for
        // the whole list offers nothing.
        QTest::addRow("web, frozen 304") << true << "frozen" << 4 << "answered \"not modified\"";
    }

    void attacks()
    {
        QFETCH(bool, web);
        QFETCH(QString, attack);
        QFETCH(int, exitCode);
        QFETCH(QString, message);
        const QString row = QString::fromLatin1(QTest::currentDataTag()).replace(' ', '-').replace(',', '-');
        QString location = web ? server_->location() + row + "/" : served_;
        if (attack == "frozen")
            location = server_->location() + "frozen/" + row + "/";
        writeFile(app_ + "updater.conf", location.toUtf8() + "\r\n");

        const bool rooted = QStringList{"revoked", "old key list", "scope", "threshold", "two signatures", "cosigned",
                                        "handover", "new root alone"}
                                .contains(attack);
        if (rooted)
            writeFile(app_ + "trusted-keys", "root " + rootKey_.publicKey.toBase64() + "\n");

        // What the client saw before the attack (but where the attack is the first it sees):
        // the publisher's list at serial 5, Quill 3; the attacker kept serial 4, Quill 2.
        const std::int64_t shift = attack == "clock ahead" ? TenYears : attack == "clock behind" ? -TenYears : 0;
        if (rooted)
            publishKeys(1, 1, true, {}, rootKey_);
        const Publication old = publish("2", 4);
        if (!QStringList{"expired", "clock ahead", "frozen", "scope", "threshold", "two signatures", "cosigned",
                         "handover", "new root alone"}
                 .contains(attack)) {
            publish("3", 5);
            const Result seen = run({"--check"}, shift);
            QCOMPARE(seen.exitCode, 1);
            QCOMPARE(seen.output, QStringLiteral("1 - Quill | 3\n"));
        }
        const QByteArray keysBefore = readFile(served_ + "update.keys");
        if (attack == "older serial" || attack == "clock behind")
            putBack(old);
        else if (attack == "equal serial")
            publish("2", 5);
        else if (attack == "expired")
            publish("2", 9, -Day);
        else if (attack == "first form")
            publish("2", 0);
        else if (attack == "revoked") {
            publishKeys(2, 1, false, {}, rootKey_);
            publish("2", 6);
        } else if (attack == "old key list") {
            publishKeys(2, 1, false, {}, rootKey_);
            publish("3", 6, 30 * Day, {otherTestSigningKey()});
            QCOMPARE(run({"--check"}).exitCode, 1);
            writeFile(served_ + "update.keys", keysBefore);
            publish("2", 7);
        } else if (attack == "scope") {
            publishKeys(2, 1, true, "Other", rootKey_);
            publish("2", 6);
        } else if (attack == "threshold" || attack == "two signatures") {
            publishKeys(2, 2, true, {}, rootKey_);
            publish("2", 6, 30 * Day,
                    attack == "threshold" ? std::vector{testSigningKey()}
                                          : std::vector{testSigningKey(), otherTestSigningKey()});
        } else if (attack == "cosigned") {
            // Exported with one key; the second signer runs --cosign on the served folder.
            publishKeys(2, 2, true, {}, rootKey_);
            publish("2", 6);
            const QString keyFile = root_.path() + "/config/Updater/signing-key.pem";
            if (!QFile::exists(keyFile))
                writeSigningKeyFile(keyFile, ed25519::privateKeyToPem(otherTestSigningKey().privateKey));
            const Result cosigned = run({"--cosign", served_});
            QVERIFY2(cosigned.exitCode == 0, qPrintable(cosigned.output + cosigned.error));
        } else if (attack == "handover" || attack == "new root alone") {
            publishKeys(2, 1, true, {}, nextRootKey_, attack == "handover" ? &rootKey_ : nullptr);
            publish("2", 6);
        } else {
            publish("2", 6);
        }

        const Result result = run({"--update-all"}, shift);
        QVERIFY2(result.exitCode == exitCode, qPrintable(result.output + result.error));
        QVERIFY2(result.error.contains(message), qPrintable(result.error));
        const bool applied = message.isEmpty();
        QCOMPARE(readFile(installed_ + "Quill.exe"), applied ? QByteArray("Quill 2") : QByteArray("Quill 1"));
        std::vector<ProgramRecord> programs;
        loadPrograms(programs, app_);
        QCOMPARE(programs.size(), std::size_t(1));
        QCOMPARE(readText(programs.front().version), applied ? QStringLiteral("2") : QStringLiteral("1"));
    }
};

QTEST_GUILESS_MAIN(SignedListAttackTest)
#include "SignedListAttackTest.moc"
