// Further signers add their signatures to a publication another exported, for a key list that
// asks for more than one: what they signed stays as it was, nothing not as signed gains a
// signature, and two of them at once both end up in the file or are told why not.
#include "engine/KeyList.h"
#include "engine/KeyListPublishing.h"
#include "engine/ListSignature.h"
#include "engine/ManifestBuilder.h"
#include "engine/PublicationCheck.h"
#include "engine/PublicationCosigning.h"
#include "engine/PublicationSigning.h"
#include "engine/SignedPublication.h"
#include "engine/SigningTurn.h"
#include "engine/UpdateError.h"
#include "store/RecordText.h"
#include "tests/support/Fixtures.h"
#include "tests/support/SigningFixtures.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <latch>
#include <thread>

namespace {

constexpr std::int64_t Day = 24 * 3600;

UpdateRecord toolUpdate()
{
    UpdateRecord record{};
    record.id = 1;
    storeText(record.name, QStringLiteral("Tool"));
    storeText(record.version, QStringLiteral("2"));
    record.complete = 1;
    return record;
}

// What a client that trusts only `root` makes of the folder now.
PublicationVerdict clientVerdict(const QString& folder, const QByteArray& root)
{
    TrustedKeys trusted;
    trusted.roots = {root};
    trusted.required = true;
    const KeyList keys = KeyList::parse(readFile(folder + "update.keys"));
    return verifyPublication(readFile(folder + "update.conf"), readFile(folder + "update.sig"), trusted,
                             {&keys, QDateTime::currentSecsSinceEpoch()});
}

} // namespace

class CosigningTest : public QObject {
    Q_OBJECT

    QTemporaryDir root_;
    QString folder_;
    ed25519::KeyPair rootKey_ = ed25519::generateKeyPair();
    ed25519::KeyPair thirdKey_ = ed25519::generateKeyPair();

    // The key list: the two test keys and a third, each expiring `expiresIn` from now, under
    // `threshold`.
    void publishKeys(int threshold, std::int64_t expiresIn = 365 * Day,
                     const std::vector<ed25519::KeyPair>& listed = {})
    {
        KeyList keys;
        keys.threshold = threshold;
        const std::int64_t expires = QDateTime::currentSecsSinceEpoch() + expiresIn;
        for (const ed25519::KeyPair& key :
             listed.empty() ? std::vector{testSigningKey(), otherTestSigningKey(), thirdKey_} : listed)
            keys.keys.push_back({key.publicKey, expires, {}});
        keys.signWith(rootKey_);
        writeFile(folder_ + "update.keys", keys.toBytes());
    }

    // Tool exported and signed by `exporter`, as the console's export does.
    void exportSigned(const ed25519::KeyPair& exporter)
    {
        const std::vector<UpdateRecord> list{toolUpdate()};
        writeFile(folder_ + "update.conf", updateListBytes(list));
        saveListSignature(listSignatureFor(list, buildManifest(folder_, list), exporter,
                                           {3, QDateTime::currentSecsSinceEpoch() + 30 * Day}),
                          folder_);
    }

private slots:
    void init()
    {
        folder_ = root_.path() + "/" + QString::fromLatin1(QTest::currentDataTag()).replace(' ', '-') + "-" +
                  QString::fromLatin1(QTest::currentTestFunction()) + "/";
        QVERIFY(QDir().mkpath(folder_ + "Tool"));
        writeFile(folder_ + "Tool/Tool.exe", "program version 2");
    }

    // An export and a co-signature meet a threshold of 2; the exported bytes are kept as they
    // were, and a client that trusts only the root accepts the list.
    void aCosignatureMeetsTheThreshold()
    {
        publishKeys(2);
        exportSigned(testSigningKey());
        QVERIFY(clientVerdict(folder_, rootKey_.publicKey).reason.contains("carries 1 of the 2 signatures"));
        const QByteArray exported = readFile(folder_ + "update.sig");

        const Cosigning done = cosignPublication(folder_, otherTestSigningKey(), QDateTime::currentSecsSinceEpoch());
        QCOMPARE(done.threshold, 2);
        const QByteArray cosigned = readFile(folder_ + "update.sig");
        QVERIFY(cosigned.startsWith(exported));
        const SignedPublication publication = SignedPublication::parse(cosigned);
        QCOMPARE(publication.goodSigners(), (std::vector{testSigningKey().publicKey, otherTestSigningKey().publicKey}));
        QCOMPARE(publication.serial, 3);
        const PublicationVerdict verdict = clientVerdict(folder_, rootKey_.publicKey);
        QVERIFY2(verdict.accepted(), qPrintable(verdict.reason));
    }

