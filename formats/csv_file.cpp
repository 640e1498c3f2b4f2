// SPDX-License-Identifier: GPL-3.0-or-later
#include "csv_file.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <unistd.h>
#include <vector>

#include "csv_reader.h"
#include "parallel_pieces.h"
#include "waveform_reader.h"

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace {

using Q = CsvQuoting;

// A thread's buffer, grown as a piece needs and never filled.
struct Buffer {
    std::unique_ptr<char[]> bytes;
    size_t capacity = 0;

    char *Get(size_t n)
    {
        if (n > capacity) {
            bytes.reset(new (std::nothrow) char[n]);
            capacity = bytes ? n : 0;
        }
        return bytes.get();
    }
};

bool ReadAt(int fd, char *into, size_t length, int64_t offset)
{
    while (length > 0) {
        ssize_t n = pread(fd, into, length, offset);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        into += n;
        length -= size_t(n);
        offset += n;
    }
    return true;
}

int64_t CountFeeds(const char *p, size_t n)
{
    int64_t feeds = 0;
    size_t i = 0;
#ifdef __SSE2__
    const __m128i lf = _mm_set1_epi8('\n');
    for (; i + 16 <= n; i += 16) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + i));
        feeds += __builtin_popcount(unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(v, lf))));
    }
#endif
    for (; i < n; ++i)
        feeds += p[i] == '\n';
    return feeds;
}

// The state at the end of bytes, for each state at their start.
struct Map {
    Q to[kCsvQuotingStates];
};

Map MapOver(const char *p, size_t n, char sep)
{
    Map m;
    for (int s = 0; s < kCsvQuotingStates; ++s)
        m.to[s] = Q(s);
    for (size_t i = 0; i < n; ++i) {
        for (Q &s : m.to)
            s = CsvStep(s, p[i], sep);
    }
    return m;
}

Q Run(const char *p, size_t n, Q s, char sep)
{
    for (size_t i = 0; i < n && s != Q::Refused; ++i)
        s = CsvStep(s, p[i], sep);
    return s;
}

// What the first pass finds in a chunk of the file.
struct Chunk {
    int64_t feeds = 0;
    int64_t lineStart = -1;  // just past its first line feed; -1 for none (and the first chunk's own start)
    Map head;                // over its bytes up to lineStart, or all of them
    Q fromOutside = Q::LineStart, fromInside = Q::Quoted;  // at its end, from lineStart in either state
    char last = 0;                                         // its last byte
};

struct Piece {
    int64_t offset;
    int64_t feedsBefore;  // line feeds from the first piece's start to this one's
    int64_t most = 0;     // rows it may hold: a line feed each, and the text's end
    int64_t at = 0;       // where its rows are first put in the columns
    CsvPiece read;
};

}  // namespace

