// SPDX-License-Identifier: GPL-3.0-or-later
#include "runtime_folder.h"

#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A folder, not a link, of this user's, that nobody else may enter.
bool Private(const std::string &path)
{
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid() &&
        (st.st_mode & 07777) == 0700;
}

}  // namespace

void EnsurePrivateRuntimeFolder()
{
    const char *given = std::getenv("XDG_RUNTIME_DIR");
    if (given && *given && Private(given))
        return;
    const char *tmp = std::getenv("TMPDIR");
    std::string base = tmp && *tmp == '/' ? tmp : "/tmp";
    std::string folder = base + "/tandrel-runtime-" + std::to_string(::getuid());
    // mkdir makes it with no more than 0700 whatever the umask; one already there must be so already.
    ::mkdir(folder.c_str(), 0700);
    if (!Private(folder)) {
        std::string made = base + "/tandrel-runtime-XXXXXX";
        if (!::mkdtemp(made.data()))
            return;
        folder = made;
    }
    ::setenv("XDG_RUNTIME_DIR", folder.c_str(), 1);
}
