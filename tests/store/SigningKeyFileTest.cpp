#include "engine/PublicationSigning.h"
#include "store/SigningKeyFile.h"
#include "tests/support/Fixtures.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

namespace {

unsigned modeOf(const QString& fileName)
{
    struct stat info {};
    ::stat(QFile::encodeName(fileName).constData(), &info);
    return info.st_mode & 07777;
}

} // namespace

class SigningKeyFileTest : public QObject {
    Q_OBJECT

    QTemporaryDir root_;

private slots:
    // A new key is private to its owner from its first byte on, lives in the user's folder
    // (made when missing), and reads back as the same pair; a second one never replaces it.
    void createdPrivateAndKept()
    {
        const QString keyFile = signingKeyFileName(root_.path() + "/config/Updater/");
        QVERIFY(!loadSigningKey(keyFile));
        const ed25519::KeyPair created = createSigningKey(keyFile);
        QCOMPARE(modeOf(keyFile), 0600u);
        const std::optional<ed25519::KeyPair> loaded = loadSigningKey(keyFile);
        QVERIFY(loaded);
        QCOMPARE(loaded->privateKey, created.privateKey);
        QCOMPARE(loaded->publicKey, created.publicKey);
        QCOMPARE(publicKeyText(created.publicKey).size(), 44);
        QVERIFY_THROWS_EXCEPTION(SigningKeyFileError, createSigningKey(keyFile));
        QCOMPARE(loadSigningKey(keyFile)->privateKey, created.privateKey);
    }

    void readableByOthersRefused_data()
    {
        QTest::addColumn<unsigned>("mode");
        QTest::addRow("readable by all") << 0644u;
        QTest::addRow("readable by the group") << 0640u;
        QTest::addRow("writable by others") << 0602u;
    }

    void readableByOthersRefused()
    {
        QFETCH(unsigned, mode);
        const QString keyFile = signingKeyFileName(root_.path() + u'/' + QTest::currentDataTag() + u'/');
        createSigningKey(keyFile);
        QVERIFY(::chmod(QFile::encodeName(keyFile).constData(), mode) == 0);
        try {
            loadSigningKey(keyFile);
            QFAIL("a key others may read was used");
        } catch (const SigningKeyFileError& error) {
            QVERIFY2(QString::fromStdString(error.what()).contains("chmod 600"), error.what());
        }
    }

    void damagedKeyFileIsAnError()
    {
        const QString keyFile = signingKeyFileName(root_.path() + "/damaged/");
        createSigningKey(keyFile);
        writeFile(keyFile, "-----BEGIN PRIVATE KEY-----\nAAAA\n-----END PRIVATE KEY-----\n");
        QVERIFY(::chmod(QFile::encodeName(keyFile).constData(), 0600) == 0);
        QVERIFY_THROWS_EXCEPTION(std::exception, loadSigningKey(keyFile));
    }
};

QTEST_GUILESS_MAIN(SigningKeyFileTest)
#include "SigningKeyFileTest.moc"
