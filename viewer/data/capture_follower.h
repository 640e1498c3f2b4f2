// SPDX-License-Identifier: GPL-3.0-or-later
// Reads the simulated board's capture file as it grows: one line a produced
// sample, "value,index,due_us,code", appended while the board outputs; a
// board outputting on several channels writes a line for each channel's
// sample of a scan, in the channels' order, with the channel in a fifth
// column ("value,scan,due_us,code,channel"). While several boards write to
// one capture, each line names its board in a sixth column, the channel
// then there for one channel too ("value,scan,due_us,code,channel,board");
// each board's scans count from 0 of their own. Each
// poll reads what has been added since the last, whole lines only. A file
// that has become shorter, or been replaced by another under the same name,
// is read again from its start. Lines that do not hold a value and an
// index (a note from the writer, such as a gap in the capture) are skipped.
// Only a line's first kLineKept bytes are read: the rest of a longer line is
// passed over up to its newline, so that a line that never ends takes no
// more memory than a short one.
//
// The kernel's file events tell when the writer closes the file (the board
// closes its capture at each stop), so that a reader can say the capture has
// stopped rather than guess it from a silence.
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct CaptureSample {
    double value;
    uint64_t index;    // of the scan, since the start of output: back to 0 at each start
    double dueUs;      // when it fell due, from the start of output
    uint32_t channel;  // 0 where the capture has one channel
    uint32_t board;    // 0 for a line that names no board, else 1 + its board's place in Boards()
};

class CaptureFollower {
public:
    // Lines of a channel from this on are no samples: no board has so many.
    static constexpr uint32_t kMaxChannels = 64;
    // The bytes of a line that count: a sample's or a gap line's fields lie well within them.
    static constexpr int kLineKept = 256;

    explicit CaptureFollower(QString path) : m_path(std::move(path)) {}
    ~CaptureFollower();

    enum class Poll { Waiting, Read, Restarted };
    // Appends the samples added since the last poll to out. Restarted when
    // the file was truncated or replaced (out then holds the new file's
    // samples only); Waiting while there is no file to read.
    Poll Read(std::vector<CaptureSample> &out);

    const QString &Path() const { return m_path; }
    // Whether a writer closed the file after it last wrote to it, as far as
    // the file events told; false where the kernel gives none.
    bool WriterClosed() const { return m_writerClosed; }
    // When the file was last written to (its modification time); invalid while there is no file.
    const QDateTime &LastWritten() const { return m_lastWritten; }
    uint64_t SkippedLines() const { return m_skipped; }
    // Samples the writer could not capture, as its gap lines ("# gap: N samples ...") count them.
    uint64_t LostSamples() const { return m_lost; }

    // The boards that lines named, in the order they first came.
    const std::vector<std::string> &Boards() const { return m_boards; }

    // The fields of one line, or false when it has no value and index;
    // board is the name the line gives its board, empty for none.
    static bool ParseLine(const char *begin, const char *end, CaptureSample &sample, std::string_view &board);

private:
    bool Reopen();
    void Watch();
    void TakeEvents();

    QString m_path;
    int m_fd = -1;
    int m_events = -1, m_watch = -1;  // the file events' descriptor and the file's watch on it
    bool m_writerClosed = false;
    QDateTime m_lastWritten;
    uint64_t m_device = 0, m_inode = 0;
    int64_t m_offset = 0;  // bytes read so far
    QByteArray m_partial;  // the start of a line whose end has not been written yet, at most kLineKept bytes
    uint64_t m_skipped = 0;
    uint64_t m_lost = 0;
    std::vector<std::string> m_boards;
};
