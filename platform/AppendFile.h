#pragma once

#include <string>
#include <string_view>

namespace platform {

// Appends `bytes` to the end of the file at `path` (created when missing) with one write of
// the system, so that a process killed meanwhile leaves either all of them or none, and
// flushes them to disk before it returns. Throws IoError.
void appendToFile(const std::string& path, std::string_view bytes);

} // namespace platform
