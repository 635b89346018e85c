#pragma once

#include <string>

namespace platform {

// This user's private folder for the instance lock and channel, found the same way whatever
// the environment, so that a start from the desktop, from cron and over ssh meet in one
// place: /run/user/UID when it is the user's own and closed to others (mode 0700), else
// "Updater" in the user's cache folder (~/.cache/Updater), made on first use and checked
// the same way. $XDG_RUNTIME_DIR is not asked: cron and ssh often run without it. Throws
// IoError when neither folder can be had.
std::string runtimeFolder();

// The same choice with its places given: the system's runtime folder of this user
// ("/run/user/UID") and the user's home folder.
std::string runtimeFolderIn(const std::string& systemFolder, const std::string& home);

} // namespace platform
