#include "store/TrustedKeys.h"

#include "platform/FileAccess.h"
#include "platform/IoError.h"
#include "store/PathRules.h"
#include "store/SettingsFolder.h"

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
    return QStringList{settingsFolder} + systemSettingsFolders();
}

std::vector<QByteArray> parseTrustedKeys(const QByteArray& text, const QString& fileName)
{
    std::vector<QByteArray> keys;
    const QList<QByteArray> lines = text.split('\n');
    for (qsizetype number = 0; number < lines.size(); ++number) {
        const QByteArray line = lines[number].trimmed();
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        const QByteArray word = line.left(line.indexOf(' ') < 0 ? line.size() : line.indexOf(' ')).trimmed();
        const auto decoded = QByteArray::fromBase64Encoding(word, QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded || decoded.decoded.size() != KeySize || decoded.decoded.toBase64() != word) {
            qCWarning(lcTrustedKeys, "%s, line %lld: no public key (32 bytes in base64); the line is skipped",
                      qUtf8Printable(fileName), static_cast<long long>(number + 1));
            continue;
        }
        if (std::find(keys.begin(), keys.end(), decoded.decoded) == keys.end())
            keys.push_back(decoded.decoded);
    }
    return keys;
}

TrustedKeys loadTrustedKeys(const QStringList& folders)
{
    TrustedKeys trusted;
    for (const QString& folder : folders) {
        const QString fileName = trustedKeysFileName(folder);
        requireFitsPathLimit(fileName);
        const std::string path = systemPath(fileName);
        if (!platform::fileExists(path))
            continue;
        platform::InputFile file(path);
        if (file.size() > MaxFileSize)
            throw platform::IoError(platform::IoError::TooManyRecords, "read", path, 0,
                                    "it is far larger than a list of keys");
        QByteArray text(static_cast<qsizetype>(file.size()), Qt::Uninitialized);
        if (file.read(text.data(), static_cast<std::size_t>(text.size())) < static_cast<std::size_t>(text.size()))
            throw platform::IoError(platform::IoError::ShortRead, "read", path);
        trusted.required = true;
        for (QByteArray& key : parseTrustedKeys(text, fileName))
            if (std::find(trusted.keys.begin(), trusted.keys.end(), key) == trusted.keys.end())
                trusted.keys.push_back(std::move(key));
    }
    return trusted;
}
