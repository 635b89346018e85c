#include "engine/PublicationFiles.h"

#include "platform/FileAccess.h"
#include "platform/IoError.h"
#include "platform/PassingErrors.h"
#include "store/RecordFile.h"
#include "store/UpdateLocation.h"

namespace {

// A manifest line is a digest, a size and a name: 32 MiB hold some 300,000 files.
constexpr std::int64_t ManifestCap = std::int64_t(32) << 20;
// The signature's own lines are a few hundred bytes.
constexpr std::int64_t SignatureHeaderRoom = 4096;
// Sixteen keys with their scopes; a program named in a scope is at most 255 bytes written as %XX.
constexpr std::int64_t KeyListCap = 64 * 1024;

} // namespace

const char* fileNameOf(PublicationFile file)
{
    switch (file) {
    case PublicationFile::List:
        return "update.conf";
    case PublicationFile::Manifest:
        return "update.manifest";
    case PublicationFile::Signature:
        return "update.sig";
    case PublicationFile::KeyList:
        return "update.keys";
    }
    return "";
}

std::int64_t sizeCapOf(PublicationFile file)
{
    switch (file) {
    case PublicationFile::List:
        // As many whole records as a record file may have; the part of one more is no record.
        return MaxRecordsInFile * std::int64_t(RecordSize) + std::int64_t(RecordSize) - 1;
    case PublicationFile::Manifest:
        return ManifestCap;
    case PublicationFile::Signature:
        return ManifestCap + SignatureHeaderRoom;
    case PublicationFile::KeyList:
        return KeyListCap;
    }
    return 0;
}

std::optional<QByteArray> readPublicationFile(const std::string& path, PublicationFile file)
{
    std::optional<platform::InputFile> opened;
    try {
        opened.emplace(path);
    } catch (const platform::IoError& error) {
        if (error.kind() == platform::IoError::Kind::System && platform::isAbsentError(error.systemError()))
            return std::nullopt;
        throw;
    }
    const std::int64_t cap = sizeCapOf(file);
    if (opened->size() > cap)
        throw platform::IoError(platform::IoError::TooManyRecords, "read", path, 0,
                                "it is " + std::to_string(opened->size()) + " bytes, more than the " +
                                    std::to_string(cap) + " it may have");
    QByteArray bytes(static_cast<qsizetype>(opened->size()), Qt::Uninitialized);
    if (opened->read(bytes.data(), static_cast<std::size_t>(bytes.size())) < static_cast<std::size_t>(bytes.size()))
        throw platform::IoError(platform::IoError::ShortRead, "read", path);
    return bytes;
}

web::Document fetchPublicationFile(web::WebClient& client, const QString& location, PublicationFile file,
                                   const web::Validators& since)
{
    return client.fetch(webAddressOf(location, fileNameOf(file)), since, sizeCapOf(file));
}
