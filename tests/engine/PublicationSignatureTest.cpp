/*
 * Tests the signing and checking of a published update folder from end to end. publish writes
 * update.conf and a signature over it, together with a manifest built from the folder's files.
 * clientOutcome then acts as a client: it verifies the list against trusted keys, reads the
 * program's files as an update would copy them, and compares them with the signed manifest. The
 * tampering rows change one thing after publishing and expect a specific message. Other tests feed
 * malformed signature files straight to verifyPublication, and one reads a signature file written
 * outside this code.
 */
#include "engine/FindFiles.h"
#include "engine/ListSignature.h"
#include "engine/ManifestBuilder.h"
#include "engine/ManifestCheck.h"
#include "engine/PublicationCheck.h"
#include "engine/PublicationSigning.h"
#include "engine/Sha256.h"
#include "engine/SignedPublication.h"
#include "platform/TemporaryNames.h"
#include "store/RecordText.h"
#include "tests/support/Fixtures.h"
#include "tests/support/SigningFixtures.h"

#include <QDateTime>
#include <QDir>
#include <QTimeZone>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace {

UpdateRecord update(const QString& name, const QString& version, bool complete)
{
    // complete is stored as 1 or 0; the tampering rows pass their wholeFolder flag here.
    UpdateRecord record{};
    record.id = 1;
    storeText(record.name, name);
    storeText(record.version, version);
    record.complete = complete ? 1 : 0;
    return record;
}

// What a client that trusts `trusted` makes of the update folder: the verdict on the list,
// then, for an accepted list, the files of the program's subfolder read as an update would
// copy them and held against the manifest. Empty when all is well.
QString clientOutcome(const QString& folder, const QByteArray& program, bool wholeFolder,
                      const std::vector<QByteArray>& trusted)
{
    const QByteArray list = readFile(folder + "update.conf");
    // A missing signature file gives no value, kept apart from an empty file, which is refused
    // with a message of its own.
    const std::optional<QByteArray> signature =
        QFile::exists(folder + "update.sig") ? std::optional(readFile(folder + "update.sig")) : std::nullopt;
    const PublicationVerdict verdict = verifyPublication(list, signature, trusted);
    // A list that differs from the signed one is reported as another list, not as untrusted.
    if (verdict.outcome == PublicationVerdict::Outcome::OtherList)
        return QStringLiteral("other list: ") + verdict.reason;
    if (!verdict.accepted())
        return untrustedListMessage(verdict);
    std::vector<std::string> files;
    // A whole-folder update copies every file, otherwise only the program's .exe, so only those
    // files are held against the manifest.
    findFiles(folder + QString::fromUtf8(program), wholeFolder ? QStringLiteral("*.*") : program + ".exe", files);
    CopiedFiles copied;
    for (const std::string& path : files) {
        const std::string_view name = platform::namePartOf(path);
        // Files are keyed by their name part alone and paired with the hash of their content.
        copied.emplace(QByteArray(name.data(), static_cast<qsizetype>(name.size())), hashFile(path));
    }
    // differenceFromManifest gives no value when the files match, which becomes an empty string.
    return differenceFromManifest(verdict.manifest, program, copied, wholeFolder).value_or(QString());
}

} // namespace

class PublicationSignatureTest : public QObject {
    Q_OBJECT

    QTemporaryDir root_;
    // Ends with a slash, so file names can be appended directly.
    QString folder_;

