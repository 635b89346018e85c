/*
 * Reads the security identifier of the user this process runs as from the process token, and
 * builds on it: the raw bytes, the same as text, a test of an owner against it, and a security
 * descriptor whose one entry grants that user full access. Each call reads the token afresh. A
 * failure at any step gives an empty or false result rather than an error.
 */
#include "platform/win/CurrentUser.h"

#include <sddl.h>

namespace platform::win {

std::vector<BYTE> currentUser()
{
    HANDLE token = nullptr;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token))
        return {};
    DWORD size = 0;
    ::GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::vector<BYTE> information(size);
    std::vector<BYTE> sid;
    if (size > 0 && ::GetTokenInformation(token, TokenUser, information.data(), size, &size)) {
        const PSID user = reinterpret_cast<const TOKEN_USER*>(information.data())->User.Sid;
        const BYTE* const begin = static_cast<const BYTE*>(user);
        // The SID lies inside the token buffer, which goes away on return, so its GetLengthSid
        // bytes are copied out.
        sid.assign(begin, begin + ::GetLengthSid(user));
    }
    ::CloseHandle(token);
    return sid;
}

std::string currentUserText()
{
    std::vector<BYTE> user = currentUser();
    LPSTR text = nullptr;
    if (user.empty() || !::ConvertSidToStringSidA(user.data(), &text))
        return {};
    std::string result(text);
    ::LocalFree(text);
    return result;
}

bool isCurrentUser(PSID owner)
{
    std::vector<BYTE> user = currentUser();
    return owner != nullptr && !user.empty() && ::EqualSid(owner, user.data());
}

CurrentUserOnly::CurrentUserOnly() : user_(currentUser())
{
    if (user_.empty())
        return;
    const PSID user = user_.data();
    // sizeof(ACCESS_ALLOWED_ACE) already counts the SID's first DWORD (its SidStart field), so
    // that DWORD is taken off before the SID's full length is added.
    acl_.resize(sizeof(ACL) + sizeof(ACCESS_ALLOWED_ACE) - sizeof(DWORD) + ::GetLengthSid(user));
    ACL* const acl = reinterpret_cast<ACL*>(acl_.data());
    valid_ = ::InitializeAcl(acl, static_cast<DWORD>(acl_.size()), ACL_REVISION) &&
             ::AddAccessAllowedAce(acl, ACL_REVISION, GENERIC_ALL, user) &&
             ::InitializeSecurityDescriptor(&descriptor_, SECURITY_DESCRIPTOR_REVISION) &&
             ::SetSecurityDescriptorOwner(&descriptor_, user, FALSE) &&
             ::SetSecurityDescriptorDacl(&descriptor_, TRUE, acl, FALSE);
    attributes_ = {sizeof attributes_, &descriptor_, FALSE};
}

} // namespace platform::win
