// The worked examples of the signed formats in the README, read out of it and held against
// the client's own parser and verifier, so that the documentation cannot drift from the code.
#include "engine/KeyList.h"
#include "engine/ListFreshness.h"
#include "engine/ManifestBuilder.h"
#include "engine/PublicationCheck.h"
#include "engine/PublicationSigning.h"
#include "engine/SignedPublication.h"
#include "store/TrustedKeys.h"
#include "tests/support/Fixtures.h"
#include "tests/support/RecordLists.h"
#include "tests/support/SigningFixtures.h"

#include <QDateTime>
#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// The README's fenced blocks, each as its lines with their line feeds.
QList<QByteArray> fencedBlocks()
{
    QList<QByteArray> blocks;
    const QList<QByteArray> lines = readFile(QStringLiteral(UPDATER_README)).split('\n');
    std::optional<QByteArray> open;
    for (const QByteArray& line : lines) {
        if (line.startsWith("```")) {
            if (open)
                blocks << *open;
            open = open ? std::nullopt : std::optional(QByteArray());
        } else if (open) {
            *open += line + '\n';
        }
    }
    return blocks;
}

// The first block after the one that begins with `opening` that begins with `start`.
QByteArray blockAfter(const QList<QByteArray>& blocks, const QByteArray& opening, const QByteArray& start)
{
    bool seen = false;
    for (const QByteArray& block : blocks) {
        if (seen && block.startsWith(start))
            return block;
        seen = seen || block.startsWith(opening);
    }
    return {};
}

QByteArray blockStarting(const QList<QByteArray>& blocks, const QByteArray& start)
{
    for (const QByteArray& block : blocks)
        if (block.startsWith(start))
            return block;
    return {};
}

const QByteArray SignatureExample = "Updater signed list 2\nserial 1\n";
const QByteArray KeyListExample = "Updater key list 1\nversion 1\n";

} // namespace

class SignedFormatExamplesTest : public QObject {
    Q_OBJECT

    QList<QByteArray> blocks_ = fencedBlocks();
    // The time the examples are judged at: before the list and the keys expire.
    const std::int64_t now_ = QDateTime::fromString("2027-01-01T00:00:00Z", Qt::ISODate).toSecsSinceEpoch();

    // The example's "update.conf" and its folder: Tool at version 2, the whole folder.
    QByteArray list_ = recordBytes(1, "Tool", "", "2", 1);

private slots:
    void theSignatureExampleIsGenuine()
    {
        const QByteArray signedBytes = blockStarting(blocks_, SignatureExample);
        const QByteArray signatureLine = blockAfter(blocks_, SignatureExample, "signature ");
        QVERIFY(!signedBytes.isEmpty() && !signatureLine.isEmpty());
        const SignedPublication publication = SignedPublication::parse(signedBytes + signatureLine);
        QCOMPARE(publication.signedBytes(), signedBytes);
        QCOMPARE(publication.goodSigners(), std::vector{testSigningKey().publicKey});
        QVERIFY(publication.names(list_));
        QTemporaryDir folder;
        QVERIFY(QDir().mkpath(folder.filePath("Tool")));
        writeFile(folder.filePath("Tool/Tool.exe"), "new");
        QCOMPARE(buildManifest(folder.path() + "/", recordsFrom<UpdateRecord>(list_)).toText(), publication.manifestText);
        const PublicationVerdict verdict =
            verifyPublication(list_, signedBytes + signatureLine, {testSigningKey().publicKey});
        QVERIFY2(verdict.accepted(), qPrintable(verdict.reason));
    }

    // The root's list asks for both keys: the exported signature alone is refused, the
    // co-signature makes it whole.
    void theKeyListExampleHoldsAndAsksForBothSignatures()
    {
        const QByteArray keysSigned = blockStarting(blocks_, KeyListExample);
        const QByteArray keysSignature = blockAfter(blocks_, KeyListExample, "signature ");
        const QByteArray cosignature = blockAfter(blocks_, keysSignature, "signature ");
        const QByteArray trustedKeysLine = blockStarting(blocks_, "root ");
        QVERIFY(!keysSigned.isEmpty() && !keysSignature.isEmpty() && !cosignature.isEmpty() &&
                !trustedKeysLine.isEmpty());

        TrustedKeys trusted;
        trusted.required = true;
        parseTrustedKeys(trustedKeysLine, "trusted-keys", &trusted.roots);
        QCOMPARE(trusted.roots.size(), std::size_t(1));
        const KeyListVerdict keys = judgeKeyList(keysSigned + keysSignature, std::nullopt, trusted);
        QVERIFY2(keys.refusal.isEmpty(), qPrintable(keys.refusal));
        QCOMPARE(keys.keyList->toBytes(), keysSigned + keysSignature);
        QCOMPARE(keys.keyList->threshold, 2);
        QCOMPARE(keys.keyList->keys.size(), std::size_t(2));
        QCOMPARE(keys.keyList->keys[1].publicKey, otherTestSigningKey().publicKey);
        QCOMPARE(keys.keyList->keys[1].programs, std::vector<QByteArray>{"Tool"});

        const QByteArray exported = blockStarting(blocks_, SignatureExample) +
                                    blockAfter(blocks_, SignatureExample, "signature ");
        const PublicationVerdict alone = verifyPublication(list_, exported, trusted, {&*keys.keyList, now_});
        QVERIFY2(alone.reason.contains("carries 1 of the 2 signatures"), qPrintable(alone.reason));
        const PublicationVerdict both = verifyPublication(list_, exported + cosignature, trusted, {&*keys.keyList, now_});
        QVERIFY2(both.accepted(), qPrintable(both.reason));
    }

    // The commands shown sign the key list as shown, where the tools are at hand.
    void theOpensslCommandsGiveTheSignatureShown()
    {
        if (QStandardPaths::findExecutable("openssl").isEmpty() || QStandardPaths::findExecutable("xxd").isEmpty())
            QSKIP("openssl and xxd are not installed");
        const QByteArray commands = blockStarting(blocks_, "printf '302e0201");
        QVERIFY(!commands.isEmpty());
        QTemporaryDir work;
        writeFile(work.filePath("keys-signed.txt"), blockStarting(blocks_, KeyListExample));
        QProcess shell;
        shell.setWorkingDirectory(work.path());
        shell.start("sh", {"-e", "-c", QString::fromLatin1(commands)});
        QVERIFY(shell.waitForFinished(60000));
        QCOMPARE(shell.exitCode(), 0);
        const QList<QByteArray> printed = shell.readAllStandardOutput().split('\n');
        QVERIFY(printed.size() >= 2);
        QCOMPARE("root " + printed[0] + '\n', blockStarting(blocks_, "root "));
        QCOMPARE("signature " + printed[1] + '\n', blockAfter(blocks_, KeyListExample, "signature "));
    }
};

QTEST_GUILESS_MAIN(SignedFormatExamplesTest)
#include "SignedFormatExamplesTest.moc"
