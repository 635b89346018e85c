#pragma once

#include <chrono>
#include <functional>

namespace platform {

// Runs `action`, and again after a short pause each time it fails only because a file it
// writes is busy (held open by another program: a client reading the update list while it
// is replaced on a share), until `budget` has passed; the last failure then goes to the
// caller. Any other failure goes to the caller at once.
void retryWhileBusy(const std::function<void()>& action, std::chrono::milliseconds budget);

} // namespace platform
