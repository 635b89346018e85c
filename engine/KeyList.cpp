/*
 * Writes, signs, parses and checks the root-signed key list. signedBytes builds the one text form
 * that toBytes, signWith and trustedFrom all share. parse accepts only text that signedBytes would
 * write again, so a parsed list verifies against exactly the bytes it was read from. The handovers
 * form a chain of roots, which chain lists and trustedFrom walks from a given root, checking each
 * handover signature before the list's own.
 */
#include "engine/KeyList.h"

#include <QList>

#include <algorithm>

namespace {

const QByteArray Opening = QByteArrayLiteral("Updater key list 1\n");

// This is the one scope form: "*" for no programs, else percent-encoded names joined by commas.
// Encoding also escapes any comma or blank inside a name, so the field splits back cleanly.
QByteArray scopeText(const std::vector<QByteArray>& programs)
{
    if (programs.empty())
        return "*";
    QByteArray text;
    for (const QByteArray& program : programs)
        text += (text.isEmpty() ? "" : ",") + program.toPercentEncoding();
    return text;
}

} // namespace

bool KeyList::Key::maySign(const QByteArray& program) const
{
    return programs.empty() || std::find(programs.begin(), programs.end(), program) != programs.end();
}

QByteArray handoverBytes(const QByteArray& oldRoot, const QByteArray& newRoot)
{
    // Its first line differs from the list's opening, so a handover signature and a list signature
    // never cover the same bytes.
    return "Updater root handover\n" + oldRoot.toBase64() + ' ' + newRoot.toBase64() + '\n';
}

QByteArray KeyList::signedBytes() const
{
    QByteArray bytes = Opening;
    for (const Handover& handover : handovers)
        bytes += "handover " + handover.oldRoot.toBase64() + ' ' + handover.newRoot.toBase64() + ' ' +
                 handover.signature.toBase64() + '\n';
    bytes += "version " + QByteArray::number(version) + "\nthreshold " + QByteArray::number(threshold) + '\n';
    for (const Key& key : keys)
        bytes += "key " + key.publicKey.toBase64() + ' ' + signedTimeText(key.expires) + ' ' + scopeText(key.programs) +
                 '\n';
    return bytes + "root " + root.toBase64() + '\n';
}

QByteArray KeyList::toBytes() const { return signedBytes() + "signature " + signature.toBase64() + '\n'; }

void KeyList::signWith(const ed25519::KeyPair& key)
{
    // The root is set before signing because its line is part of signedBytes.
    root = key.publicKey;
    signature = ed25519::sign(key.privateKey, signedBytes());
}

void KeyList::handOver(const ed25519::KeyPair& oldRoot, const QByteArray& newRoot)
{
    handovers.push_back({oldRoot.publicKey, newRoot, ed25519::sign(oldRoot.privateKey, handoverBytes(oldRoot.publicKey, newRoot))});
    // The old signature stays over the old bytes and no longer verifies until signWith runs with
    // the new root.
    root = newRoot;
}

KeyList KeyList::parse(const QByteArray& bytes)
{
    SignedTextReader reader(bytes, "The key list");
    if (!bytes.startsWith(Opening))
        reader.refuse("does not begin as a key list does");
    reader.take(Opening.size(), "opening");
    KeyList list;
    while (reader.nextIs("handover")) {
        const QList<QByteArray> fields = reader.field("handover").split(' ');
        if (fields.size() != 3)
            reader.refuse("has a \"handover\" line without two roots and a signature");
        list.handovers.push_back({reader.base64(fields[0], "root", ed25519::PublicKeySize),
                                  reader.base64(fields[1], "root", ed25519::PublicKeySize),
                                  reader.base64(fields[2], "signature", ed25519::SignatureSize)});
        // Each handover must start from the previous one's new root. A→B then B→C passes; A→B then
        // A→C is refused.
        if (list.handovers.size() > 1 && list.handovers[list.handovers.size() - 2].newRoot != list.handovers.back().oldRoot)
            reader.refuse("has handovers that do not follow on from each other");
    }
    list.version = reader.numberField("version");
    const std::int64_t threshold = reader.numberField("threshold");
    // A threshold above MostKeys could never be met, since a parsed list holds at most that many
    // keys.
    if (list.version == 0 || threshold == 0 || threshold > MostKeys)
        reader.refuse("gives a version or a threshold out of range");
    list.threshold = static_cast<int>(threshold);
    while (reader.nextIs("key")) {
        const QList<QByteArray> fields = reader.field("key").split(' ');
        if (fields.size() != 3)
            reader.refuse("has a \"key\" line without a key, an expiry and a scope");
        Key key{reader.base64(fields[0], "key", ed25519::PublicKeySize), reader.time(fields[1], "expiry"), {}};
        // A "*" scope leaves programs empty, which maySign reads as every program.
        if (fields[2] != "*") {
            for (const QByteArray& encoded : fields[2].split(',')) {
                const QByteArray program = QByteArray::fromPercentEncoding(encoded);
                if (program.isEmpty() ||
                    std::find(key.programs.begin(), key.programs.end(), program) != key.programs.end())
                    reader.refuse("has a scope that names no program, or one twice");
                key.programs.push_back(program);
            }
        }
        // Writing the scope again must give back the field byte for byte. A field such as "%41" in
        // place of "A" is refused, so each list has one text form.
        if (scopeText(key.programs) != fields[2])
            reader.refuse("writes a scope in a form of its own");
        if (list.find(key.publicKey))
            reader.refuse("names one key twice");
        // The count is checked before adding, so a parsed list keeps at most MostKeys keys.
        if (list.keys.size() == MostKeys)
            reader.refuse("names more than " + std::to_string(MostKeys) + " keys");
        list.keys.push_back(std::move(key));
    }
    if (list.keys.empty())
        reader.refuse("names no key");
    list.root = reader.base64Field("root", ed25519::PublicKeySize);
    // The root line must name the last handover's new root, so root and the end of chain() agree
    // for every parsed list.
    if (!list.handovers.empty() && list.handovers.back().newRoot != list.root)
        reader.refuse("is signed by another root than its last handover names");
    list.signature = reader.base64Field("signature", ed25519::SignatureSize);
    if (!reader.atEnd())
        reader.refuse("has more after its signature");
    return list;
}

std::vector<QByteArray> KeyList::chain() const
{
    std::vector<QByteArray> roots;
    if (handovers.empty())
        return {root};
    roots.push_back(handovers.front().oldRoot);
    for (const Handover& handover : handovers)
        roots.push_back(handover.newRoot);
    return roots;
}

bool KeyList::trustedFrom(const QByteArray& start) const
{
    const std::vector<QByteArray> roots = chain();
    const auto at = std::find(roots.begin(), roots.end(), start);
    if (at == roots.end())
        return false;
    // Handover i leads away from chain()[i], so checking starts at the handover that leaves
    // `start`. With chain A, B, C, a start of B checks only B→C, and a start of C checks no
    // handover before the list signature.
    for (auto handover = handovers.begin() + (at - roots.begin()); handover != handovers.end(); ++handover)
        if (!ed25519::verify(handover->oldRoot, handoverBytes(handover->oldRoot, handover->newRoot), handover->signature))
            return false;
    // The list must verify under its current root over the bytes signedBytes builds again.
    return ed25519::verify(root, signedBytes(), signature);
}

const KeyList::Key* KeyList::find(const QByteArray& publicKey) const
{
    const auto found = std::find_if(keys.begin(), keys.end(), [&](const Key& key) { return key.publicKey == publicKey; });
    // The search is linear; a parsed list holds at most MostKeys keys.
    return found == keys.end() ? nullptr : &*found;
}
