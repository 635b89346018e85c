#pragma once

#include "platform/win/Win32.h"

#include <string>
#include <vector>

namespace platform::win {

// The security identifier of the user this process runs as; empty when it cannot be read.
std::vector<BYTE> currentUser();

// The same as text ("S-1-5-21-…"); empty when it cannot be read.
std::string currentUserText();

// Whether `owner` is the user this process runs as.
bool isCurrentUser(PSID owner);

// A security descriptor that makes the current user the owner and admits no one else.
class CurrentUserOnly {
public:
    CurrentUserOnly();
    CurrentUserOnly(const CurrentUserOnly&) = delete;
    CurrentUserOnly& operator=(const CurrentUserOnly&) = delete;

    // Nothing when the user's identity could not be read: then nothing is created either.
    SECURITY_ATTRIBUTES* attributes() { return valid_ ? &attributes_ : nullptr; }

private:
    std::vector<BYTE> user_;
    std::vector<BYTE> acl_;
    SECURITY_DESCRIPTOR descriptor_{};
    SECURITY_ATTRIBUTES attributes_{};
    bool valid_ = false;
};

} // namespace platform::win
