/*
 * Remembers, for each update-list location, the serial, digest, keys version and optional root of
 * the last signed list accepted, in a small text file in the given folder. Each location is
 * percent-encoded, so it holds no space or line feed and can be the first of five space-separated
 * fields. readEntries parses and checks every line strictly, throwing SeenListsError naming the
 * line on any damage. seenListAt looks one location up. rememberSeenList reads the file again,
 * keeps a stored entry that is newer, and otherwise rewrites the whole file in key order through
 * replaceSmallFile.
 */
#include "store/SeenLists.h"

#include "store/SmallFile.h"

#include <QList>
#include <QUrl>

#include <map>

namespace {

// Thousands of locations fit; a larger file is none of ours.
constexpr std::int64_t MaxFileSize = 4 << 20;
const QByteArray Heading = QByteArrayLiteral("# Signed update lists this computer accepted; an older one is refused.\n");

using Entries = std::map<QByteArray, SeenList>; // by encoded location

QByteArray encodedLocation(const QString& location) { return QUrl::toPercentEncoding(location); }

[[noreturn]] void damaged(const QString& fileName, qsizetype line)
{
    throw SeenListsError(QStringLiteral("The file \"%1\" is damaged at line %2; it remembers which update lists this "
                                        "computer has seen. Delete it to start afresh: the next signed list is then "
                                        "taken as the newest.")
                             .arg(fileName)
                             .arg(line)
                             .toStdString());
}

std::optional<QByteArray> base64Of(const QByteArray& text, qsizetype size)
{
    // AbortOnBase64DecodingErrors refuses any character outside base64. The decoded length must
    // then be exactly the one asked for, 32 for a root.
    const auto decoded = QByteArray::fromBase64Encoding(text, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.size() != size)
        return std::nullopt;
    return decoded.decoded;
}

Entries readEntries(const QString& fileName)
{
    Entries entries;
    const std::optional<QByteArray> text =
        readSmallFile(fileName, MaxFileSize, "it is far larger than a list of update locations");
    // When readSmallFile gives nothing, every location reads as never seen.
    if (!text)
        return entries;
    const QList<QByteArray> lines = text->split('\n');
    for (qsizetype number = 0; number < lines.size(); ++number) {
        const QByteArray& line = lines[number];
        // Blank lines are passed over, including the empty piece after the final LF, and so are
        // '#' lines such as the heading.
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        const QList<QByteArray> fields = line.split(' ');
        // A line needs exactly five fields; a doubled space makes an empty field and so six.
        if (fields.size() != 5)
            damaged(fileName, number + 1);
        bool serialRead = false, versionRead = false;
        SeenList seen;
        seen.serial = fields[1].toLongLong(&serialRead);
        seen.digest = QByteArray::fromHex(fields[2]);
        seen.keysVersion = fields[3].toLongLong(&versionRead);
        if (fields[4] != "-") {
            const std::optional<QByteArray> root = base64Of(fields[4], 32);
            if (!root)
                damaged(fileName, number + 1);
            seen.root = *root;
        }
        // fromHex passes over characters that are not hex, so the digest must turn back into
        // exactly the text read. Capital hex or any stray character does not match the lowercase
        // toHex and is refused.
        if (!serialRead || !versionRead || seen.digest.size() != 32 || seen.digest.toHex() != fields[2])
            damaged(fileName, number + 1);
        // A location that appears twice keeps its last line.
        entries[fields[0]] = seen;
    }
    return entries;
}

} // namespace

QString seenListsFileName(const QString& folder) { return folder + QStringLiteral("seen-lists"); }

std::optional<SeenList> seenListAt(const QString& folder, const QString& location)
{
    // The file is read whole for each lookup, and a damaged file throws rather than reading as
    // nothing.
    const Entries entries = readEntries(seenListsFileName(folder));
    const auto found = entries.find(encodedLocation(location));
    if (found == entries.end())
        return std::nullopt;
    return found->second;
}

void rememberSeenList(const QString& folder, const QString& location, const SeenList& seen)
{
    const QString fileName = seenListsFileName(folder);
    // Read again just before the write: another Updater of this user (the command line beside
    // the window) may have accepted a newer list meanwhile, and its serial must stay.
    Entries entries = readEntries(fileName);
    SeenList& entry = entries[encodedLocation(location)];
    // A higher serial or a higher keys version already stored keeps the stored entry and leaves
    // the file untouched. A stored serial of 7 against a new 6 returns here, while equal numbers
    // rewrite the entry.
    if (entry.serial > seen.serial || entry.keysVersion > seen.keysVersion)
        return;
    entry = seen;
    QByteArray text = Heading;
    // Each line holds the location, the serial, the lowercase hex digest, the keys version and
    // then the base64 root, or "-" for none: the form readEntries demands.
    for (const auto& [where, kept] : entries)
        text += where + ' ' + QByteArray::number(kept.serial) + ' ' + kept.digest.toHex() + ' ' +
                QByteArray::number(kept.keysVersion) + ' ' + (kept.root.isEmpty() ? QByteArray("-") : kept.root.toBase64()) +
                '\n';
    replaceSmallFile(fileName, text);
}
