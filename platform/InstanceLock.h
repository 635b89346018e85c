#pragma once

#include <memory>
#include <string>

namespace platform {

// Held by the running instance of one installation for its whole life, so that no later
// start can take its place, also not in the moment before it listens for later starts. A
// lock file beside the settings on POSIX systems (in the user's runtime folder when that
// folder cannot be written), a named mutex of the session on Windows. The system lets go
// of it when the process ends, however it ends.
class InstanceLock {
public:
    // `key` names the installation and the user (letters, digits and '-'); `settingsFolder`
    // is the folder of the settings file, ending with a separator.
    InstanceLock(std::string key, std::string settingsFolder);
    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    // Takes the lock when no running instance holds it. True once held.
    bool tryLock();

private:
    struct Held;
    std::string key_;
    std::string settingsFolder_;
    std::unique_ptr<Held> held_;
};

} // namespace platform
