// A named mutex in the session's own namespace ("Local\"): the first start creates it and
// keeps its handle for life; a later start finds it already there. The system removes it
// with the last handle, so an instance that ended without cleaning up leaves nothing behind.
#include "platform/InstanceLock.h"

#include "platform/win/WideText.h"
#include "platform/win/Win32.h"

namespace platform {

struct InstanceLock::Held {
    HANDLE mutex = nullptr;
    ~Held() { ::CloseHandle(mutex); }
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
    const HANDLE mutex = ::CreateMutexW(nullptr, FALSE, win::wideFromUtf8("Local\\" + key_ + "-lock").c_str());
    if (mutex == nullptr) // another user's object of that name (access denied), or no resources
        return false;
    if (::GetLastError() == ERROR_ALREADY_EXISTS) {
        ::CloseHandle(mutex);
        return false;
    }
    held_ = std::make_unique<Held>();
    held_->mutex = mutex;
    return true;
}

} // namespace platform
