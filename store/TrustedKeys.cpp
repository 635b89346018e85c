/*
 * Loads the public keys and root keys this computer trusts from a "trusted-keys" file in each
 * given folder. parseTrustedKeys turns one file's text into keys, skipping unusable lines with a
 * warning. loadTrustedKeys merges all files without duplicates, notes whether any file existed,
 * and names the first folder as memoryFolder.
 */
#include "store/TrustedKeys.h"

#include "store/SettingsFolder.h"
#include "store/SmallFile.h"

#include <QList>
#include <QLoggingCategory>

#include <algorithm>

Q_LOGGING_CATEGORY(lcTrustedKeys, "updater.trust")

namespace {

constexpr qsizetype KeySize = 32;
// A file of keys is a few lines; anything far larger is no such file.
constexpr std::int64_t MaxFileSize = 1 << 20;

} // namespace

QString trustedKeysFileName(const QString& folder) { return folder + QStringLiteral("trusted-keys"); }

QStringList trustedKeyFolders(const QString& settingsFolder)
{
    // The settings folder comes first, so loadTrustedKeys makes it the memoryFolder.
    return QStringList{settingsFolder} + systemSettingsFolders();
}

std::vector<QByteArray> parseTrustedKeys(const QByteArray& text, const QString& fileName, std::vector<QByteArray>* roots)
{
    std::vector<QByteArray> keys;
    const QList<QByteArray> lines = text.split('\n');
    for (qsizetype number = 0; number < lines.size(); ++number) {
        QByteArray line = lines[number].trimmed();
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        const bool root = line.startsWith("root ");
        if (root)
            line = line.sliced(5).trimmed();
        // The key is the text up to the first blank; anything after it is a label and is never
        // read.
        const QByteArray word = line.left(line.indexOf(' ') < 0 ? line.size() : line.indexOf(' ')).trimmed();
        const auto decoded = QByteArray::fromBase64Encoding(word, QByteArray::AbortOnBase64DecodingErrors);
        // Requiring the re-encoded bytes to equal the word rejects wrong lengths and non-canonical
        // spellings. A 32-byte key encodes to 44 characters ending in "=", so the same key written
        // as 43 characters without padding is refused.
        if (!decoded || decoded.decoded.size() != KeySize || decoded.decoded.toBase64() != word) {
            qCWarning(lcTrustedKeys, "%s, line %lld: no public key (32 bytes in base64); the line is skipped",
                      qUtf8Printable(fileName), static_cast<long long>(number + 1));
            continue;
        }
        // Without a roots vector, root lines are still checked (and warned about when malformed),
        // then dropped; they never become signing keys.
        if (root && !roots)
            continue;
        std::vector<QByteArray>& into = root ? *roots : keys;
        if (std::find(into.begin(), into.end(), decoded.decoded) == into.end())
            into.push_back(decoded.decoded);
    }
    return keys;
}

TrustedKeys loadTrustedKeys(const QStringList& folders)
{
    TrustedKeys trusted;
    for (const QString& folder : folders) {
        const QString fileName = trustedKeysFileName(folder);
        const std::optional<QByteArray> text = readSmallFile(fileName, MaxFileSize, "it is far larger than a list of keys");
        if (!text)
            continue;
        // Set before parsing, so a file whose every line is skipped still demands signatures.
        trusted.required = true;
        std::vector<QByteArray> roots;
        for (QByteArray& key : parseTrustedKeys(*text, fileName, &roots))
            if (std::find(trusted.keys.begin(), trusted.keys.end(), key) == trusted.keys.end())
                trusted.keys.push_back(std::move(key));
        for (QByteArray& root : roots)
            if (std::find(trusted.roots.begin(), trusted.roots.end(), root) == trusted.roots.end())
                trusted.roots.push_back(std::move(root));
    }
    // The first folder becomes memoryFolder even when it held no "trusted-keys" file.
    if (!folders.isEmpty())
        trusted.memoryFolder = folders.front();
    return trusted;
}
