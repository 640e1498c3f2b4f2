// SPDX-License-Identifier: GPL-3.0-or-later
#include "outcome.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <iterator>
#include <sys/stat.h>
#include <unistd.h>

namespace {

struct ReasonName {
    const char *code;
    const char *words;
};

// In the order of the enum, after None.
// clang-format off
constexpr ReasonName kNames[] = {
    {"none", ""},
#define TANDREL_REASON_ENTRY(name, code, words) {code, words},
    TANDREL_REASONS(TANDREL_REASON_ENTRY)
#undef TANDREL_REASON_ENTRY
};
// clang-format on
static_assert(std::size(kNames) == kReasonCount);

Outcome FromErrno(int error)
{
    switch (error) {
    case ENOENT:
    case ENOTDIR: return Reason::NoSuchFile;  // a part of the path that should be a folder is a file
    case EACCES:
    case EPERM: return Reason::PermissionDenied;
    case EISDIR: return Reason::IsAFolder;
    default: return {Reason::CannotOpen, std::strerror(error)};
    }
}

}  // namespace

const char *ReasonCode(Reason reason)
{
    return kNames[int(reason)].code;
}

bool IsOpenProblem(Reason reason)
{
    return reason == Reason::NoSuchFile || reason == Reason::IsAFolder || reason == Reason::PermissionDenied ||
        reason == Reason::NotRegular || reason == Reason::CannotOpen;
}

bool ParseReasonCode(const std::string &code, Reason &reason)
{
    for (size_t i = 0; i < std::size(kNames); ++i) {
        if (code == kNames[i].code) {
            reason = Reason(i);
            return true;
        }
    }
    return false;
}

std::string OutcomeWords(const Outcome &outcome)
{
    return outcome.detail.empty() ? kNames[int(outcome.reason)].words : outcome.detail;
}

Outcome WhyCannotOpen(const char *path)
{
    struct stat st;
    if (::stat(path, &st) != 0)
        return FromErrno(errno);
    if (S_ISDIR(st.st_mode))
        return Reason::IsAFolder;
    if (!S_ISREG(st.st_mode))
        return Reason::NotRegular;
    int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return FromErrno(errno);
    // Looked at again once open: the name may have become a FIFO since.
    bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    ::close(fd);
    return regular ? Outcome() : Outcome(Reason::NotRegular);
}
