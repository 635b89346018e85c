#pragma once

#include "store/Records.h"

#include <QString>
#include <QStringList>

#include <vector>

// Makes whole, in every registered program's folder, what an update cut short by the end
// of the process left there (platform::ReplacementSet::recover), and removes the temporary
// files that an interrupted save of our own files left beside them: "version.info" in the
// programs' folders, "updater.conf" and "programs.conf" in `settingsFolder`. Only files
// of our own naming are touched. A folder that is not there now, or that another process is
// updating now, is passed over. Returns one message for each folder that could not be made
// whole, naming it, and one for each record of an interrupted update that could not be read
// and was set aside; the others are done.
QStringList recoverInterruptedUpdates(const std::vector<ProgramRecord>& programs, const QString& settingsFolder);
