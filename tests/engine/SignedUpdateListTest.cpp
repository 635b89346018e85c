#include "engine/KeyList.h"
#include "engine/ManifestBuilder.h"
#include "engine/PublicationCheck.h"
#include "engine/PublicationSigning.h"
#include "engine/UpdateListCheck.h"
#include "tests/support/Fixtures.h"
#include "tests/support/RecordLists.h"
#include "tests/support/SigningFixtures.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

// The check's reading of "update.conf" on a computer that trusts publishers' keys, and on
// one that does not.
class SignedUpdateListTest : public QObject {
    Q_OBJECT

    QTemporaryDir root_;
    QString folder_;
    std::vector<ProgramRecord> programs_;
    std::vector<UpdateRecord> list_;

    void publish(const std::vector<UpdateRecord>& list, const ed25519::KeyPair* key)
    {
        writeFile(folder_ + "update.conf", updateListBytes(list));
        if (key)
            saveListSignature(listSignatureFor(list, folder_, *key), folder_);
    }

    UpdateListReading read(const TrustedKeys& trusted, std::chrono::milliseconds retryFor = {})
    {
        return readUpdateList({folder_ + "update.conf", programs_, retryFor, trusted});
    }

private slots:
    void init()
    {
        folder_ = root_.path() + u'/' + QTest::currentDataTag() + QTest::currentTestFunction() + u'/';
        QVERIFY(QDir().mkpath(folder_ + "Tool"));
        writeFile(folder_ + "Tool/Tool.exe", "new");
        programs_ = recordsFrom<ProgramRecord>(recordBytes(1, "Tool", "/opt/Tool/", "1"));
        list_ = recordsFrom<UpdateRecord>(recordBytes(7, "Tool", "", "2"));
    }

    void readings_data()
    {
        QTest::addColumn<int>("signer");    // 0 none, 1 the trusted key, 2 another key, 3 the trusted key, then
                                            // update.sig grown to 2 GiB
        QTest::addColumn<int>("trust");     // 0 no trusted-keys file, 1 the key, 2 a file without keys
        QTest::addColumn<QString>("refusal");
        QTest::addRow("unsigned, nothing trusted: as ever") << 0 << 0 << "";
        QTest::addRow("signed, nothing trusted: as ever") << 1 << 0 << "";
        QTest::addRow("signed by the trusted key") << 1 << 1 << "";
        QTest::addRow("unsigned, a key trusted") << 0 << 1 << "there is no signature file";
        QTest::addRow("signed by another key") << 2 << 1 << "which this computer does not trust";
        QTest::addRow("a trusted-keys file without a usable key") << 1 << 2 << "which this computer does not trust";
        QTest::addRow("an update.sig of 2 GiB, refused unread") << 3 << 1 << "more than the";
    }

    void readings()
    {
        QFETCH(int, signer);
        QFETCH(int, trust);
        QFETCH(QString, refusal);
        const ed25519::KeyPair trustedKey = testSigningKey(), otherKey = otherTestSigningKey();
        publish(list_, signer == 0 ? nullptr : signer == 2 ? &otherKey : &trustedKey);
        if (signer == 3)
            QVERIFY(QFile::resize(folder_ + "update.sig", qint64(2) << 30));
        TrustedKeys trusted;
        trusted.required = trust != 0;
        if (trust == 1)
            trusted.keys.push_back(trustedKey.publicKey);

        const UpdateListReading reading = read(trusted);
        QVERIFY(!reading.failure);
        QVERIFY(reading.fileRead);
        if (refusal.isEmpty()) {
            QVERIFY(reading.refusal.isEmpty());
            QCOMPARE(reading.found.size(), std::size_t(1));
            QCOMPARE(reading.found.front().text, QStringLiteral("7 - Tool | 2"));
            QCOMPARE(reading.manifest.has_value(), trust == 1);
        } else {
            QVERIFY2(reading.refusal.startsWith(untrustedListMessage() + ": ") && reading.refusal.contains(refusal),
                     qPrintable(reading.refusal));
            QVERIFY(reading.updates.empty());
            QVERIFY(reading.found.empty());
        }
    }

    // An older signature beside a new list is what a reader meets while a publication is
    // replaced: a quick look leaves it to a second reading, which gives up after its time.
    void signatureForAnotherList()
    {
        const ed25519::KeyPair key = testSigningKey();
        publish(list_, &key);
        const QByteArray older = readFile(folder_ + "update.sig");
        publish(recordsFrom<UpdateRecord>(recordBytes(7, "Tool", "", "3")), &key);
        writeFile(folder_ + "update.sig", older);
        TrustedKeys trusted;
        trusted.keys = {key.publicKey};
        trusted.required = true;

        UpdateListReading quick = read(trusted);
        QVERIFY(quick.otherList && quick.passing && !quick.fileRead && quick.refusal.isEmpty());
        UpdateListCheck check;
        QVERIFY(check.worthRetrying(quick));

        const UpdateListReading patient = read(trusted, std::chrono::milliseconds(200));
        QVERIFY(!patient.otherList && patient.fileRead && patient.updates.empty());
        QVERIFY2(patient.refusal.contains("is for another update list"), qPrintable(patient.refusal));
    }

    // The user hears of a refusal once, not at every tick; after a list is accepted, a new
    // refusal is news again.
    void refusalIsToldOnce()
    {
        UpdateListCheck check;
        UpdateListReading refused;
        refused.fileRead = true;
        refused.refusal = untrustedListMessage() + ": there is no signature file.";
        QCOMPARE(check.refusalToTell(refused), std::optional<QString>(refused.refusal));
        QCOMPARE(check.refusalToTell(refused), std::nullopt);
        UpdateListReading accepted;
        accepted.fileRead = true;
        QCOMPARE(check.refusalToTell(accepted), std::nullopt);
        QCOMPARE(check.refusalToTell(refused), std::optional<QString>(refused.refusal));
    }

