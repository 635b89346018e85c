#include "store/RecordFile.h"

#include "platform/FileAccess.h"
#include "platform/IoError.h"
#include "store/PathRules.h"

#include <string>

template <typename Record>
bool loadRecordFile(const QString& fileName, std::vector<Record>& list)
{
    requireFitsPathLimit(fileName);
    const std::string path = systemPath(fileName);
    if (!platform::fileExists(path))
        return false;

    platform::InputFile file(path);
    const auto wholeRecords = file.size() / static_cast<std::int64_t>(RecordSize);
    // Before anything is allocated for it: a damaged or hostile file (a sparse one of some
    // gigabytes costs nothing on the share) must not cost every client its memory.
    if (wholeRecords > MaxRecordsInFile)
        throw platform::IoError(platform::IoError::TooManyRecords, "read", path, 0,
                                "it holds " + std::to_string(wholeRecords) + " records, more than the " +
                                    std::to_string(MaxRecordsInFile) + " a list may have");

    // Read into a list of its own: a read that fails part-way (the share went away, the file
    // shrank under us) leaves the caller's list as it was, never a part of the new one.
    std::vector<Record> fresh(static_cast<std::size_t>(wholeRecords));
    const std::size_t wanted = fresh.size() * RecordSize;
    if (file.read(fresh.data(), wanted) < wanted)
        throw platform::IoError(platform::IoError::ShortRead, "read", path);
    list.swap(fresh);
    return !list.empty();
}

template <typename Record>
void saveRecordFile(const QString& fileName, const std::vector<Record>& list)
{
    requireFitsPathLimit(fileName);
    platform::ReplacingFile file(systemPath(fileName));
    if (!list.empty())
        file.write(list.data(), list.size() * RecordSize);
    file.commit();
}

template bool loadRecordFile<ProgramRecord>(const QString&, std::vector<ProgramRecord>&);
template bool loadRecordFile<UpdateRecord>(const QString&, std::vector<UpdateRecord>&);
template void saveRecordFile<ProgramRecord>(const QString&, const std::vector<ProgramRecord>&);
template void saveRecordFile<UpdateRecord>(const QString&, const std::vector<UpdateRecord>&);
