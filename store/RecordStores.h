#pragma once

#include "store/Records.h"

#include <QString>

#include <cstdint>
#include <vector>

// "programs.conf" in the settings folder and "update.conf" in the update folder. Both
// folder texts end with a separator; the file name is appended directly. Saving the
// programs also drops the installed-files records of programs no longer among them.
bool loadPrograms(std::vector<ProgramRecord>& programs, const QString& settingsFolder);
void savePrograms(const std::vector<ProgramRecord>& programs, const QString& settingsFolder);
bool loadUpdateList(std::vector<UpdateRecord>& updates, const QString& updateFolder);
void saveUpdateList(const std::vector<UpdateRecord>& updates, const QString& updateFolder);
