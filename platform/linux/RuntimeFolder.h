#pragma once

#include <string>

namespace platform {

// The user's runtime folder ($XDG_RUNTIME_DIR, private to the user), or /tmp when there is none.
std::string runtimeFolder();

} // namespace platform
