/*
 * Gives the running user's identity as text from win::currentUserText.
 */
#include "platform/UserIdentity.h"

#include "platform/win/CurrentUser.h"

namespace platform {

std::string currentUserIdentity() { return win::currentUserText(); }

} // namespace platform
