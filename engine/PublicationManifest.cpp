/*
 * Writes a manifest as text and reads it back strictly. encodedName gives each name one spelling,
 * and decodedName accepts a field only when encoding its decoded bytes gives the field again.
 * parse walks the text line by line, keeping a pointer to the file map of the last program line,
 * and passes each entry through addProgram or addFile, which hold the rules for names, digests,
 * sizes and duplicates. Both maps order their keys by bytes, so toText lists programs and files in
 * that order.
 */
#include "engine/PublicationManifest.h"

#include "store/VisibleText.h"

#include <QList>

#include <algorithm>

namespace {

// Bytes written as they are; everything else as %XX.
const QByteArray KeptPunctuation = QByteArrayLiteral("-._~!$&'()+,;=@");
// The largest size a line may give: far beyond any file, and safe to add up.
constexpr std::int64_t MaxSize = std::int64_t(1) << 53;

// Room for the name as it is; each escaped byte takes three instead of one, so "a b" becomes
// "a%20b".
QByteArray encodedName(const QByteArray& name)
{
    QByteArray out;
    out.reserve(name.size());
    for (const char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        // The byte is compared unsigned, so every byte from 0x80 up is escaped.
        const bool kept = (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9') ||
                          KeptPunctuation.contains(c);
        if (kept) {
            out.append(c);
        } else {
            out.append('%');
            // High half, then low half, in upper-case hex: the byte 0xE9 is written "%E9".
            out.append("0123456789ABCDEF"[byte >> 4]);
            out.append("0123456789ABCDEF"[byte & 15]);
        }
    }
    return out;
}

// A name in a message: whole, with its control characters (a NUL too) written out.
std::string shown(const QByteArray& name) { return visibleText(QString::fromUtf8(name)).toStdString(); }

[[noreturn]] void refuse(int line, const std::string& why)
{
    throw ManifestError("The manifest is damaged: line " + std::to_string(line) + " " + why + ".");
}

// The name a line gives, accepted only in its one spelling.
QByteArray decodedName(const QByteArray& field, int line)
{
    const QByteArray name = QByteArray::fromPercentEncoding(field);
    // The round trip refuses every other spelling: "%2f" decodes to "/", which encodes as "%2F",
    // and "%41" decodes to "A", which encodes as "A".
    if (encodedName(name) != field)
        refuse(line, "writes a name in a form of its own");
    // A decoded name may still be "..", empty or hold a separator; those are refused here.
    if (!PublicationManifest::isPlainName(name))
        refuse(line, "names \"" + shown(name) + "\", which is no plain name inside its folder");
    return name;
}

// An empty text passes; the caller demands 64 characters first.
bool isLowerHex(const QByteArray& text)
{
    for (const char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    return true;
}

std::int64_t sizeFrom(const QByteArray& text, int line)
{
    // At most 16 digits keeps toLongLong far below the int64 limit.
    const bool digits = !text.isEmpty() && text.size() <= 16 &&
                        std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
    // Leading zeros are refused except for "0" itself, so "007" gives no size while "0" does.
    if (!digits || (text.size() > 1 && text.startsWith('0')))
        refuse(line, "gives no size");
    const std::int64_t size = text.toLongLong();
    // Sixteen digits still reach beyond 2^53 (9007199254740992): "9999999999999999" is read, then
    // refused here.
    if (size > MaxSize)
        refuse(line, "gives a size beyond any file");
    return size;
}

} // namespace

bool PublicationManifest::isPlainName(const QByteArray& name)
{
    // Only these whole names and the four bytes below are refused; "..." and "a..b" are plain.
    if (name.isEmpty() || name == "." || name == "..")
        return false;
    for (const char c : name)
        if (c == '/' || c == '\\' || c == ':' || c == '\0')
            return false;
    return true;
}

PublicationManifest::Files& PublicationManifest::addProgram(const QByteArray& name)
{
    if (!isPlainName(name))
        throw ManifestError("The program name \"" + shown(name) +
                            "\" is no plain folder name inside the update folder.");
    // A std::map keeps the returned reference valid while later programs are added, which parse
    // relies on.
    const auto [place, added] = programs_.try_emplace(name);
    if (!added)
        throw ManifestError("The program \"" + shown(name) + "\" is listed twice.");
    return place->second;
}

void PublicationManifest::addFile(Files& files, const QByteArray& name, const PublishedFile& file)
{
    if (!isPlainName(name))
        throw ManifestError("The file name \"" + shown(name) + "\" is no plain file name.");
    // The same size bounds as parse, so a manifest built in code never writes a size that parse
    // would refuse.
    if (file.sha256.size() != 32 || file.size < 0 || file.size > MaxSize)
        throw ManifestError("The file \"" + shown(name) + "\" has no valid size or digest.");
    if (!files.try_emplace(name, file).second)
        throw ManifestError("The file \"" + shown(name) + "\" is listed twice.");
}

const PublicationManifest::Files* PublicationManifest::filesOf(const QByteArray& program) const
{
    const auto found = programs_.find(program);
    return found == programs_.end() ? nullptr : &found->second;
}

QByteArray PublicationManifest::toText() const
{
    QByteArray text;
    for (const auto& [program, files] : programs_) {
        text += "program " + encodedName(program) + '\n';
        for (const auto& [name, file] : files)
            text += file.sha256.toHex() + ' ' + QByteArray::number(file.size) + ' ' + encodedName(name) + '\n';
    }
    return text;
}

PublicationManifest PublicationManifest::parse(const QByteArray& text)
{
    PublicationManifest manifest;
    // An empty text is an empty manifest; any other must end in a line feed, so indexOf below
    // always finds one and `end` is never -1.
    if (!text.isEmpty() && !text.endsWith('\n'))
        throw ManifestError("The manifest is damaged: its last line is cut short.");
    Files* files = nullptr;
    int line = 0;
    qsizetype start = 0;
    while (start < text.size()) {
        ++line;
        const qsizetype end = text.indexOf('\n', start);
        // An empty line splits into one empty field and is refused as neither kind.
        const QByteArray row = text.sliced(start, end - start);
        start = end + 1;
        // Split at each single blank, so two blanks in a row leave an empty field that breaks the
        // count or a field's form.
        const QList<QByteArray> fields = row.split(' ');
        if (fields.size() == 2 && fields[0] == "program") {
            const QByteArray name = decodedName(fields[1], line);
            // Checked here too so that the message names the line; addProgram would throw without
            // one.
            if (manifest.programs_.contains(name))
                refuse(line, "lists the program \"" + shown(name) + "\" a second time");
            files = &manifest.addProgram(name);
        } else if (fields.size() == 3) {
            if (!files)
                refuse(line, "lists a file before any program");
            if (fields[0].size() != 64 || !isLowerHex(fields[0]))
                refuse(line, "gives no SHA-256 digest");
            const std::int64_t size = sizeFrom(fields[1], line);
            const QByteArray name = decodedName(fields[2], line);
            if (files->contains(name))
                refuse(line, "lists the file \"" + shown(name) + "\" a second time");
            // The digest was checked as 64 lower-case hex digits, so fromHex yields the 32 bytes
            // addFile demands.
            addFile(*files, name, {size, QByteArray::fromHex(fields[0])});
        } else {
            refuse(line, "is neither a program nor a file");
        }
    }
    return manifest;
}

QString publishedManifestName() { return QStringLiteral("update.manifest"); }
