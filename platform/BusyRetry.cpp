#include "platform/BusyRetry.h"

#include "platform/IoError.h"
#include "platform/PassingErrors.h"

#include <algorithm>
#include <thread>

namespace platform {

void retryWhileBusy(const std::function<void()>& action, std::chrono::milliseconds budget)
{
    using Clock = std::chrono::steady_clock;
    const Clock::time_point giveUp = Clock::now() + budget;
    // Short at first, since a reader holds the file for a few milliseconds; then longer, so
    // that a reader that keeps it open is not hammered.
    std::chrono::milliseconds pause(20);
    for (;;) {
        try {
            action();
            return;
        } catch (const IoError& error) {
            const Clock::time_point now = Clock::now();
            if (error.kind() != IoError::Kind::System || !isBusyError(error.systemError()) || now >= giveUp)
                throw;
            std::this_thread::sleep_for(std::min<Clock::duration>(pause, giveUp - now));
            pause = std::min(pause * 2, std::chrono::milliseconds(400));
        }
    }
}

} // namespace platform
