#pragma once

#include "store/Records.h"

#include <QString>

#include <cstdint>
#include <vector>

// The process-wide state, owned by the main window and passed down to the stores, the
// engine and the dialogs. Created empty at start.
struct UpdaterState {
    QString applicationFolder;     // the executable's folder, ending with a separator
    QString updateFolder;         // the update folder
    bool updateFolderOk = false; // decided once at start

    std::vector<ProgramRecord> programs;
    bool programsLoaded = false;   // decided once at start

    std::vector<UpdateRecord> updates;
    bool mayClose = false;         // the main window may really close
};
