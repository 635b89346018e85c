/*
 * Reads a small file whole into memory after checking it against a size cap, or replaces one whole
 * through platform::ReplacingFile. These are used for the updater's own small files.
 */
#include "store/SmallFile.h"

#include "platform/FileAccess.h"
#include "platform/IoError.h"
#include "store/PathRules.h"

std::optional<QByteArray> readSmallFile(const QString& fileName, std::int64_t cap, const char* what)
{
    requireFitsPathLimit(fileName);
    const std::string path = systemPath(fileName);
    if (!platform::fileExists(path))
        return std::nullopt;
    platform::InputFile file(path);
    // The size is checked before any allocation, so a file over the cap is never read into memory.
    if (file.size() > cap)
        throw platform::IoError(platform::IoError::TooManyRecords, "read", path, 0, what);
    QByteArray text(static_cast<qsizetype>(file.size()), Qt::Uninitialized);
    if (file.read(text.data(), static_cast<std::size_t>(text.size())) < static_cast<std::size_t>(text.size()))
        throw platform::IoError(platform::IoError::ShortRead, "read", path);
    return text;
}

void replaceSmallFile(const QString& fileName, const QByteArray& bytes)
{
    requireFitsPathLimit(fileName);
    platform::ReplacingFile file(systemPath(fileName));
    file.write(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    file.commit();
}
