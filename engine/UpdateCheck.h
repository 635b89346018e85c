#pragma once

#include "engine/FoundUpdatesList.h"
#include "store/Records.h"

#include <QString>

#include <cstdint>
#include <vector>

// "7 - Tool | 12": the update's id, name and version.
QString foundUpdateText(const UpdateRecord& update);

// Appends to `found` every (update, registered program) pair of exactly equal names whose
// published version is the higher integer, in update order and, for one update, in program
// order. A version that is not an integer throws ConversionError and leaves the entries
// appended before it.
void pairUpdates(const std::vector<ProgramRecord>& programs, const std::vector<UpdateRecord>& updates,
                 FoundUpdates& found);

// Puts `found` into `list` in one step; a list that shows them already is left as it is,
// check marks and all.
void showFoundUpdates(const FoundUpdates& found, FoundUpdatesList& list);

// The whole check at once, on the calling thread: reloads "update.conf" into `updates`,
// shows what pairUpdates finds and unchecks every entry. Returns true when the list holds an
// entry afterwards. A failed precondition (either flag false, no update list) returns false
// and leaves the list as it was. A reload that fails throws platform::IoError and leaves both
// `updates` and the list as they were, so that what is on screen is still backed by the
// update list. A version that is not an integer throws ConversionError; the list then shows
// the entries found before it.
bool findUpdates(bool programsLoaded, bool updateFolderOk, const std::vector<ProgramRecord>& programs,
                 std::vector<UpdateRecord>& updates, const QString& updateFolder, FoundUpdatesList& found);
