// Files read as text: CStdioFile reads lines the way the C run-time's text
// mode does, with no exceptions (failures come back as results).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "cstring.h"
#include "windef.h"

class CFileException;

// What the file system says of a file.
struct CFileStatus {
    bool m_regular = false;  // a plain file: not a folder, device, FIFO or socket
    int64_t m_size = 0;
    int64_t m_mtime = 0;     // the last change, in nanoseconds
    uint64_t m_device = 0, m_inode = 0;  // which file it is
};

class CFile {
public:
    enum OpenFlags : UINT { modeRead = 0x0000, typeText = 0x4000 };
    enum SeekPosition : UINT { begin = 0x0, end = 0x2 };

    // The status of the file at path, following links. FALSE when there is none.
    static BOOL GetStatus(const char *path, CFileStatus &status);
};

// Reading a text file: LF and CR LF end a line (a lone CR is text), the first
// 0x1A byte ends the file, and a last line without a line feed still counts.
// Lines may be of any length.
class CStdioFile : public CFile {
public:
    CStdioFile();
    ~CStdioFile();
    CStdioFile(const CStdioFile &) = delete;
    CStdioFile &operator=(const CStdioFile &) = delete;

    // Opens the file for reading; only read access is offered. FALSE on any
    // failure. A FIFO opens without waiting for a writer.
    BOOL Open(const char *path, UINT openFlags, CFileException *error = nullptr);
    void Close();

    // Empties line and reads the next line into it, without its line feed.
    // FALSE only when the end of the file (or a read error) comes before any
    // character.
    BOOL ReadString(CString &line);

    // Reads the next piece of the current line, for lines too long to hold
    // whole: *piece points at its text, without the line feed, valid until
    // the next read. Sets *lineEnd when the piece finishes its line (a line
    // may end with an empty piece). Returns the piece's length, or -1 when
    // no line is left or a read has failed.
    ptrdiff_t ReadLinePiece(const char **piece, bool *lineEnd);

    // For readers that scan the text in place: the unread text as it lies in
    // the buffer, [*begin, *end), with the first 0x1A ending the file but CR
    // LF as it stands in the file. A NUL byte follows it at *end, as a
    // sentinel for scanners. FALSE at the end of the file (or after a failed
    // read). Advance then takes n bytes of it as read.
    BOOL Peek(const char **begin, const char **end)
    {
        if (m_pos == m_end && !Fill())
            return FALSE;
        *begin = m_buffer.get() + m_pos;
        *end = m_buffer.get() + m_end;
        return TRUE;
    }
    void Advance(size_t n)
    {
        m_pos += n < m_end - m_pos ? n : m_end - m_pos;
        m_inLine = false;
    }

    // Reads on to the end of the file and returns how many lines that was,
    // as ReadString would have counted them, only faster. -1 if a read failed.
    int64_t CountLines();

    // Moves to the byte offset from the start or the end; returns the new
    // position from the start, or -1 when the file cannot be positioned (a
    // pipe, for one). Clears the end of the file.
    int64_t Seek(int64_t offset, UINT from);

    // TRUE once a read has failed (not merely met the end of the file).
    BOOL ReadFailed() const { return m_failed; }

    // The status of the open file. FALSE when none is open.
    BOOL GetStatus(CFileStatus &status) const;

    // The offset in the file of the next byte to be read.
    int64_t GetPosition() const { return m_textEnd - static_cast<int64_t>(m_end - m_pos); }

private:
    bool Fill();

    int m_fd = -1;
    std::unique_ptr<char[]> m_buffer;
    size_t m_pos = 0, m_end = 0;  // unread text: m_buffer[m_pos, m_end)
    int64_t m_textEnd = 0;        // the file offset of m_buffer[m_end]
    bool m_inLine = false;        // a piece of a line that has not ended has been read
    bool m_eof = false;
    bool m_failed = false;
};
