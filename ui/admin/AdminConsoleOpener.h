#pragma once

#include "ui/main/UpdaterState.h"

class QWidget;

// Asks for the administrator password in a masked input box. On the right password shows
// the warning and returns true; on any other entry, or Cancel, shows nothing and returns
// false.
bool adminConsoleLogin();

// Runs the admin console over `state` modally, placed 10 pixels right of and below the
// opener's top-left corner, and destroys it when it closes; `shownAdminConsole` points to it
// meanwhile. The caller keeps checks from reloading the update list while it is open: they
// would replace edits not exported yet.
void openAdminConsole(UpdaterState& state, QWidget* opener);
