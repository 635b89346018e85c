#pragma once

#include "store/Records.h"

#include <QString>

#include <cstdint>
#include <vector>

// "programs.conf" in the executable's folder and "update.conf" in the update folder. Both
// folder texts end with a separator; the file name is appended directly.
bool loadPrograms(std::vector<ProgramRecord>& programs, const QString& applicationFolder);
void savePrograms(const std::vector<ProgramRecord>& programs, const QString& applicationFolder);
bool loadUpdateList(std::vector<UpdateRecord>& updates, const QString& updateFolder);
void saveUpdateList(const std::vector<UpdateRecord>& updates, const QString& updateFolder);
