#include "engine/Ed25519.h"
#include "engine/Sha256.h"
#include "tests/support/SigningFixtures.h"

#include <QtTest>

// Known answers from the standards, so that a wrong use of the library cannot pass by
// agreeing with itself.
class CryptoTest : public QObject {
    Q_OBJECT

private slots:
    void sha256_data()
    {
        QTest::addColumn<QByteArray>("message");
        QTest::addColumn<QByteArray>("digest");
        QTest::addRow("empty") << QByteArray()
                               << QByteArray("e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
        QTest::addRow("abc") << QByteArray("abc")
                             << QByteArray("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
        QTest::addRow("a million a") << QByteArray(1'000'000, 'a')
                                     << QByteArray("cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
    }

    void sha256()
    {
        QFETCH(QByteArray, message);
        QFETCH(QByteArray, digest);
        QCOMPARE(Sha256::of(message).toHex(), digest);
        // The same in uneven pieces, and the hasher starts afresh after finish().
        Sha256 hash;
        hash.add("junk", 4);
        hash.finish();
        for (qsizetype at = 0; at < message.size(); at += 8193)
            hash.add(QByteArrayView(message).sliced(at, std::min<qsizetype>(8193, message.size() - at)));
        QCOMPARE(hash.finish().toHex(), digest);
    }

    void ed25519KnownAnswer()
    {
        const ed25519::KeyPair key = testSigningKey();
        QCOMPARE(ed25519::publicKeyOf(key.privateKey), key.publicKey);
        QCOMPARE(ed25519::publicKeyOf(otherTestSigningKey().privateKey), otherTestSigningKey().publicKey);
        const QByteArray signature = ed25519::sign(key.privateKey, QByteArray());
        QCOMPARE(signature.toHex(), QByteArray("e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e065224901555fb8821"
                                               "590a33bacc61e39701cf9b46bd25bf5f0595bbe24655141438e7a100b"));
        QVERIFY(ed25519::verify(key.publicKey, QByteArray(), signature));
    }

    void ed25519Refusals_data()
    {
        QTest::addColumn<int>("change");
        QTest::addRow("one bit of the message") << 0;
        QTest::addRow("one bit of the signature") << 1;
        QTest::addRow("another key") << 2;
        QTest::addRow("a signature cut short") << 3;
        QTest::addRow("a key cut short") << 4;
    }

    void ed25519Refusals()
    {
        QFETCH(int, change);
        const ed25519::KeyPair key = testSigningKey();
        QByteArray message("update list bytes");
        QByteArray signature = ed25519::sign(key.privateKey, message);
        QByteArray publicKey = key.publicKey;
        QVERIFY(ed25519::verify(publicKey, message, signature));
        switch (change) {
        case 0: message[3] = char(message[3] ^ 1); break;
        case 1: signature[40] = char(signature[40] ^ 1); break;
        case 2: publicKey = otherTestSigningKey().publicKey; break;
        case 3: signature.chop(1); break;
        case 4: publicKey.chop(1); break;
        }
        QVERIFY(!ed25519::verify(publicKey, message, signature));
    }

    void newPairsSignAndKeepThroughPem()
    {
        const ed25519::KeyPair pair = ed25519::generateKeyPair();
        QVERIFY(pair.privateKey != ed25519::generateKeyPair().privateKey);
        const QByteArray pem = ed25519::privateKeyToPem(pair.privateKey);
        QVERIFY(pem.startsWith("-----BEGIN PRIVATE KEY-----"));
        QCOMPARE(ed25519::privateKeyFromPem(pem), pair.privateKey);
        QVERIFY(ed25519::verify(pair.publicKey, "m", ed25519::sign(pair.privateKey, "m")));
        QVERIFY_THROWS_EXCEPTION(std::exception, ed25519::privateKeyFromPem("-----BEGIN PRIVATE KEY-----\nxx\n"));
    }
};

QTEST_GUILESS_MAIN(CryptoTest)
#include "CryptoTest.moc"
