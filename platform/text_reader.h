// SPDX-License-Identifier: GPL-3.0-or-later
// Text read the way the C run-time's text mode reads it: LF and CR LF end a
// line (a lone CR is text), the first 0x1A byte ends the text, and a last
// line without a line feed still counts. Lines may be of any length.
//
// A reader works on an open file descriptor that it does not own. Read at
// its own offsets, several readers can share one file, each taking a range
// of it; read in sequence, it follows the descriptor's own position, which
// also serves pipes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "text_scan.h"

class CTextReader {
public:
    explicit CTextReader(size_t bufferSize = 1 << 16);
    CTextReader(const CTextReader &) = delete;
    CTextReader &operator=(const CTextReader &) = delete;

    // Reads fd from offset on, up to limit (or the end of the file if that
    // comes first), at its own offsets. False when there is no buffer.
    bool Start(int fd, int64_t offset, int64_t limit = INT64_MAX);
    // Reads fd from its current position, which is at offset.
    bool StartInSequence(int fd, int64_t offset);
    // Forgets the file.
    void Stop();
    // Adds every byte of text read from now on to sum, by its offset in the
    // file; null for none.
    void SumReads(ByteSum *sum) { m_sum = sum; }
    // Adds the line feeds and NUL bytes of all text read from now on to
    // counts, in the same pass as the sum; null for none.
    void CountReads(FeedCount *counts) { m_counts = counts; }

    // Empties text and reads the next line into it, without its line feed.
    // False only when the end of the text (or a read error) comes before
    // any character.
    bool ReadLine(std::string &text);

    // Reads the next piece of the current line, for lines too long to hold
    // whole: *piece points at its text, without the line feed, valid until
    // the next read. Sets *lineEnd when the piece finishes its line (a line
    // may end with an empty piece). Returns the piece's length, or -1 when
    // no line is left or a read has failed.
    ptrdiff_t ReadLinePiece(const char **piece, bool *lineEnd);

    // For scanners that read the text in place: the unread text as it lies
    // in the buffer, [*begin, *end), CR LF as it stands in the file, with a
    // NUL byte after it as a sentinel. False at the end of the text (or
    // after a failed read). Advance then takes n bytes of it as read.
    bool Peek(const char **begin, const char **end)
    {
        if (m_pos == m_end && !Fill())
            return false;
        *begin = m_buffer.get() + m_pos;
        *end = m_buffer.get() + m_end;
        return true;
    }
    void Advance(size_t n)
    {
        m_pos += n < m_end - m_pos ? n : m_end - m_pos;
        m_inLine = false;
    }

    // Reads on to the end of the text and returns how many lines that was,
    // as ReadLine would have counted them, only faster. -1 if a read failed.
    int64_t CountLines();

    // The offset in the file of the next byte to be read.
    int64_t Position() const { return m_textEnd - static_cast<int64_t>(m_end - m_pos); }

    // True once a read has failed (not merely met the end of the text).
    bool Failed() const { return m_failed; }

private:
    bool Fill();

    size_t m_size;
    std::unique_ptr<char[]> m_buffer;
    int m_fd = -1;
    bool m_inSequence = false;
    int64_t m_limit = 0;
    size_t m_pos = 0, m_end = 0;  // unread text: m_buffer[m_pos, m_end)
    int64_t m_textEnd = 0;        // the file offset of m_buffer[m_end]
    bool m_inLine = false;        // a piece of a line that has not ended has been read
    bool m_eof = false;
    bool m_failed = false;
    ByteSum *m_sum = nullptr;
    FeedCount *m_counts = nullptr;
};
