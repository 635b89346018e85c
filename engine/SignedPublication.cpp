/*
 * Writes and strictly reads the signed publication. signedBytes lays out the header and manifest
 * that every signer covers; signWith and toBytes append signature lines; parse reads them back
 * through SignedTextReader, refusing any deviation. names and goodSigners check the list digest
 * and each signature against that same signedBytes.
 */
#include "engine/SignedPublication.h"

#include "engine/Sha256.h"

#include <algorithm>

namespace {

// The opening line is both the form test in isThisForm and the first bytes signed.
const QByteArray Opening = QByteArrayLiteral("Updater signed list 2\n");
// More signers than any publisher needs; a file with more is no honest one.
constexpr std::size_t MostSigners = 16;

} // namespace

QByteArray SignedPublication::signedBytes() const
{
    // The manifest follows its byte length, so it may hold any bytes, line feeds included, and
    // parse takes it by count rather than by lines.
    return Opening + "serial " + QByteArray::number(serial) + "\nexpires " + signedTimeText(expires) + "\nlist " +
           listDigest.toHex() + "\nmanifest " + QByteArray::number(manifestText.size()) + '\n' + manifestText;
}

void SignedPublication::signWith(const ed25519::KeyPair& key)
{
    // Signs the fields as they are now; changing serial, expiry, digest or manifest afterwards
    // leaves this signature no longer holding over signedBytes.
    signers.push_back({key.publicKey, ed25519::sign(key.privateKey, signedBytes())});
}

QByteArray SignedPublication::toBytes() const
{
    QByteArray bytes = signedBytes();
    for (const Signer& signer : signers)
        bytes += "signature " + signer.publicKey.toBase64() + ' ' + signer.signature.toBase64() + '\n';
    return bytes;
}

bool SignedPublication::isThisForm(QByteArrayView bytes) { return bytes.startsWith(Opening); }

SignedPublication SignedPublication::parse(const QByteArray& bytes)
{
    SignedTextReader reader(bytes, "The signature file");
    if (!isThisForm(bytes))
        reader.refuse("does not begin as an update list signature does");
    reader.take(Opening.size(), "opening");
    SignedPublication result;
    result.serial = reader.numberField("serial");
    // numberField accepts 0, but 0 is also the serial of a fresh, unset object, so it is refused
    // here.
    if (result.serial == 0)
        reader.refuse("gives 0 as its serial");
    result.expires = reader.timeField("expires");
    const QByteArray digest = reader.field("list");
    if (!isDigestText(digest))
        reader.refuse("names its list by no SHA-256 digest");
    result.listDigest = QByteArray::fromHex(digest);
    result.manifestText = reader.take(reader.numberField("manifest"), "manifest");
    while (!reader.atEnd()) {
        const QByteArray line = reader.field("signature");
        const qsizetype blank = line.indexOf(' ');
        if (blank < 0)
            reader.refuse("has a \"signature\" line without a key and a signature");
        Signer signer{reader.base64(line.left(blank), "key", ed25519::PublicKeySize),
                      reader.base64(line.sliced(blank + 1), "signature", ed25519::SignatureSize)};
        // A key signing twice is refused rather than counted twice; with 16 signers already read,
        // a seventeenth line fails before it is added.
        if (std::any_of(result.signers.begin(), result.signers.end(),
                        [&](const Signer& other) { return other.publicKey == signer.publicKey; }))
            reader.refuse("has two signatures by one key");
        if (result.signers.size() == MostSigners)
            reader.refuse("has more than " + std::to_string(MostSigners) + " signatures");
        result.signers.push_back(std::move(signer));
    }
    if (result.signers.empty())
        reader.refuse("holds no signature");
    return result;
}

bool SignedPublication::names(QByteArrayView listBytes) const { return Sha256::of(listBytes) == listDigest; }

std::vector<QByteArray> SignedPublication::goodSigners() const
{
    const QByteArray message = signedBytes();
    std::vector<QByteArray> good;
    for (const Signer& signer : signers)
        if (ed25519::verify(signer.publicKey, message, signer.signature))
            good.push_back(signer.publicKey);
    return good;
}