Reason ReadCsvFile(const ReadableFile &file, WaveformVisitor *visitor, FormatData &data, std::string &error)
{
    const int fd = file.Handle();
    const int64_t size = file.Size();
    // The first record, however far it reaches.
    CsvLayout layout;
    std::string head;
    for (int64_t want = 1 << 16;; want *= 4) {
        want = std::min(want, size);
        if (!file.ReadAt(0, size_t(want), head) || int64_t(head.size()) != want)
            return Reason::ReadFailed;
        CsvStartOutcome start = CsvStart(head, want == size, layout, error);
        if (start == CsvStartOutcome::Refused)
            return Reason::BadFormat;
        if (start == CsvStartOutcome::Done)
            break;
    }
    data.skipped.lines = layout.skippedLines;
    data.skipped.firstLine = layout.firstSkippedLine;
    if (layout.width == 0) {
        data.channels.resize(1);
        data.channels[0].samples.reset(new (std::nothrow) float[1]);
        return data.channels[0].samples ? Reason::None : Reason::NoMemory;
    }
    const char sep = layout.separator;
    const auto body = int64_t(layout.rest);

    // First pass: each chunk's line feeds and quoting.
    const int64_t chunkBytes = PieceBytes();
    const auto chunks = size_t(std::max<int64_t>(1, (size - body) / chunkBytes));
    std::vector<Chunk> counted(chunks);
    std::vector<Buffer> buffers(PieceThreads());
    bool read = RunPieces(chunks, [&](size_t chunk, unsigned thread) {
        int64_t from = body + int64_t(chunk) * chunkBytes;
        int64_t to = chunk + 1 == chunks ? size : from + chunkBytes;
        auto n = size_t(to - from);
        char *p = buffers[thread].Get(std::max<size_t>(n, 1));
        if (!p || !ReadAt(fd, p, n, from))
            return false;
        Chunk &c = counted[chunk];
        c.feeds = CountFeeds(p, n);
        c.last = n ? p[n - 1] : '\0';
        size_t tail = 0;
        if (chunk > 0) {
            const void *lf = std::memchr(p, '\n', n);
            tail = lf ? size_t(static_cast<const char *>(lf) - p) + 1 : n;
            c.head = MapOver(p, tail, sep);
            c.lineStart = lf ? from + int64_t(tail) : -1;
        }
        const char *rest = p + tail;
        size_t length = n - tail;
        if (!std::memchr(rest, '"', length)) {
            // No quote: every line feed ends a line outside one, and within one all stays quoted.
            const char *lf = length ? static_cast<const char *>(memrchr(rest, '\n', length)) : nullptr;
            c.fromOutside = lf ? Run(lf + 1, size_t(rest + length - lf - 1), Q::LineStart, sep)
                               : Run(rest, length, Q::LineStart, sep);
            c.fromInside = Q::Quoted;
        } else {
            c.fromOutside = Run(rest, length, Q::LineStart, sep);
            c.fromInside = Run(rest, length, Q::Quoted, sep);
        }
        return true;
    });
    if (!read)
        return Reason::ReadFailed;

    // In file order, the chunks whose first line starts outside a quoted field begin pieces.
    std::vector<Piece> pieces = {{body, 0, 0, 0, CsvPiece()}};
    Q state = Q::LineStart;
    int64_t feeds = 0;
    for (size_t chunk = 0; chunk < chunks; ++chunk) {
        const Chunk &c = counted[chunk];
        if (chunk == 0) {
            state = c.fromOutside;
        } else if (c.lineStart < 0) {
            state = c.head.to[int(state)];
        } else {
            Q at = c.head.to[int(state)];
            if (at == Q::LineStart)
                pieces.push_back({c.lineStart, feeds + 1, 0, 0, CsvPiece()});
            state = at == Q::LineStart ? c.fromOutside : at == Q::Quoted ? c.fromInside : Q::Refused;
        }
        feeds += c.feeds;
    }
    while (pieces.size() > 1 && pieces.back().offset >= size)
        pieces.pop_back();  // a piece that would begin at the very end holds no line
    int64_t most = 0;
    for (size_t k = 0; k < pieces.size(); ++k) {
        bool last = k + 1 == pieces.size();
        pieces[k].most =
            (last ? feeds + (counted.back().last != '\n') : pieces[k + 1].feedsBefore) - pieces[k].feedsBefore;
        pieces[k].at = most;
        most += pieces[k].most;
    }
    if (most > std::numeric_limits<int32_t>::max()) {
        error = "more than " + std::to_string(std::numeric_limits<int32_t>::max()) + " rows";
        return Reason::BadFormat;
    }
    data.channels.resize(layout.width);
    std::vector<float *> columns;
    for (size_t c = 0; c < layout.width; ++c) {
        data.channels[c].name = layout.names[c];
        data.channels[c].samples.reset(WaveformReader::NewSamples(most));
        if (!data.channels[c].samples)
            return Reason::NoMemory;
        columns.push_back(data.channels[c].samples.get());
    }

    // Second pass: the pieces' records into their places, side by side.
    std::atomic<bool> changed{false};
    RunPieces(pieces.size(), [&](size_t k, unsigned thread) {
        Piece &piece = pieces[k];
        int64_t end = k + 1 < pieces.size() ? pieces[k + 1].offset : size;
        auto n = size_t(end - piece.offset);
        char *p = buffers[thread].Get(std::max<size_t>(n, 1));
        if (!p || !ReadAt(fd, p, n, piece.offset)) {
            changed = true;
            return false;
        }
        std::vector<float *> into(columns);
        for (float *&column : into)
            column += piece.at;
        piece.read = CsvRows({p, n}, layout.restLine + piece.feedsBefore, layout, into.data(), piece.most);
        if (piece.read.refused && piece.read.error.empty())
            changed = true;  // more rows than it had line feeds: no longer the file counted
        return !piece.read.refused;
    });
    if (changed || !file.Unchanged())
        return Reason::ReadFailed;
    int64_t rows = 0;
    for (Piece &piece : pieces) {
        if (piece.read.refused) {
            error = piece.read.error;
            return Reason::BadFormat;
        }
        if (piece.read.skippedLines > 0 && data.skipped.lines == 0)
            data.skipped.firstLine = piece.read.firstSkippedLine;
        data.skipped.lines += piece.read.skippedLines;
        // Blank and comment lines, and line feeds in quoted fields, leave room that the rows after close up.
        if (piece.at != rows) {
            for (float *column : columns)
                std::memmove(column + rows, column + piece.at, size_t(piece.read.rows) * sizeof(float));
            piece.at = rows;
        }
        rows += piece.read.rows;
    }
    data.count = int32_t(rows);
    if (visitor) {
        visitor->Counted(columns[0], rows);
        if (rows == 0)
            visitor->Loaded(0, 0);
        RunPieces(pieces.size(), [&](size_t k, unsigned) {
            if (pieces[k].read.rows > 0)
                visitor->Loaded(pieces[k].at, pieces[k].read.rows);
            return true;
        });
    }
    return Reason::None;
}
