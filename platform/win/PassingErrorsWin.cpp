#include "platform/PassingErrors.h"
#include "platform/win/Win32.h"

namespace platform {

bool isBusyError(int systemError)
{
    return systemError == ERROR_SHARING_VIOLATION || systemError == ERROR_LOCK_VIOLATION ||
           systemError == ERROR_BUSY;
}

// A share's handle lost with its connection or with the file replaced under it.
bool isStaleError(int systemError)
{
    return systemError == ERROR_NETNAME_DELETED || systemError == ERROR_UNEXP_NET_ERR ||
           systemError == ERROR_DELETE_PENDING;
}

bool isAbsentError(int systemError) { return systemError == ERROR_FILE_NOT_FOUND; }

} // namespace platform
