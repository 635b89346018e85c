#pragma once

#include "platform/FileStamp.h"
#include "store/Records.h"

#include <QByteArray>
#include <QString>

#include <limits>
#include <map>
#include <vector>

// What this computer installed for one program at its last update: each file of the
// program's folder that the update put or kept there, with its stamp (length, time, which
// file) as it stood right after the update and the SHA-256 of its bytes. The next update
// takes a file whose stamp is still the same as holding those bytes, so that a file the
// publication did not change is neither read from the update folder nor copied again.
//
// Kept in "installed/" in the settings folder, one file per program, named after the
// program's name and folder together, so that two programs never share one and a program
// pointed at another folder starts with nothing known. Text, one line each, ended by a line
// feed:
//   Updater installed files 1
//   program NAME
//   folder FOLDER
//   SHA256-HEX SIZE MODIFIED IDENTITY NAME
// MODIFIED in nanoseconds since 1970, or "-" for a time that cannot vouch for the bytes
// (see InstalledFile::UnsureTime); IDENTITY "VOLUME:FILE" in hex or "-" where the system
// tells none; names written as in "update.manifest" (every byte but letters, digits and
// "-._~!$&'()+,;=@" as %XX). The record is a shortcut, never a source of truth: a record
// that is missing, damaged, too large or of another program reads as nothing known.
struct InstalledFile {
    // A file written so shortly before it was recorded that a change right after could
    // have kept its time (a clock that ticks in milliseconds, FAT's two seconds) is
    // recorded with this time, which no file has: its stamp never matches, and the next
    // update hashes it.
    static constexpr std::int64_t UnsureTime = std::numeric_limits<std::int64_t>::min();

    platform::FileStamp stamp;
    QByteArray sha256; // 32 bytes

    bool operator==(const InstalledFile&) const = default;
};
using InstalledFiles = std::map<QByteArray, InstalledFile>; // by the name in the program's folder

// The record's file for `program` in `settingsFolder` (which ends with a separator).
QString installedFilesName(const QString& settingsFolder, const ProgramRecord& program);

// The record of `program`; empty when nothing is known. Never throws.
InstalledFiles loadInstalledFiles(const QString& settingsFolder, const ProgramRecord& program);

// Replaces the record of `program`, complete or not at all; a record past the size a
// reader accepts is not written, and the old one goes. Throws platform::IoError.
void saveInstalledFiles(const QString& settingsFolder, const ProgramRecord& program, const InstalledFiles& files);

// Removes the record of `program`. Throws platform::IoError.
void forgetInstalledFiles(const QString& settingsFolder, const ProgramRecord& program);

// Removes every record that belongs to no program of `programs` (removed, or pointed at
// another folder). Returns what could not be removed, as messages.
QStringList dropInstalledFilesOfOthers(const QString& settingsFolder, const std::vector<ProgramRecord>& programs);
