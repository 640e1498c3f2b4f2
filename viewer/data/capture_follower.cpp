// SPDX-License-Identifier: GPL-3.0-or-later
#include "capture_follower.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <fcntl.h>
#include <string_view>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Reads at most this much a poll, so that a large backlog keeps the window answering.
constexpr int64_t kMaxReadBytes = 16 << 20;

// The samples a gap line says were lost, or 0 for any other line.
uint64_t GapSamples(const char *begin, const char *end)
{
    constexpr std::string_view kGap = "# gap: ";
    // Stays 0 when no number follows the prefix, as from_chars leaves its target alone on failure.
    uint64_t count = 0;
    if (std::string_view(begin, end - begin).substr(0, kGap.size()) == kGap)
        std::from_chars(begin + kGap.size(), end, count);
    return count;
}

}  // namespace

CaptureFollower::~CaptureFollower()
{
    if (m_fd >= 0)
        ::close(m_fd);
    if (m_events >= 0)
        ::close(m_events);
}

// Value and index must parse, but the later columns are optional: the line is accepted at the
// first one that is absent or unreadable, with the fields after it left at 0. Thus "0.5,7" gives
// index 7, due time 0 and channel 0. A fifth column is stricter: one that is no number, or 64 and
// up, rejects the whole line.
bool CaptureFollower::ParseLine(const char *begin, const char *end, CaptureSample &sample, std::string_view &board)
{
    board = {};
    auto value = std::from_chars(begin, end, sample.value);
    if (value.ec != std::errc() || value.ptr == end || *value.ptr != ',')
        return false;
    auto index = std::from_chars(value.ptr + 1, end, sample.index);
    if (index.ec != std::errc())
        return false;
    sample.dueUs = 0;
    sample.channel = 0;
    sample.board = 0;
    if (index.ptr == end || *index.ptr != ',')
        return true;
    auto due = std::from_chars(index.ptr + 1, end, sample.dueUs);
    if (due.ec != std::errc() || due.ptr == end || *due.ptr != ',')
        return true;
    unsigned code;
    auto coded = std::from_chars(due.ptr + 1, end, code);
    if (coded.ec != std::errc() || coded.ptr == end || *coded.ptr != ',')
        return true;
    auto channel = std::from_chars(coded.ptr + 1, end, sample.channel);
    if (channel.ec != std::errc() || sample.channel >= kMaxChannels)
        return false;
    // This view points into the caller's bytes, so it must be used or copied before they change.
    if (channel.ptr != end && *channel.ptr == ',')
        board = std::string_view(channel.ptr + 1, static_cast<size_t>(end - channel.ptr - 1));
    return true;
}

