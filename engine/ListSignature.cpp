/*
 * Writes, reads and checks the first form of the signature file. create hashes the list, keeps the
 * key and manifest text, and signs the bytes built by signedMessage. matches rebuilds the same
 * bytes and verifies them against the stored key, while names only compares digests. parse accepts
 * exactly what toBytes writes.
 */
#include "engine/ListSignature.h"

#include "engine/Ed25519.h"
#include "engine/Sha256.h"


#include <algorithm>

namespace {

const QByteArray Opening = QByteArrayLiteral("Updater signed list 1");

} // namespace

QByteArray signedMessage(QByteArrayView listBytes, QByteArrayView manifestText)
{
    QByteArray message;
    // The list length is signed before the list. Without it, bytes moved from the end of the list
    // to the start of the manifest would give the same message.
    const QByteArray length = QByteArray::number(listBytes.size());
    // The 2 is for the two newline characters.
    message.reserve(Opening.size() + length.size() + listBytes.size() + manifestText.size() + 2);
    message.append(Opening).append('\n').append(length).append('\n').append(listBytes).append(manifestText);
    return message;
}

ListSignature ListSignature::create(QByteArrayView listBytes, const PublicationManifest& manifest,
                                    const QByteArray& privateKey, const QByteArray& publicKey)
{
    ListSignature result;
    result.listDigest = Sha256::of(listBytes);
    result.publicKey = publicKey;
    result.manifestText = manifest.toText();
    result.signature = ed25519::sign(privateKey, signedMessage(listBytes, result.manifestText));
    return result;
}

QByteArray ListSignature::toBytes() const
{
    return Opening + "\nlist " + listDigest.toHex() + "\nkey " + publicKey.toBase64() + "\nsignature " +
           signature.toBase64() + "\nmanifest " + QByteArray::number(manifestText.size()) + '\n' + manifestText;
}

ListSignature ListSignature::parse(const QByteArray& bytes)
{
    SignedTextReader reader(bytes, "The signature file");
    // An empty file is refused first so that it gets its own message.
    if (bytes.isEmpty())
        reader.refuse("is empty");
    if (!bytes.startsWith(Opening + '\n'))
        reader.refuse("does not begin as an update list signature does");
    // This consumes the opening and its newline, which were checked just above.
    reader.take(Opening.size() + 1, "opening");
    ListSignature result;
    const QByteArray digest = reader.field("list");
    if (!isDigestText(digest))
        reader.refuse("names its list by no SHA-256 digest");
    result.listDigest = QByteArray::fromHex(digest);
    result.publicKey = reader.base64Field("key", ed25519::PublicKeySize);
    result.signature = reader.base64Field("signature", ed25519::SignatureSize);
    const QByteArray length = reader.field("manifest");
    // The length must be 1 to 12 decimal digits; at most 999,999,999,999 fits toLongLong with room
    // to spare.
    if (length.isEmpty() || length.size() > 12 ||
        !std::all_of(length.begin(), length.end(), [](char c) { return c >= '0' && c <= '9'; }))
        reader.refuse("gives no length for its manifest");
    const qsizetype size = length.toLongLong();
    result.manifestText = reader.take(size, "manifest");
    // Trailing bytes are refused, so a file has only one reading.
    if (!reader.atEnd())
        reader.refuse("has more after its manifest");
    return result;
}

// This compares digests only and proves nothing about who signed; matches is the cryptographic
// check.
bool ListSignature::names(QByteArrayView listBytes) const { return Sha256::of(listBytes) == listDigest; }

bool ListSignature::matches(QByteArrayView listBytes) const
{
    return ed25519::verify(publicKey, signedMessage(listBytes, manifestText), signature);
}
