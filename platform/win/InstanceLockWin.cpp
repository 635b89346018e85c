// A named mutex in the session's own namespace ("Local\"), which only the user may open: the
// first start creates it and keeps its handle for life; a later start finds it already
// there. The system removes it with the last handle, so an instance that ended without
// cleaning up leaves nothing behind.
#include "platform/InstanceLock.h"

#include "platform/IoError.h"
#include "platform/win/CurrentUser.h"
#include "platform/win/WideText.h"
#include "platform/win/Win32.h"

namespace platform {

struct InstanceLock::Held {
    HANDLE mutex = nullptr;
    ~Held() { ::CloseHandle(mutex); }
};

InstanceLock::InstanceLock(std::string key) : key_(std::move(key)) {}

InstanceLock::~InstanceLock() = default;

bool InstanceLock::tryLock()
{
    if (held_)
        return true;
    const std::string name = "Local\\" + key_ + "-lock";
    win::CurrentUserOnly security;
    if (security.attributes() == nullptr)
        throw IoError(static_cast<int>(::GetLastError()), "read the user of", name);
    const HANDLE mutex = ::CreateMutexW(security.attributes(), FALSE, win::wideFromUtf8(name).c_str());
    if (mutex == nullptr) {
        const DWORD error = ::GetLastError();
        if (error == ERROR_ACCESS_DENIED)
            return false; // another user's object of that name: held, though not by this user
        throw IoError(static_cast<int>(error), "create", name);
    }
    if (::GetLastError() == ERROR_ALREADY_EXISTS) {
        ::CloseHandle(mutex);
        return false;
    }
    held_ = std::make_unique<Held>();
    held_->mutex = mutex;
    return true;
}

} // namespace platform
