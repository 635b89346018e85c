#pragma once

#include "engine/CopyProgress.h"
#include "engine/UpdateJob.h"

#include <atomic>

// What the UI thread and one update worker share, held by both through a shared pointer so
// that either may go first: a run that stops while the worker is stuck in a read of a share
// that no longer answers lets go of it at once, and the worker finishes, discards its staged
// files and frees this when the read returns.
class WorkerControl {
public:
    CopyProgress progress; // the file being copied

    // UI thread. Asks the worker to stop. True when it will replace nothing (it discards what
    // it staged, now or when its current read returns); false when it has already begun to
    // replace files, which it then finishes, reporting its outcome as usual.
    bool requestStop()
    {
        int expected = Copying;
        return phase_.compare_exchange_strong(expected, Stopping, std::memory_order_acq_rel) || expected == Stopping;
    }
    bool finished() const { return finished_.load(std::memory_order_acquire); }
    // Whether the worker has ended: after it has handed back its outcome it removes the old
    // contents of the files it replaced.
    bool ended() const { return ended_.load(std::memory_order_acquire); }
    // Valid once finished() is true.
    const UpdateOutcome& outcome() const { return outcome_; }

    // Worker thread.
    bool stopRequested() const { return phase_.load(std::memory_order_acquire) == Stopping; }
    // The commit point: true when the worker may replace files (no stop can come in between
    // any more), false when a stop came first.
    bool beginReplacing()
    {
        int expected = Copying;
        return phase_.compare_exchange_strong(expected, Replacing, std::memory_order_acq_rel);
    }
    // Hands back the outcome; nothing the worker does afterwards changes it.
    void finish(UpdateOutcome outcome)
    {
        outcome_ = std::move(outcome);
        finished_.store(true, std::memory_order_release);
    }
    // The worker's last act.
    void end() { ended_.store(true, std::memory_order_release); }

private:
    enum Phase { Copying, Replacing, Stopping };
    std::atomic<int> phase_{Copying};
    std::atomic<bool> finished_{false};
    std::atomic<bool> ended_{false};
    UpdateOutcome outcome_;
};
