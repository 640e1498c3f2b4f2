// SPDX-License-Identifier: GPL-3.0-or-later
#include "file_problem.h"

#include <QCoreApplication>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString Reason(int error)
{
    switch (error) {
    case ENOENT:
    case ENOTDIR:  // a part of the path that should be a folder is a file
        return QCoreApplication::translate("FileProblem", "no such file");
    case EACCES:
    case EPERM: return QCoreApplication::translate("FileProblem", "permission denied");
    case EISDIR: return QCoreApplication::translate("FileProblem", "is a folder");
    default: return QString::fromLocal8Bit(std::strerror(error));
    }
}

}  // namespace

QString WhyUnreadable(const QString &path)
{
    QByteArray name = path.toLocal8Bit();
    struct stat s;
    if (::stat(name.constData(), &s) != 0)
        return Reason(errno);
    if (S_ISDIR(s.st_mode))
        return Reason(EISDIR);
    if (!S_ISREG(s.st_mode))
        return QCoreApplication::translate("FileProblem", "is not a regular file");
    // Opening without blocking: the path may have become a FIFO since the stat.
    int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return Reason(errno);
    ::close(fd);
    return {};
}
