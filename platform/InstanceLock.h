#pragma once

#include <memory>
#include <string>

namespace platform {

// Held by the running instance of one installation for its whole life, so that no later
// start can take its place, also not in the moment before it listens for later starts. On
// POSIX systems a lock on a file in the user's private runtime folder, on Windows a named
// mutex of the session that only the user may open. The system lets go of it when the
// process ends, however it ends; the file stays, and what it holds does not matter, so a
// crash at any moment, an empty file or a reboot never keeps a later start out.
class InstanceLock {
public:
    // `key` names the installation and the user (letters, digits and '-').
    explicit InstanceLock(std::string key);
    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    // Takes the lock when no running instance holds it. True once held; false while another
    // process holds it. Throws IoError when the lock cannot be made at all (no private
    // folder, a file of another user in its place).
    bool tryLock();

private:
    struct Held;
    std::string key_;
    std::unique_ptr<Held> held_;
};

} // namespace platform
