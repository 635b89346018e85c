#include "platform/linux/RuntimeFolder.h"

#include <cstdlib>
#include <sys/stat.h>

namespace platform {

std::string runtimeFolder()
{
    struct stat info {};
    if (const char* folder = std::getenv("XDG_RUNTIME_DIR");
        folder && folder[0] == '/' && ::stat(folder, &info) == 0 && S_ISDIR(info.st_mode))
        return folder;
    return "/tmp";
}

} // namespace platform
