#include "platform/linux/RuntimeFolder.h"

#include "platform/IoError.h"

#include <cerrno>
#include <cstdlib>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace platform {

namespace {

constexpr mode_t Private = 0700;

bool ownedByThisUser(const struct stat& info) { return info.st_uid == ::getuid(); }

// A folder, not a link to one, of this user's, that no one else may enter.
bool isPrivateFolder(const std::string& folder)
{
    struct stat info {};
    return ::lstat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && ownedByThisUser(info) &&
           (info.st_mode & 07777) == Private;
}

void makeFolder(const std::string& folder)
{
    if (::mkdir(folder.c_str(), Private) != 0 && errno != EEXIST)
        throw IoError(errno, "create", folder);
}

// $HOME while it is this user's folder (a test's, or the one the login gave), else the home
// folder of the user's account: root's `sudo -E` keeps another user's $HOME.
std::string homeFolder()
{
    struct stat info {};
    if (const char* home = std::getenv("HOME");
        home && home[0] == '/' && ::stat(home, &info) == 0 && S_ISDIR(info.st_mode) && ownedByThisUser(info))
        return home;
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(static_cast<std::size_t>(size > 0 ? size : 16384));
    passwd entry {};
    passwd* found = nullptr;
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr ||
        found->pw_dir == nullptr || found->pw_dir[0] != '/')
        throw IoError(ENOENT, "find the home folder of user", std::to_string(::getuid()));
    return found->pw_dir;
}

} // namespace

std::string runtimeFolderIn(const std::string& systemFolder, const std::string& home)
{
    if (isPrivateFolder(systemFolder))
        return systemFolder;
    const std::string cache = home + "/.cache";
    const std::string folder = cache + "/Updater";
    makeFolder(cache);
    makeFolder(folder);
    struct stat info {};
    if (::lstat(folder.c_str(), &info) != 0)
        throw IoError(errno, "open", folder);
    // Made by someone else, or a link: whoever owns it could take the lock or the channel's
    // name in this user's place.
    if (!S_ISDIR(info.st_mode) || !ownedByThisUser(info))
        throw IoError(EACCES, "use the instance lock folder", folder);
    if ((info.st_mode & 07777) != Private && ::chmod(folder.c_str(), Private) != 0)
        throw IoError(errno, "make private", folder);
    return folder;
}

std::string runtimeFolder() { return runtimeFolderIn("/run/user/" + std::to_string(::getuid()), homeFolder()); }

} // namespace platform
