// SPDX-License-Identifier: LGPL-2.1-or-later
#include "capture_target.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The bytes whose locks say who writes to a target: one each, far beyond
// any file's end, so that they lock nothing that a reader reads.
constexpr off_t kWritersAt = off_t(1) << 50;
constexpr off_t kMostWriters = 4096;

// The target's lock for one write, shared by every writer of the target
// (flock's lock belongs to the open file, so the boards of one process keep
// it from each other too). A target that has no locks is written without.
class Locked {
public:
    explicit Locked(int fd) : m_fd(fd)
    {
        while (::flock(m_fd, LOCK_EX) != 0 && errno == EINTR) {
        }
    }
    ~Locked() { Unlock(); }
    void Unlock()
    {
        if (m_fd >= 0)
            ::flock(m_fd, LOCK_UN);
        m_fd = -1;
    }
    Locked(const Locked &) = delete;
    Locked &operator=(const Locked &) = delete;

private:
    int m_fd;
};

struct flock Writers(short type, off_t start, off_t length)
{
    struct flock range {};
    range.l_type = type;
    range.l_whence = SEEK_SET;
    range.l_start = start;
    range.l_len = length;
    return range;
}

// Takes the SIGPIPE that a write to a FIFO without reader raised in this
// thread (which blocks it), so that it is not left pending.
void TakePipeSignal()
{
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    timespec now{0, 0};
    sigtimedwait(&pipe, nullptr, &now);
}

}  // namespace

int CaptureTarget::Open(const std::string &path, uint64_t limit)
{
    Close();
    // Non-blocking, so that a full pipe never keeps the writer from giving up.
    m_fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_NONBLOCK | O_CLOEXEC, 0666);
    if (m_fd < 0)
        return errno;
    struct stat target;
    m_fifo = ::fstat(m_fd, &target) == 0 && S_ISFIFO(target.st_mode);
    m_limit = limit;
    m_written = 0;
    m_withBoard = false;
    Register();
    return 0;
}

void CaptureTarget::Close()
{
    if (m_fd >= 0)
        ::close(m_fd);  // and with it this writer's locks
    m_fd = -1;
}

// A writer's byte: the first that no other writer holds.
void CaptureTarget::Register()
{
    for (off_t at = kWritersAt; at < kWritersAt + kMostWriters; ++at) {
        struct flock mine = Writers(F_WRLCK, at, 1);
        if (::fcntl(m_fd, F_OFD_SETLK, &mine) == 0)
            return;
        if (errno != EAGAIN && errno != EACCES)
            return;  // no locks here: the lines name no board
    }
}

bool CaptureTarget::OthersWrite() const
{
    struct flock any = Writers(F_WRLCK, kWritersAt, kMostWriters);
    return ::fcntl(m_fd, F_OFD_GETLK, &any) == 0 && any.l_type != F_UNLCK;
}

// What counts against the limit: a file's size, or what this writer put into a FIFO.
uint64_t CaptureTarget::Held() const
{
    struct stat target;
    if (!m_fifo && ::fstat(m_fd, &target) == 0)
        return static_cast<uint64_t>(target.st_size);
    return m_written;
}

bool CaptureTarget::Full(size_t lineBytes)
{
    Locked hold(m_fd);
    return m_limit && Held() + lineBytes > m_limit;
}

CaptureTarget::Wrote CaptureTarget::Write(const Format &format, const GiveUp &giveUp, int &error)
{
    format(m_withBoard, m_lines);
    const std::vector<size_t> &ends = m_lines.ends;
    size_t from = 0;  // the first line not yet written
    while (from < ends.size()) {
        Locked hold(m_fd);
        // Another writer came or went since these lines were made.
        if (OthersWrite() != m_withBoard) {
            m_withBoard = !m_withBoard;
            format(m_withBoard, m_lines);
        }
        size_t begin = from ? ends[from - 1] : 0;
        uint64_t held = Held();
        size_t to = from;
        while (to < ends.size() && (!m_limit || held + (ends[to] - begin) <= m_limit) &&
            (!m_fifo || ends[to] - begin <= PIPE_BUF))
            ++to;
        if (to == from) {
            if (m_limit && held + (ends[from] - begin) > m_limit)
                return Wrote::kAtLimit;
            to = from + 1;  // one line longer than PIPE_BUF: it cannot be written whole but once
        }
        size_t size = ends[to - 1] - begin;
        const char *data = m_lines.text.data() + begin;
        if (m_fifo && size <= PIPE_BUF) {
            ssize_t n = ::write(m_fd, data, size);
            if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
                // Full: wait without the lock, so that the other writers
                // are not held up by more than the reader.
                int busy = errno;
                hold.Unlock();
                if (busy == EAGAIN) {
                    pollfd ready{m_fd, POLLOUT, 0};
                    ::poll(&ready, 1, 50);
                    if (giveUp())
                        return Wrote::kGaveUp;
                }
                continue;
            }
            if (n < 0) {
                error = errno;
                if (error == EPIPE)
                    TakePipeSignal();
                return Wrote::kFailed;
            }
            if (static_cast<size_t>(n) < size) {
                if (Wrote rest = WriteAll(data + n, size - static_cast<size_t>(n), giveUp, error); rest != Wrote::kAll)
                    return rest;
            }
        } else if (Wrote all = WriteAll(data, size, giveUp, error); all != Wrote::kAll) {
            return all;
        }
        m_written += size;
        from = to;
    }
    return Wrote::kAll;
}

// Writes all of it, waiting for a slow target.
CaptureTarget::Wrote CaptureTarget::WriteAll(const char *data, size_t size, const GiveUp &giveUp, int &error)
{
    while (size) {
        ssize_t n = ::write(m_fd, data, size);
        if (n >= 0) {
            data += n;
            size -= static_cast<size_t>(n);
            continue;
        }
        error = errno;
        if (error == EINTR)
            continue;
        if (error != EAGAIN) {
            if (error == EPIPE)
                TakePipeSignal();
            return Wrote::kFailed;
        }
        pollfd ready{m_fd, POLLOUT, 0};
        ::poll(&ready, 1, 50);
        if (giveUp())
            return Wrote::kGaveUp;
    }
    return Wrote::kAll;
}
