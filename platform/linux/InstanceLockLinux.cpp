// A QLockFile: it records the holder's process id and name and is taken over once that
// process is gone, so a crashed instance does not stand in the way.
#include "platform/InstanceLock.h"

#include "platform/linux/RuntimeFolder.h"

#include <QLockFile>
#include <QString>

namespace platform {

struct InstanceLock::Held {
    explicit Held(const QString& path) : file(path) { file.setStaleLockTime(0); }
    QLockFile file;
};

InstanceLock::InstanceLock(std::string key, std::string settingsFolder)
    : key_(std::move(key)), settingsFolder_(std::move(settingsFolder))
{
}

InstanceLock::~InstanceLock() = default;

bool InstanceLock::tryLock()
{
    if (held_)
        return true;
    auto beside = std::make_unique<Held>(QString::fromStdString(settingsFolder_) + QStringLiteral("updater.lock"));
    if (beside->file.tryLock(0)) {
        held_ = std::move(beside);
        return true;
    }
    if (beside->file.error() == QLockFile::LockFailedError)
        return false; // held by a running instance
    // A folder the user cannot write (an installation for all users): the user's own lock.
    auto own = std::make_unique<Held>(QString::fromStdString(runtimeFolder() + "/" + key_ + ".lock"));
    if (!own->file.tryLock(0))
        return false;
    held_ = std::move(own);
    return true;
}

} // namespace platform
