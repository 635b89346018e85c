#pragma once

#include "platform/FileAccess.h"

#include <condition_variable>
#include <cstddef>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// Opens the published files of an update one ahead of the copy, on a thread of its own. On
// a share each open is a few round trips to the server (look the name up, open, ask for its
// size and times): done while the file before is copied, they cost the copy no time. A
// link is left to the copy, which decides where it may lead.
class OpenAhead {
public:
    explicit OpenAhead(std::vector<std::string> paths);
    ~OpenAhead(); // waits for an open in progress
    OpenAhead(const OpenAhead&) = delete;
    OpenAhead& operator=(const OpenAhead&) = delete;

    // The file at `index` of the paths, opened, in the order they were given; nothing for a
    // link. Throws what opening it threw.
    std::unique_ptr<platform::InputFile> take(std::size_t index);

private:
    struct Slot {
        bool ready = false;
        std::unique_ptr<platform::InputFile> file;
        std::exception_ptr failure;
    };
    void openAll();

    static constexpr std::size_t Ahead = 2; // files opened and not taken yet, at most
    const std::vector<std::string> paths_;
    std::vector<Slot> slots_;
    std::size_t taken_ = 0;
    bool ending_ = false;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::thread thread_;
};
