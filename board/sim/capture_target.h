// SPDX-License-Identifier: LGPL-2.1-or-later
// The file or FIFO that a capture appends its lines to, which other boards,
// of this process or of another, may be writing to at the same time. Every
// write holds the target's lock (flock) and is of whole lines, on a FIFO of
// at most PIPE_BUF bytes, which the kernel writes whole or not at all: so
// lines of several writers never tear, a file's size limit holds for all its
// writers together, and a writer knows before each write whether another
// writes to the target too (each writer holds a lock of its own on one byte
// of a range far beyond any file's end), so that its lines then name their
// board.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class CaptureTarget {
public:
    // What one write is handed: the text of its lines and where each ends.
    struct Lines {
        std::vector<char> text;
        std::vector<size_t> ends;  // one past each line's newline, in text
    };
    // Fills the lines anew, naming their board or not.
    using Format = std::function<void(bool withBoard, Lines &lines)>;
    // Asked while the target takes nothing: true to give up the write.
    using GiveUp = std::function<bool()>;
    enum class Wrote { kAll, kAtLimit, kGaveUp, kFailed };

    CaptureTarget() = default;
    CaptureTarget(const CaptureTarget &) = delete;
    CaptureTarget &operator=(const CaptureTarget &) = delete;
    ~CaptureTarget() { Close(); }

    // Opens the target at path for appending, without waiting; `limit` is
    // the most bytes it may hold (0 for none): a file's, whoever wrote them,
    // a FIFO's, what this writer wrote since it opened it. 0, or errno
    // (ENXIO: a FIFO with no reader yet).
    int Open(const std::string &path, uint64_t limit);
    void Close();
    // Whether the target has no room left for a line of `lineBytes`.
    bool Full(size_t lineBytes);
    // Appends the lines that `format` gives, whole, up to the limit; on
    // kFailed, `error` says why.
    Wrote Write(const Format &format, const GiveUp &giveUp, int &error);

private:
    uint64_t Held() const;
    bool OthersWrite() const;
    void Register();
    Wrote WriteAll(const char *data, size_t size, const GiveUp &giveUp, int &error);

    int m_fd = -1;
    bool m_fifo = false;
    uint64_t m_limit = 0;
    uint64_t m_written = 0;    // by this writer since it opened the target
    bool m_withBoard = false;  // how the last lines were written
    Lines m_lines;
};
