#pragma once

#include "store/Records.h"

#include <QString>

#include <cstdint>
#include <vector>

// Far more records than any real list holds (a machine registers tens of programs, an update
// folder publishes hundreds), and still a bound on what one file may cost to read.
constexpr std::int64_t MaxRecordsInFile = 1'000'000;

// A record file is the plain concatenation of 528-byte records. Loading replaces `list`
// by the whole records of the file, and only by a complete read, and returns true when it
// read at least one; a missing file returns false and leaves it as it was. Failures throw
// platform::IoError and leave `list` as it was; a file of more than MaxRecordsInFile records
// is refused before it is read. Saving replaces the file atomically by every record of
// `list`.
template <typename Record>
bool loadRecordFile(const QString& fileName, std::vector<Record>& list);

template <typename Record>
void saveRecordFile(const QString& fileName, const std::vector<Record>& list);
