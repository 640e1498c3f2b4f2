// SPDX-License-Identifier: GPL-3.0-or-later
#include "open_problem.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Finds out why a path cannot be read by trying it. WhyCannotOpen checks the type with stat, opens
// the file and checks the type again on the descriptor; the errno of a failed stat or open goes
// through FromErrno. Codes without an outcome of their own are kept in error beside Other, and
// OpenProblemText needs that code to give the system's words.
OpenProblem FromErrno(int code, int &error)
{
    error = 0;
    switch (code) {
    case ENOENT:
    case ENOTDIR: return OpenProblem::NoSuchFile;
    case EACCES:
    case EPERM: return OpenProblem::PermissionDenied;
    case EISDIR: return OpenProblem::IsFolder;
    default: error = code; return OpenProblem::Other;
    }
}

}  // namespace

OpenProblem WhyCannotOpen(const char *path, int &error)
{
    error = 0;
    struct stat st;
    if (::stat(path, &st) != 0)
        return FromErrno(errno, error);
    if (S_ISDIR(st.st_mode))
        return OpenProblem::IsFolder;
    if (!S_ISREG(st.st_mode))
        return OpenProblem::NotRegularFile;
    // Opening is still needed after stat, which succeeds without read permission on the file
    // itself.
    int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return FromErrno(errno, error);
    // Looked at again once open: the name may have become a FIFO since.
    bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    ::close(fd);
    return regular ? OpenProblem::None : OpenProblem::NotRegularFile;
}

std::string OpenProblemText(OpenProblem problem, int error)
{
    switch (problem) {
    case OpenProblem::None: return "it opens";
    case OpenProblem::NoSuchFile: return "no such file";
    case OpenProblem::IsFolder: return "is a folder";
    case OpenProblem::NotRegularFile: return "is not a regular file";
    case OpenProblem::PermissionDenied: return "permission denied";
    case OpenProblem::Other: break;
    }
    return std::strerror(error);
}
