// SPDX-License-Identifier: GPL-3.0-or-later
// Files read as text: CStdioFile reads lines the way the C run-time's text
// mode does, with no exceptions (failures come back as results).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "cstring.h"
#include "text_reader.h"
#include "win_def.h"

class CFileException;

// What the file system says of a file.
struct CFileStatus {
    bool m_regular = false;  // a plain file: not a folder, device, FIFO or socket
    int64_t m_size = 0;
    int64_t m_mtime = 0;                 // the last change, in nanoseconds
    uint64_t m_device = 0, m_inode = 0;  // which file it is
};

class CFile {
public:
    enum OpenFlags : UINT { modeRead = 0x0000, typeText = 0x4000 };
    // Where Seek counts from. Constants rather than enumerators: an
    // enumerator would shadow Qt's global begin() and end().
    static constexpr UINT begin = 0x0, end = 0x2;

    // The status of the file at path, following links. FALSE when there is none.
    static BOOL GetStatus(const char *path, CFileStatus &status);
};

// Reading a text file, line by line, by the rules of CTextReader.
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

    // Moves to the byte offset from the start or the end; returns the new
    // position from the start, or -1 when the file cannot be positioned (a
    // pipe, for one). Clears the end of the file.
    int64_t Seek(int64_t offset, UINT from);

    // TRUE once a read has failed (not merely met the end of the file).
    BOOL ReadFailed() const { return m_reader.Failed(); }

    // The status of the open file. FALSE when none is open.
    BOOL GetStatus(CFileStatus &status) const;

    // The offset in the file of the next line to be read.
    int64_t GetPosition() const { return m_reader.Position(); }

    // The open file's descriptor, for readers of its own (CTextReader); -1
    // when none is open.
    int Handle() const { return m_fd; }

private:
    int m_fd = -1;
    CTextReader m_reader;
};
