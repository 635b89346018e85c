#pragma once

#include "tests/support/TestFiles.h"

// Every entry under `folder`, hidden ones included, with its content and permission bits:
// shows any change, and any temporary file left behind.
Files contentsOf(const QString& folder);