    // A published folder: "update.conf" with Tool (whole folder), its two files, signed.
    void publish(const std::vector<UpdateRecord>& updates, const ed25519::KeyPair& key)
    {
        // The signature also covers a manifest built from the files now in the folder, so those
        // files must be in place before publish runs.
        writeFile(folder_ + "update.conf", updateListBytes(updates));
        saveListSignature(listSignatureFor(updates, folder_, key), folder_);
    }

private slots:
    void init()
    {
        // Runs before each test function and data row. Removing the share folder undoes any
        // earlier tampering.
        QVERIFY(root_.isValid());
        folder_ = root_.path() + "/share/";
        QDir(folder_).removeRecursively();
        QVERIFY(QDir().mkpath(folder_ + "Tool"));
        writeFile(folder_ + "Tool/Tool.exe", "program version 2");
        // 100000 bytes, so the last byte sits at offset 99999.
        writeFile(folder_ + "Tool/data.dll", QByteArray(100'000, 'd'));
    }

    void signedListIsAccepted()
    {
        publish({update("Tool", "2", true)}, testSigningKey());
        // The signing key comes second in the trusted list: any one trusted key is enough.
        QCOMPARE(clientOutcome(folder_, "Tool", true, {otherTestSigningKey().publicKey, testSigningKey().publicKey}),
                 QString());
        // The list itself is what older clients read: the record bytes and nothing else.
        QCOMPARE(readFile(folder_ + "update.conf"), updateListBytes({update("Tool", "2", true)}));
    }

    void tampering_data()
    {
        QTest::addColumn<QString>("tampering");
        QTest::addColumn<bool>("wholeFolder");
        QTest::addColumn<QString>("outcome");
        const QString untrusted = QStringLiteral("The update list is not signed by a publisher this computer trusts: ");
        // A changed list byte makes the list differ from the signed one, so it is reported as
        // another list.
        QTest::addRow("one byte of update.conf") << "list byte" << true << "other list: ";
        QTest::addRow("one byte of a published file") << "file byte" << true << "\"data.dll\" of \"Tool\" differs";
        QTest::addRow("one byte of the executable, executable only")
            << "exe byte" << false << "\"Tool.exe\" of \"Tool\" differs";
        QTest::addRow("one byte of the signature") << "signature byte" << true << untrusted + "its signature does not";
        QTest::addRow("a key this computer does not trust") << "other key" << true << untrusted + "it is signed by the key";
        QTest::addRow("the key swapped in the signature file")
            << "swapped key" << true << untrusted + "its signature does not";
        QTest::addRow("an added file") << "added file" << true << "\"extra.dll\" of \"Tool\" is not among";
        QTest::addRow("a removed file") << "removed file" << true << "\"data.dll\" of \"Tool\" that the publisher signed is missing";
        // An executable-only update never copies data.dll, so its absence goes unreported and the
        // outcome is empty.
        QTest::addRow("a removed file, executable only") << "removed file" << false << "";
        // An older signature beside a newer list also reads as another list rather than as a
        // forgery.
        QTest::addRow("an older signed list beside a new update.conf") << "replay" << true << "other list: ";
        QTest::addRow("no signature file") << "unsigned" << true << untrusted + "there is no signature file";
        QTest::addRow("an empty signature file") << "empty signature" << true << untrusted + "The signature file is empty";
        QTest::addRow("a program the manifest does not list") << "renamed program" << true << "\"Tool\" is not among the programs";
    }

    // Every change after signing is refused with its own reason, and an update list that
    // is being replaced is told apart from a forged one.
    void tampering()
    {
        QFETCH(QString, tampering);
        QFETCH(bool, wholeFolder);
        QFETCH(QString, outcome);
        const ed25519::KeyPair key = testSigningKey();
        const std::vector<UpdateRecord> updates{update("Tool", "2", wholeFolder)};
        publish(updates, key);
        const auto flip = [](const QString& fileName, qsizetype at) {
            QByteArray bytes = readFile(fileName);
            // XOR with 0x20 changes one bit, so the byte always differs.
            bytes[at] = char(bytes[at] ^ 0x20);
            writeFile(fileName, bytes);
        };
        const QString sigFile = folder_ + "update.sig";
        if (tampering == "list byte") {
            flip(folder_ + "update.conf", 300);
        } else if (tampering == "file byte") {
            flip(folder_ + "Tool/data.dll", 99'999);
        } else if (tampering == "exe byte") {
            flip(folder_ + "Tool/Tool.exe", 0);
        } else if (tampering == "signature byte") {
            SignedPublication signature = SignedPublication::parse(readFile(sigFile));
            // One bit of the first signer's signature is changed, and the file is written back in
            // its own form.
            signature.signers[0].signature[10] = char(signature.signers[0].signature[10] ^ 1);
            writeFile(sigFile, signature.toBytes());
        } else if (tampering == "other key") {
            // Publishing again with the other key overwrites both the list and the signature.
            publish(updates, otherTestSigningKey());
        } else if (tampering == "swapped key") {
            // A forger who names a trusted key over a signature made with another.
            SignedPublication signature =
                SignedPublication::parse(listSignatureFor(updates, folder_, otherTestSigningKey()));
            signature.signers[0].publicKey = key.publicKey;
            writeFile(sigFile, signature.toBytes());
        } else if (tampering == "added file") {
            writeFile(folder_ + "Tool/extra.dll", "payload");
        } else if (tampering == "removed file") {
            QVERIFY(QFile::remove(folder_ + "Tool/data.dll"));
        } else if (tampering == "replay") {
            const QByteArray older = readFile(sigFile);
            publish({update("Tool", "3", wholeFolder)}, key);
            writeFile(sigFile, older);
        } else if (tampering == "unsigned") {
            QVERIFY(QFile::remove(sigFile));
        } else if (tampering == "empty signature") {
            writeFile(sigFile, {});
        } else if (tampering == "renamed program") {
            // The signed list and manifest name Tool2 and are built from the folder under that
            // name. Renaming it back leaves the client asking for Tool, which the manifest lacks.
            QVERIFY(QDir(folder_).rename("Tool", "Tool2"));
            const std::vector<UpdateRecord> renamed{update("Tool2", "2", true)};
            writeFile(folder_ + "update.conf", updateListBytes(renamed));
            saveListSignature(listSignatureFor(renamed, folder_, key), folder_);
            QVERIFY(QDir(folder_).rename("Tool2", "Tool"));
        }
        const QString got = clientOutcome(folder_, "Tool", wholeFolder, {key.publicKey});
        // An empty expected outcome needs an exactly empty result; otherwise the message must
        // contain the expected part.
        if (outcome.isEmpty())
            QCOMPARE(got, QString());
        else
            QVERIFY2(got.contains(outcome), qPrintable(got));
    }

    void signatureFileBadInput_data()
    {
        const ed25519::KeyPair key = testSigningKey();
        const QByteArray list = updateListBytes({update("Tool", "2", true)});
        PublicationManifest manifest;
        manifest.addProgram("Tool");
        // A valid signature file over the list, with a manifest naming Tool and no files. The rows
        // below are made from it.
        const QByteArray good = ListSignature::create(list, manifest, key.privateKey, key.publicKey).toBytes();
        // Replaces every occurrence in a copy of the good bytes.
        const auto replaced = [&](const QByteArray& from, const QByteArray& to) {
            QByteArray bytes = good;
            return bytes.replace(from, to);
        };
        const QByteArray keyText = key.publicKey.toBase64();
        const QByteArray signatureText = ListSignature::parse(good).signature.toBase64();
        const QByteArray digest = Sha256::of(list).toHex();

        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("reason");
        QTest::addRow("empty") << QByteArray() << "is empty";
        QTest::addRow("something else") << QByteArray("[signature]\n") << "does not begin";
        // The first 40 bytes stop inside the header.
        QTest::addRow("cut short in its header") << good.left(40) << "cut short";
        // Dropping the last 3 bytes cuts into the manifest text.
        QTest::addRow("cut short in its manifest") << good.chopped(3) << "cut short inside its manifest";
        QTest::addRow("more after its manifest") << good + "program Extra\n" << "more after";
        QTest::addRow("a key of 31 bytes")
            << replaced(keyText, key.publicKey.left(31).toBase64()) << "key that is not 32 bytes";
        // "!" is not a base64 character.
        QTest::addRow("a key that is no base64") << replaced(keyText, "!" + keyText.mid(1)) << "key that is not 32";
        QTest::addRow("a signature of 63 bytes")
            << replaced(signatureText, QByteArray::fromBase64(signatureText).left(63).toBase64())
            << "signature that is not 64";
        // The list's digest shortened to 60 hex digits.
        QTest::addRow("a list named by no digest") << replaced(digest, digest.left(60)) << "no SHA-256";
        QTest::addRow("lines out of order")
            << replaced("key " + keyText + "\nsignature " + signatureText,
                        "signature " + signatureText + "\nkey " + keyText)
            << "no \"key\" line";
        // A manifest that breaks its rules is read only once its signature holds: a forger's
        // text, however large, costs its hashing and is refused by the signature.
        const QByteArray twice = "program Tool\n" + digest + " 0 a\n" + digest + " 0 a\n";
        // Swaps in another manifest text. The signature is remade over the list and the new text
        // only when signedByKey is set, so otherwise the old signature no longer fits.
        const auto withManifest = [&](const QByteArray& text, bool signedByKey) {
            ListSignature signature = ListSignature::parse(good);
            signature.manifestText = text;
            if (signedByKey)
                signature.signature = ed25519::sign(key.privateKey, signedMessage(list, text));
            return signature.toBytes();
        };
        QTest::addRow("a forged manifest that lists a file twice") << withManifest(twice, false)
                                                                   << "its signature does not match";
        QTest::addRow("a signed manifest that lists a file twice") << withManifest(twice, true) << "a second time";
        QByteArray large;
        // 24 << 20 is 25,165,824 bytes; the loop appends whole chunks until the text reaches at
        // least that size.
        while (large.size() < (24 << 20))
            large += "program " + QByteArray(200, '%') + '\n' + twice;
        QTest::addRow("a forged manifest of 24 MiB naming the trusted key") << withManifest(large, false)
                                                                            << "its signature does not match";

        // The second form: every field in its one spelling, each signer once.
        const QByteArray second =
            listSignatureFor({update("Tool", "2", true)}, PublicationManifest::parse(ListSignature::parse(good).manifestText),
                             key, {12, 1800000000});
        // The second form, signed with serial 12 and an expiry whose spelling the rows below
        // alter, is edited by replacing every occurrence in a copy of it.
        const auto secondReplaced = [&](const QByteArray& from, const QByteArray& to) {
            QByteArray bytes = second;
            return bytes.replace(from, to);
        };
        // Runs from the signature line to the end of the file.
        const QByteArray signatureLine = second.sliced(second.indexOf("signature "));
        QTest::addRow("second form: a serial with a leading zero") << secondReplaced("serial 12", "serial 012")
                                                                   << "no whole number as its serial";
        QTest::addRow("second form: serial 0") << secondReplaced("serial 12", "serial 0") << "0 as its serial";
        QTest::addRow("second form: an expiry with an offset")
            << secondReplaced("expires 2027-01-15T08:00:00Z", "expires 2027-01-15T09:00:00+01:00") << "no time as expires";
        // Everything before the signature line.
        QTest::addRow("second form: no signature") << second.left(second.indexOf("signature ")) << "holds no signature";
        // The same signature line appended a second time.
        QTest::addRow("second form: one key signing twice") << second + signatureLine << "two signatures by one key";
        // Dropping the final byte removes the last newline.
        QTest::addRow("second form: a signature line cut short") << second.chopped(1) << "cut short";
    }

    void signatureFileBadInput()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, reason);
        // Every row must be refused, not treated as another list, with a reason that contains the
        // row's text.
        const PublicationVerdict verdict =
            verifyPublication(updateListBytes({update("Tool", "2", true)}), bytes, {testSigningKey().publicKey});
        QCOMPARE(verdict.outcome, PublicationVerdict::Outcome::Refused);
        QVERIFY2(verdict.reason.contains(reason), qPrintable(verdict.reason));
    }

    // The second form as another implementation writes it (signed with OpenSSL's command
    // line, bytes written out here): accepted as it stands, refused for a byte changed.
    void independentlySignedListIsRead()
    {
        // The list bytes are laid out by hand to match the digest named in the signed text.
        QByteArray list(528, '\0');
        list[0] = 1;
        list.replace(4, 5, "\x04Tool");
        list.replace(516, 2, "\x01" "2");
        list[527] = 1;
        const QByteArray signedBytes = "Updater signed list 2\n"
                                       "serial 1\n"
                                       "expires 2027-01-31T12:00:00Z\n"
                                       "list aa623c026ca0e33d44fb5c957c5aada70f792c64a63b10c3a9610fc53156f4fc\n"
                                       "manifest 89\n"
                                       "program Tool\n"
                                       "11507a0e2f5e69d5dfa40a62a1bd7b6ee57e6bcd85c67c9b8431b36fff21c437 3 Tool.exe\n";
        const QByteArray signature = signedBytes + "signature 11qYAYKxCrfVS/7TyWQHOg7hcvPapiMlrwIaaPcHURo= "
                                                   "NjBPdTSDxpcNPfQ55ZME3RWVzN937Tjf6e42ZElGxrWVIda7qkTBzJlrYzR1WCjy4blBtf62fxblwilVHEEIBw==\n";
        const PublicationVerdict verdict = verifyPublication(list, signature, {testSigningKey().publicKey});
        // Only the test key is trusted, so acceptance means the signature line holds that key's
        // signature.
        QVERIFY2(verdict.accepted(), qPrintable(verdict.reason));
        // The serial and the expiry are read from the header lines, the expiry as UTC seconds
        // since the epoch.
        QCOMPARE(verdict.terms->serial, 1);
        QCOMPARE(verdict.terms->expires, QDateTime(QDate(2027, 1, 31), QTime(12, 0), QTimeZone::utc()).toSecsSinceEpoch());
        QVERIFY(verdict.manifest.filesOf("Tool")->contains("Tool.exe"));

        QByteArray laterSerial = signature;
        // The serial is among the signed bytes, so changing it breaks the signature.
        laterSerial.replace("serial 1", "serial 2");
        QCOMPARE(verifyPublication(list, laterSerial, {testSigningKey().publicKey}).outcome,
                 PublicationVerdict::Outcome::Refused);
    }
};

QTEST_GUILESS_MAIN(PublicationSignatureTest)
#include "PublicationSignatureTest.moc"
