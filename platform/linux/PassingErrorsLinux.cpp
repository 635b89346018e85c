/*
 * Sorts Linux errno values into busy (EBUSY, ETXTBSY), stale (ESTALE) and absent (ENOENT).
 */
#include "platform/PassingErrors.h"

#include <cerrno>

namespace platform {

bool isBusyError(int systemError) { return systemError == EBUSY || systemError == ETXTBSY; }

bool isStaleError(int systemError) { return systemError == ESTALE; }

bool isAbsentError(int systemError) { return systemError == ENOENT; }

} // namespace platform
