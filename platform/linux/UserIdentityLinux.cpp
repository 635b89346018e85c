/*
 * Gives the current user's identity as the decimal text of the real user ID.
 */
#include "platform/UserIdentity.h"

#include <unistd.h>

namespace platform {

std::string currentUserIdentity() { return std::to_string(::getuid()); }

} // namespace platform