// Drops all that was learned from the previous file, the board list and counters included, so that
// reading begins at offset 0. On failure m_fd is -1, which makes the next Read try again.
bool CaptureFollower::Reopen()
{
    if (m_fd >= 0)
        ::close(m_fd);
    // O_NONBLOCK keeps the open from hanging on a FIFO without a writer; the S_ISREG test below
    // then turns away whatever is not a regular file.
    m_fd = ::open(m_path.toLocal8Bit().constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    m_offset = 0;
    m_partial.clear();
    m_skipped = 0;
    m_lost = 0;
    m_boards.clear();
    struct stat st;
    if (m_fd < 0 || ::fstat(m_fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
        return false;
    }
    // Read compares this pair with what the path names at each poll, to notice a replaced file.
    m_device = st.st_dev;
    m_inode = st.st_ino;
    m_lastWritten = QDateTime::fromMSecsSinceEpoch(st.st_mtim.tv_sec * 1000LL + st.st_mtim.tv_nsec / 1000000);
    m_writerClosed = false;
    Watch();
    return true;
}

// Watches the file now open for its writers' writes and closes. Without file
// events (none left to the user, say) the reader does without them.
void CaptureFollower::Watch()
{
    if (m_events < 0)
        m_events = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (m_events < 0)
        return;
    if (m_watch >= 0)
        ::inotify_rm_watch(m_events, m_watch);
    m_watch = ::inotify_add_watch(m_events, m_path.toLocal8Bit().constData(), IN_MODIFY | IN_CLOSE_WRITE);
    TakeEvents();  // what happened before the file was opened says nothing of it now
    m_writerClosed = false;
}

// The latest event decides: a close after the last write, or a write after the last close.
void CaptureFollower::TakeEvents()
{
    if (m_events < 0)
        return;
    alignas(inotify_event) char buffer[4096];
    ssize_t n;
    // The descriptor is non-blocking, so read fails once the queue is empty and the loop ends.
    while ((n = ::read(m_events, buffer, sizeof buffer)) > 0) {
        for (const char *p = buffer; p < buffer + n;) {
            const auto *event = reinterpret_cast<const inotify_event *>(p);
            // Events still queued from an earlier watch carry another descriptor and must not
            // change the flag.
            if (event->wd == m_watch && (event->mask & IN_CLOSE_WRITE))
                m_writerClosed = true;
            else if (event->wd == m_watch && (event->mask & IN_MODIFY))
                m_writerClosed = false;
            // Events vary in size: len counts the name bytes that follow the fixed part.
            p += sizeof(inotify_event) + event->len;
        }
    }
}

CaptureFollower::Poll CaptureFollower::Read(std::vector<CaptureSample> &out)
{
    Poll result = Poll::Read;
    struct stat named;
    // If the name is gone while the file is still open, neither check below applies and reading
    // goes on from the open descriptor.
    bool exists = ::stat(m_path.toLocal8Bit().constData(), &named) == 0;
    if (m_fd < 0) {
        if (!exists || !Reopen())
            return Poll::Waiting;
    } else if (exists && (named.st_dev != m_device || named.st_ino != m_inode)) {
        if (!Reopen())
            return Poll::Waiting;
        result = Poll::Restarted;
    } else if (exists && named.st_size < m_offset) {
        // The same file is now shorter than what was read, say 1200 bytes against an offset of
        // 5000, so the old offset means nothing.
        Reopen();
        result = Poll::Restarted;
    }

    std::vector<char> buffer(1 << 20);
    int64_t taken = 0;
    // A backlog beyond the limit stays in the file, and the next poll resumes at m_offset.
    while (taken < kMaxReadBytes) {
        ssize_t n = ::pread(m_fd, buffer.data(), buffer.size(), m_offset);
        if (n <= 0)
            break;
        m_offset += n;
        taken += n;
        const char *p = buffer.data(), *end = p + n;
        while (p < end) {
            const char *lf = static_cast<const char *>(std::memchr(p, '\n', end - p));
            if (!lf) {
                // Keeps the unfinished line for the next read, up to the cap: with 200 bytes held,
                // at most 56 more are added.
                m_partial.append(p, std::min<int64_t>(end - p, kLineKept - m_partial.size()));
                break;
            }
            const char *begin = p, *stop = std::min(lf, p + kLineKept);
            // The line began in an earlier read, so it is parsed from the joined copy: "0.5,1"
            // held and "2,1200" read now give index 12. Other lines are parsed in place.
            if (!m_partial.isEmpty()) {
                m_partial.append(p, std::min<int64_t>(lf - p, kLineKept - m_partial.size()));
                begin = m_partial.constData();
                stop = begin + m_partial.size();
            }
            CaptureSample s;
            std::string_view board;
            if (ParseLine(begin, stop, s, board)) {
                if (!board.empty()) {
                    auto known = std::find(m_boards.begin(), m_boards.end(), board);
                    // Taken before emplace_back, which may invalidate the iterator. With two
                    // boards known, a new name gets 2 + 1 = 3, its place in the list plus one.
                    s.board = static_cast<uint32_t>(known - m_boards.begin()) + 1;
                    if (known == m_boards.end())
                        m_boards.emplace_back(board);
                }
                out.push_back(s);
            } else {
                // A gap line fails ParseLine at its "#", so it counts here as skipped and also
                // adds to the lost samples.
                ++m_skipped;
                m_lost += GapSamples(begin, stop);
            }
            // Only now may the joined line go, since begin and board can point into it.
            m_partial.clear();
            p = lf + 1;
        }
    }
    TakeEvents();
    struct stat st;
    if (taken > 0 && ::fstat(m_fd, &st) == 0)
        m_lastWritten = QDateTime::fromMSecsSinceEpoch(st.st_mtim.tv_sec * 1000LL + st.st_mtim.tv_nsec / 1000000);
    return result;
}
