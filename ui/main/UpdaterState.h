#pragma once

#include "store/Records.h"

#include <QString>

#include <cstdint>
#include <vector>

// The process-wide state, owned by the main window and passed down to the stores, the
// engine and the dialogs. Created empty at start.
struct UpdaterState {
    // Where "updater.conf", "updater.ini" and "programs.conf" are kept (see
    // settingsFolderFor), ending with a separator.
    QString settingsFolder;
    QString updateFolder;         // the update folder
    bool updateFolderOk = false; // decided once at start

    std::vector<ProgramRecord> programs;
    bool programsLoaded = false;   // decided once at start

    std::vector<UpdateRecord> updates;
    bool mayClose = false;         // the main window may really close
};
