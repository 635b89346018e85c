#pragma once

#include "engine/CopyProgress.h"
#include "engine/UpdateJob.h"

#include <atomic>

// What the UI thread and one update worker share, held by both through a shared pointer so
// that either may go first: a run that stops while the worker is stuck in a read of a share
// that no longer answers lets go of it at once, and the worker finishes, discards its staged
// files and frees this when the read returns.
//
// A worker whose control awaits a go-ahead stops once every file is staged and flushed, and
// waits: the program being updated may run on meanwhile, and is closed only for the swap.
class WorkerControl {
public:
    CopyProgress progress; // the file being copied

    // Made before the worker starts: it waits at the staged point for allowReplacing() or
    // requestStop().
    explicit WorkerControl(bool awaitsGoAhead = false) : awaitsGoAhead_(awaitsGoAhead) {}

    // UI thread. Asks the worker to stop. True when it will replace nothing (it discards what
    // it staged, now or when its current read returns); false when it has already begun to
    // replace files, which it then finishes, reporting its outcome as usual.
    bool requestStop()
    {
        int expected = phase_.load(std::memory_order_acquire);
        while (expected == Copying || expected == Staged) {
            if (phase_.compare_exchange_weak(expected, Stopping, std::memory_order_acq_rel)) {
                phase_.notify_all();
                return true;
            }
        }
        return expected == Stopping;
    }
    // UI thread, after the worker reported every file staged: lets it swap them in. False
    // when a stop came first.
    bool allowReplacing()
    {
        int expected = Staged;
        const bool allowed = phase_.compare_exchange_strong(expected, Replacing, std::memory_order_acq_rel);
        phase_.notify_all();
        return allowed;
    }
    bool finished() const { return finished_.load(std::memory_order_acquire); }
    // Whether the worker has ended: after it has handed back its outcome it removes the old
    // contents of the files it replaced.
    bool ended() const { return ended_.load(std::memory_order_acquire); }
    // Valid once finished() is true.
    const UpdateOutcome& outcome() const { return outcome_; }

    // Worker thread.
    bool stopRequested() const { return phase_.load(std::memory_order_acquire) == Stopping; }
    // The commit point, once every file is staged: true when the worker may replace files
    // (no stop can come in between any more), false when a stop came first. A worker that
    // awaits a go-ahead calls `staged` and waits here until it is given or refused.
    template <typename Notify>
    bool beginReplacing(Notify&& staged)
    {
        int expected = Copying;
        if (!awaitsGoAhead_)
            return phase_.compare_exchange_strong(expected, Replacing, std::memory_order_acq_rel);
        if (!phase_.compare_exchange_strong(expected, Staged, std::memory_order_acq_rel))
            return false;
        staged();
        phase_.wait(Staged, std::memory_order_acquire);
        return phase_.load(std::memory_order_acquire) == Replacing;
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
    enum Phase { Copying, Staged, Replacing, Stopping };
    const bool awaitsGoAhead_;
    std::atomic<int> phase_{Copying};
    std::atomic<bool> finished_{false};
    std::atomic<bool> ended_{false};
    UpdateOutcome outcome_;
};
