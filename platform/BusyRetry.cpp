#include "platform/BusyRetry.h"

#include "platform/IoError.h"
#include "platform/PassingErrors.h"

#include <algorithm>
#include <random>
#include <thread>

namespace platform {

void retryWhileBusy(const std::function<void()>& action, std::chrono::milliseconds budget)
{
    using Clock = std::chrono::steady_clock;
    const Clock::time_point giveUp = Clock::now() + budget;
    // Readers hold the file for a few milliseconds at a time, and the moments between them
    // are short: the next try comes soon, after a random pause so that it does not fall
    // into step with a reader that reads at a steady pace.
    thread_local std::minstd_rand random{std::random_device{}()};
    for (;;) {
        try {
            action();
            return;
        } catch (const IoError& error) {
            const Clock::time_point now = Clock::now();
            if (error.kind() != IoError::Kind::System || !isBusyError(error.systemError()) || now >= giveUp)
                throw;
            const std::chrono::milliseconds pause(5 + random() % 20);
            std::this_thread::sleep_for(std::min<Clock::duration>(pause, giveUp - now));
        }
    }
}

} // namespace platform