    // Nothing not as signed, and no key the root does not stand behind, gains a signature;
    // the file stays as it was.
    void whatIsNotCosigned_data()
    {
        QTest::addColumn<QString>("state");
        QTest::addColumn<bool>("untrusted"); // UntrustedPublication rather than another error
        QTest::addColumn<QString>("message");
        QTest::addRow("nothing published") << "unpublished" << false << "There is no";
        QTest::addRow("the first signing form") << "first form" << true << "is in the first signing form";
        QTest::addRow("a published file changed") << "file" << true << "Tool/Tool.exe\" is no longer the one signed";
        QTest::addRow("a file added") << "added" << true << "Tool/extra.dll\" is no longer the one signed";
        QTest::addRow("the list replaced") << "list" << true << "does not sign the update list beside it";
        QTest::addRow("signed by this key already") << "signed already" << true << "carries this key's signature";
        QTest::addRow("a signature that does not hold") << "forged" << true << "does not hold over what it signs";
        QTest::addRow("no key list") << "no key list" << true << "There is no key list";
        QTest::addRow("a key list the root did not sign") << "key list changed" << true
                                                          << "signature of the key list \"update.keys\"";
        QTest::addRow("this key not in the key list") << "not listed" << true << "does not name this signing key";
        QTest::addRow("this key expired in the key list") << "expired" << true << "expired on";
        QTest::addRow("another signer at work") << "busy" << false << "is in progress";
    }
    void whatIsNotCosigned()
    {
        QFETCH(QString, state);
        QFETCH(bool, untrusted);
        QFETCH(QString, message);
        const ed25519::KeyPair cosigner = otherTestSigningKey();
        if (state == "not listed")
            publishKeys(2, 365 * Day, {testSigningKey(), thirdKey_});
        else if (state == "expired")
            publishKeys(2, -Day);
        else if (state != "no key list")
            publishKeys(2);
        if (state == "key list changed")
            writeFile(folder_ + "update.keys", readFile(folder_ + "update.keys").replace("threshold 2", "threshold 1"));
        if (state == "first form") {
            const std::vector<UpdateRecord> list{toolUpdate()};
            writeFile(folder_ + "update.conf", updateListBytes(list));
            saveListSignature(ListSignature::create(updateListBytes(list), buildManifest(folder_, list),
                                                    testSigningKey().privateKey, testSigningKey().publicKey)
                                  .toBytes(),
                              folder_);
        } else if (state != "unpublished") {
            exportSigned(state == "signed already" ? cosigner : testSigningKey());
        }
        if (state == "file")
            writeFile(folder_ + "Tool/Tool.exe", "program version 3");
        else if (state == "added")
            writeFile(folder_ + "Tool/extra.dll", "extra");
        else if (state == "list")
            writeFile(folder_ + "update.conf", recordBytes(1, "Tool", "", "3"));
        else if (state == "forged") {
            // The exporter's signature made over other bytes: well formed, not genuine.
            SignedPublication publication = SignedPublication::parse(readFile(folder_ + "update.sig"));
            publication.signers.front().signature = ed25519::sign(testSigningKey().privateKey, "other bytes");
            writeFile(folder_ + "update.sig", publication.toBytes());
        }
        const auto published = [&] {
            return QFile::exists(folder_ + "update.sig") ? readFile(folder_ + "update.sig") : QByteArray();
        };
        const QByteArray before = published();
        std::optional<SigningTurn> otherSigner;
        if (state == "busy")
            otherSigner.emplace(folder_);

        QString refusal;
        bool refusedAsUntrusted = false;
        try {
            if (state == "busy")
                // Only the wait is shortened: the refusal is the same after two minutes.
                (void)SigningTurn(folder_, std::chrono::milliseconds(50));
            else
                cosignPublication(folder_, cosigner, QDateTime::currentSecsSinceEpoch());
        } catch (const UntrustedPublication& error) {
            refusedAsUntrusted = true;
            refusal = QString::fromUtf8(error.what());
        } catch (const std::exception& error) {
            refusal = QString::fromUtf8(error.what());
        }
        QVERIFY2(refusal.contains(message), qPrintable(refusal));
        QCOMPARE(refusedAsUntrusted, untrusted);
        QCOMPARE(published(), before);
    }

    // Two further signers at once: each waits for the other's turn and reads what the other
    // left, so the file ends with every signature.
    void twoCosignersAtOnceKeepBothSignatures()
    {
        publishKeys(3);
        exportSigned(testSigningKey());
        std::latch start(2);
        QString failures[2];
        const ed25519::KeyPair cosigners[2] = {otherTestSigningKey(), thirdKey_};
        std::vector<std::thread> threads;
        for (int i = 0; i < 2; ++i)
            threads.emplace_back([&, i] {
                start.arrive_and_wait();
                try {
                    cosignPublication(folder_, cosigners[i], QDateTime::currentSecsSinceEpoch());
                } catch (const std::exception& error) {
                    failures[i] = QString::fromUtf8(error.what());
                }
            });
        for (std::thread& thread : threads)
            thread.join();
        QCOMPARE(failures[0] + failures[1], QString());
        const SignedPublication publication = SignedPublication::parse(readFile(folder_ + "update.sig"));
        QCOMPARE(publication.goodSigners().size(), std::size_t(3));
        const PublicationVerdict verdict = clientVerdict(folder_, rootKey_.publicKey);
        QVERIFY2(verdict.accepted(), qPrintable(verdict.reason));
    }

    // A co-signer that finds another at work waits, then signs what the other left: here the
    // other's turn is held by the test, which adds a signature meanwhile.
    void aCosignerWaitingForTheTurnSignsWhatTheOtherLeft()
    {
        publishKeys(3);
        exportSigned(testSigningKey());
        std::optional<SigningTurn> other(std::in_place, folder_);
        QString failure;
        std::thread waiting([&] {
            try {
                cosignPublication(folder_, thirdKey_, QDateTime::currentSecsSinceEpoch());
            } catch (const std::exception& error) {
                failure = QString::fromUtf8(error.what());
            }
        });
        SignedPublication first = SignedPublication::parse(readFile(folder_ + "update.sig"));
        first.signWith(otherTestSigningKey());
        saveListSignature(first.toBytes(), folder_);
        other.reset();
        waiting.join();
        QCOMPARE(failure, QString());
        const SignedPublication publication = SignedPublication::parse(readFile(folder_ + "update.sig"));
        QCOMPARE(publication.goodSigners(),
                 (std::vector{testSigningKey().publicKey, otherTestSigningKey().publicKey, thirdKey_.publicKey}));
    }
};

QTEST_GUILESS_MAIN(CosigningTest)
#include "CosigningTest.moc"