    // A list read and remembered is read again when its signature file changes, so that a
    // signature replaced under an unchanged list is judged.
    void changedSignatureIsReadAgain()
    {
        const ed25519::KeyPair key = testSigningKey();
        publish(list_, &key);
        UpdateListCheck check;
        check.setTrustedKeys(trustingKey(key.publicKey));
        const UpdateListRequest request = check.request(folder_, programs_, UpdateListCheck::Way::ReadHere);
        UpdateListReading reading = readUpdateList(request);
        QVERIFY(reading.refusal.isEmpty());
        // An old stamp, so that the check may trust it.
        const QDateTime old = QDateTime::currentDateTime().addSecs(-60);
        QFile listFile(folder_ + "update.conf");
        QVERIFY(listFile.open(QIODevice::ReadWrite) && listFile.setFileTime(old, QFileDevice::FileModificationTime));
        listFile.close();
        reading = readUpdateList(request);
        check.remember(request, reading);
        QCOMPARE(check.plan(folder_, programs_), UpdateListCheck::Way::Unchanged);
        writeFile(folder_ + "update.sig", "forged");
        QCOMPARE(check.plan(folder_, programs_), UpdateListCheck::Way::ReadHere);
    }

    // Where a root key is trusted, a new key list (a key revoked) is judged at the next check
    // although the list and its signature stay as they were.
    void changedKeyListIsReadAgain()
    {
        const ed25519::KeyPair root = ed25519::generateKeyPair();
        const ed25519::KeyPair key = testSigningKey();
        const std::int64_t year = QDateTime::currentSecsSinceEpoch() + 365 * 24 * 3600;
        const auto publishKeys = [&](std::int64_t version, bool withKey) {
            KeyList keys;
            keys.version = version;
            keys.keys = {{otherTestSigningKey().publicKey, year, {}}};
            if (withKey)
                keys.keys.push_back({key.publicKey, year, {}});
            keys.signWith(root);
            writeFile(folder_ + "update.keys", keys.toBytes());
        };
        publishKeys(1, true);
        publish(list_, &key);
        const QDateTime old = QDateTime::currentDateTime().addSecs(-60);
        for (const char* name : {"update.conf", "update.sig", "update.keys"}) {
            QFile file(folder_ + name);
            QVERIFY(file.open(QIODevice::ReadWrite) && file.setFileTime(old, QFileDevice::FileModificationTime));
        }
        TrustedKeys trusted;
        trusted.required = true;
        trusted.roots = {root.publicKey};
        UpdateListCheck check;
        check.setTrustedKeys(trusted);
        UpdateListCheck::Look look = check.look(folder_, programs_, false);
        QVERIFY2(look.reading.refusal.isEmpty(), qPrintable(look.reading.refusal));
        QCOMPARE(look.reading.found.size(), std::size_t(1));
        check.remember(look.request, look.reading);
        QCOMPARE(check.plan(folder_, programs_), UpdateListCheck::Way::Unchanged);

        publishKeys(2, false);
        look = check.look(folder_, programs_, false);
        QCOMPARE(look.way, UpdateListCheck::Way::ReadHere);
        QVERIFY2(look.reading.refusal.contains("which the key list (version 2) does not name"),
                 qPrintable(look.reading.refusal));
        QVERIFY(look.reading.found.empty());
    }

    // A list that never changes on the share, as a frozen one does, costs one look while it
    // is fresh; once it expires the window reads it again and refuses it, once.
    void unchangedListIsRefusedOnceExpired()
    {
        const ed25519::KeyPair key = testSigningKey();
        writeFile(folder_ + "update.conf", updateListBytes(list_));
        saveListSignature(listSignatureFor(list_, buildManifest(folder_, list_), key,
                                           {1, QDateTime::currentSecsSinceEpoch() + 2}),
                          folder_);
        const QDateTime old = QDateTime::currentDateTime().addSecs(-60);
        for (const char* name : {"update.conf", "update.sig"}) {
            QFile file(folder_ + name);
            QVERIFY(file.open(QIODevice::ReadWrite) && file.setFileTime(old, QFileDevice::FileModificationTime));
        }
        UpdateListCheck check;
        check.setTrustedKeys(trustingKey(key.publicKey));
        UpdateListCheck::Look look = check.look(folder_, programs_, false);
        QVERIFY(look.reading.refusal.isEmpty() && look.reading.found.size() == 1);
        check.remember(look.request, look.reading);
        QCOMPARE(check.plan(folder_, programs_), UpdateListCheck::Way::Unchanged);

        QTRY_VERIFY_WITH_TIMEOUT(check.plan(folder_, programs_) != UpdateListCheck::Way::Unchanged, 10000);
        look = check.look(folder_, programs_, false);
        QVERIFY2(look.reading.refusal.startsWith("The update list expired on "), qPrintable(look.reading.refusal));
        QVERIFY(look.reading.found.empty());
        check.remember(look.request, look.reading);
        QVERIFY(check.refusalToTell(look.reading).has_value());
        QVERIFY(check.lastFound().empty());
        look = check.look(folder_, programs_, false);
        QVERIFY(!check.refusalToTell(look.reading).has_value());
    }
};

QTEST_GUILESS_MAIN(SignedUpdateListTest)
#include "SignedUpdateListTest.moc"
