#include "engine/ListSignature.h"

#include "engine/Ed25519.h"
#include "engine/Sha256.h"

#include <QList>

#include <algorithm>

namespace {

const QByteArray Opening = QByteArrayLiteral("Updater signed list 1");

[[noreturn]] void refuse(const std::string& why) { throw ListSignatureError("The signature file " + why + "."); }

// The value of the line "NAME VALUE" that starts at `start`; moves `start` past it.
QByteArray field(const QByteArray& bytes, qsizetype& start, const char* name)
{
    const qsizetype end = bytes.indexOf('\n', start);
    if (end < 0)
        refuse("is cut short before its \"" + std::string(name) + "\" line ends");
    const QByteArray line = bytes.sliced(start, end - start);
    const QByteArray prefix = QByteArray(name) + ' ';
    if (!line.startsWith(prefix))
        refuse("has no \"" + std::string(name) + "\" line where it should be");
    start = end + 1;
    return line.sliced(prefix.size());
}

QByteArray base64Field(const QByteArray& bytes, qsizetype& start, const char* name, qsizetype size)
{
    const QByteArray text = field(bytes, start, name);
    const auto decoded = QByteArray::fromBase64Encoding(text, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.size() != size || decoded.decoded.toBase64() != text)
        refuse("gives a " + std::string(name) + " that is not " + std::to_string(size) + " bytes in base64");
    return decoded.decoded;
}

} // namespace

QByteArray signedMessage(QByteArrayView listBytes, QByteArrayView manifestText)
{
    QByteArray message;
    const QByteArray length = QByteArray::number(listBytes.size());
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
    if (bytes.isEmpty())
        refuse("is empty");
    if (!bytes.startsWith(Opening + '\n'))
        refuse("does not begin as an update list signature does");
    qsizetype at = Opening.size() + 1;
    ListSignature result;
    const QByteArray digest = field(bytes, at, "list");
    if (digest.size() != 64 || !std::all_of(digest.begin(), digest.end(), [](char c) {
            return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
        }))
        refuse("names its list by no SHA-256 digest");
    result.listDigest = QByteArray::fromHex(digest);
    result.publicKey = base64Field(bytes, at, "key", ed25519::PublicKeySize);
    result.signature = base64Field(bytes, at, "signature", ed25519::SignatureSize);
    const QByteArray length = field(bytes, at, "manifest");
    bool number = !length.isEmpty() && length.size() <= 12 &&
                  std::all_of(length.begin(), length.end(), [](char c) { return c >= '0' && c <= '9'; });
    if (!number)
        refuse("gives no length for its manifest");
    const qsizetype size = length.toLongLong();
    if (bytes.size() - at < size)
        refuse("is cut short inside its manifest");
    if (bytes.size() - at > size)
        refuse("has more after its manifest");
    result.manifestText = bytes.sliced(at);
    return result;
}

bool ListSignature::names(QByteArrayView listBytes) const { return Sha256::of(listBytes) == listDigest; }

bool ListSignature::matches(QByteArrayView listBytes) const
{
    return ed25519::verify(publicKey, signedMessage(listBytes, manifestText), signature);
}
