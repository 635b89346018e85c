/*
 * Reads and creates the file that holds the publisher's private signing key. Reading refuses a key
 * that others may read (on POSIX systems) and one that is implausibly large, and otherwise reads
 * the file whole. Writing creates the folder, refuses to replace an existing key, and writes a new
 * owner-only file that appears only when committed.
 */
#include "store/SigningKeyFile.h"

#include "platform/FileAccess.h"
#include "platform/IoError.h"
#include "store/PathRules.h"
#include "store/SettingsFolder.h"

#include <filesystem>
#include <system_error>

namespace {

// 64 KiB is far above any PEM key; it bounds the buffer that is allocated from the file's size.
constexpr std::int64_t MaxKeyFileSize = 64 * 1024;

} // namespace

QString signingKeyFileName(const QString& userFolder) { return userFolder + QStringLiteral("signing-key.pem"); }

QString signingKeyFileName() { return signingKeyFileName(userSettingsFolder()); }

std::optional<QByteArray> readSigningKeyFile(const QString& fileName)
{
    requireFitsPathLimit(fileName);
    const std::string path = systemPath(fileName);
    if (!platform::fileExists(path))
        return std::nullopt;
    // The permission test below is made on the opened file. 077 masks the group and other bits, so
    // mode 0640 is refused and 0600 passes.
    platform::InputFile file(path);
#ifndef Q_OS_WIN
    // On Windows the user's profile keeps others out; here the file's own bits must.
    if ((file.permissions() & 077u) != 0)
        throw SigningKeyFileError(
            QStringLiteral("The signing key \"%1\" may be read by other users than its owner, so it cannot be "
                           "trusted to be private and nothing is signed with it. Make it readable by its owner "
                           "alone (chmod 600 \"%1\"), or create a new key, and export again.")
                .arg(fileName)
                .toStdString());
#endif
    if (file.size() > MaxKeyFileSize)
        throw SigningKeyFileError(
            QStringLiteral("The signing key \"%1\" is far larger than a key; it is not used.").arg(fileName).toStdString());
    // The buffer is left uninitialized because the read must fill every byte: a shorter read
    // throws instead of returning a truncated key.
    QByteArray text(static_cast<qsizetype>(file.size()), Qt::Uninitialized);
    if (file.read(text.data(), static_cast<std::size_t>(text.size())) < static_cast<std::size_t>(text.size()))
        throw platform::IoError(platform::IoError::ShortRead, "read", path);
    return text;
}

void writeSigningKeyFile(const QString& fileName, const QByteArray& text)
{
    requireFitsPathLimit(fileName);
    const std::string path = systemPath(fileName);
    const std::string folder = systemPath(folderPart(fileName));
    std::error_code failure;
    std::filesystem::create_directories(std::filesystem::path(folderPart(fileName).toStdU16String()), failure);
    if (failure)
        throw platform::IoError(failure.value(), "create", folder);
    // An existing key is refused before anything is written, so it stays untouched.
    if (platform::fileExists(path))
        throw SigningKeyFileError(
            QStringLiteral("There is a signing key in \"%1\" already; it is kept.").arg(fileName).toStdString());
    // 0600 is given when the file is created, which is what readSigningKeyFile later demands; the
    // text appears only on commit.
    platform::ReplacingFile file(path, 0600u);
    file.write(text.constData(), static_cast<std::size_t>(text.size()));
    file.commit();
}
