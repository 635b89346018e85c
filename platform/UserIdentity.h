#pragma once

#include <string>

namespace platform {

// Who this process runs as, from the system and not from the environment: the user id on
// POSIX systems, the security identifier on Windows. Empty when it cannot be read.
std::string currentUserIdentity();

} // namespace platform
