/*
 * Opens a list of files on a background thread while the caller consumes them in order. openAll
 * runs at most Ahead files past the last one taken, storing each file or its exception in a slot.
 * take waits for its slot, advances taken_ and wakes the opener. The destructor sets ending_ and
 * joins, so the thread stops at its next wait.
 */
#include "engine/OpenAhead.h"

OpenAhead::OpenAhead(std::vector<std::string> paths)
    : paths_(std::move(paths)), slots_(paths_.size()), thread_([this] { openAll(); })
{
}

OpenAhead::~OpenAhead()
{
    {
        std::lock_guard lock(mutex_);
        ending_ = true;
    }
    changed_.notify_all();
    thread_.join();
}

void OpenAhead::openAll()
{
    for (std::size_t index = 0; index < paths_.size(); ++index) {
        {
            std::unique_lock lock(mutex_);
            // Before any take, taken_ is 0, so indexes 0 and 1 are opened and the thread waits
            // before 2 until take(0).
            changed_.wait(lock, [&] { return ending_ || index < taken_ + Ahead; });
            if (ending_)
                return;
        }
        Slot opened;
        try {
            // The open runs outside the lock, so a take of an already ready slot is not held up by
            // a slow open.
            if (!platform::isSymbolicLink(paths_[index]))
                opened.file = std::make_unique<platform::InputFile>(paths_[index]);
        } catch (...) {
            // The failure is kept and rethrown by take on the caller's thread.
            opened.failure = std::current_exception();
        }
        opened.ready = true;
        {
            std::lock_guard lock(mutex_);
            slots_[index] = std::move(opened);
        }
        changed_.notify_all();
    }
}

std::unique_ptr<platform::InputFile> OpenAhead::take(std::size_t index)
{
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return slots_[index].ready; });
    Slot slot = std::move(slots_[index]);
    // Setting taken_ to index + 1 lets the opener go on up to index + Ahead.
    taken_ = index + 1;
    lock.unlock();
    changed_.notify_all();
    if (slot.failure)
        std::rethrow_exception(slot.failure);
    return std::move(slot.file);
}
