// SPDX-License-Identifier: GPL-3.0-or-later
#include "waveform_reader.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <new>
#include <sched.h>
#include <sys/mman.h>
#include <system_error>
#include <thread>

#include "line_value.h"
#include "text_reader.h"

namespace {

constexpr size_t kBlockBytes = 1 << 17;  // each thread's reads: as fast as larger ones, and less memory
constexpr int64_t kPieceBytes = 1 << 20;
constexpr int64_t kProbeBytes = 1 << 16;  // how much of the text's start is looked at for binary bytes

unsigned g_threads = 0;
int64_t g_pieceBytes = kPieceBytes;
size_t g_blockBytes = kBlockBytes;

// The cores this process may run on: its CPU affinity, which taskset or a
// container may narrow well below the machine's count of cores, where more
// threads than cores only take turns.
unsigned AllowedCores()
{
    cpu_set_t allowed;
    if (sched_getaffinity(0, sizeof allowed, &allowed) == 0 && CPU_COUNT(&allowed) > 0)
        return static_cast<unsigned>(CPU_COUNT(&allowed));
    return std::max(1u, std::thread::hardware_concurrency());
}

// Runs work(task, text) for every task in [0, tasks) on up to one thread a
// core, at most one a task, the calling thread one of them; each thread has
// a text reader of its own with a buffer of bufferSize. Stops early once a
// task returns false, and returns whether all were done. A thread that
// cannot be started leaves its share to the others, down to the calling
// thread alone; with one task, no thread is started.
template <class Work>
bool RunInParallel(size_t tasks, size_t bufferSize, Work work)
{
    std::atomic<size_t> next{0};
    std::atomic<bool> sound{true};
    auto run = [&] {
        CTextReader text(bufferSize);
        for (size_t task; sound && (task = next++) < tasks;)
            if (!work(task, text))
                sound = false;
    };
    unsigned threads = WaveformReader::Threads();
    size_t helpers = std::min<size_t>(threads, std::max<size_t>(tasks, 1)) - 1;
    std::vector<std::thread> pool;
    pool.reserve(helpers);
    for (size_t i = 0; i < helpers; ++i) {
        try {
            pool.emplace_back(run);
        } catch (const std::system_error &) {
            break;
        }
    }
    run();
    for (std::thread &thread : pool)
        thread.join();
    return sound && next >= tasks;
}

// Asks for the array to be backed by 2 MiB pages where it spans them. Its
// first touch otherwise takes a page fault every 4 KiB, which cost more time
// than converting the values into it; this way it takes a 512th of the
// faults. Only advice: where the system has no such pages, nothing changes.
void PreferHugePages(void *begin, size_t bytes)
{
#ifdef MADV_HUGEPAGE
    constexpr uintptr_t kHugePage = uintptr_t(2) << 20;
    uintptr_t from = (reinterpret_cast<uintptr_t>(begin) + kHugePage - 1) & ~(kHugePage - 1);
    uintptr_t to = (reinterpret_cast<uintptr_t>(begin) + bytes) & ~(kHugePage - 1);
    if (to > from)
        ::madvise(reinterpret_cast<void *>(from), to - from, MADV_HUGEPAGE);
#else
    (void)begin;
    (void)bytes;
#endif
}

}  // namespace

bool HoldsBinaryBytes(const char *text, size_t length)
{
    for (size_t i = 0; i < length; ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if ((c < 0x20 && (c < '\t' || c > '\r')) || c == 0x7F)
            return true;
    }
    return false;
}

void WaveformReader::SetParallelism(unsigned threads, int64_t pieceBytes, size_t blockBytes)
{
    g_threads = threads;
    g_pieceBytes = pieceBytes > 0 ? pieceBytes : kPieceBytes;
    g_blockBytes = blockBytes > 0 ? blockBytes : kBlockBytes;
}

unsigned WaveformReader::Threads()
{
    return g_threads ? g_threads : AllowedCores();
}

bool WaveformReader::Open(const char *path)
{
    CFileStatus named;
    if (!CFile::GetStatus(path, named) || !named.m_regular)
        return false;
    // And still that file once open, should it have been swapped meanwhile.
    if (!m_file.Open(path, 0) || !m_file.GetStatus(m_opened) || !m_opened.m_regular ||
        m_opened.m_device != named.m_device || m_opened.m_inode != named.m_inode) {
        m_file.Close();
        return false;
    }
    return true;
}

int64_t WaveformReader::CountLines()
{
    // The file in chunks of a piece's size, counted side by side; the last
    // chunk reads on to the end, however far that has moved.
    struct Chunk {
        int64_t feeds = 0;
        int64_t nuls = 0;
        bool binary = false;          // in the text's first kProbeBytes
        int64_t firstLineStart = -1;  // just past its first line feed
        int64_t textEnd = 0;          // where its text stopped: its end, 0x1A or the file's end
        bool endsWithFeed = false;
        bool failed = false;
        ByteSum head, rest;  // of its text before and from its first line start
    };
    size_t chunks = static_cast<size_t>(std::max<int64_t>(1, m_opened.m_size / g_pieceBytes));
    std::vector<Chunk> counted(chunks);
    auto limit = [&](size_t chunk) { return chunk + 1 == chunks ? INT64_MAX : int64_t(chunk + 1) * g_pieceBytes; };
    RunInParallel(chunks, g_blockBytes, [&](size_t chunk, CTextReader &text) {
        Chunk &c = counted[chunk];
        if (!text.Start(m_file.Handle(), int64_t(chunk) * g_pieceBytes, limit(chunk))) {
            c.failed = true;
            return true;
        }
        // The reader sums and counts each block as it reads it, in one pass
        // with its search for 0x1A; the head's sum is the whole's before the
        // block that ends it, and that block's part, or the whole where no
        // line ends in the chunk (a long line's: summed once, not twice).
        // The rest is then the whole less the head.
        ByteSum all, beforeBlock;
        FeedCount counts;
        text.SumReads(&all);
        text.CountReads(&counts);
        const char *begin, *end;
        for (;;) {
            beforeBlock = all;
            if (!text.Peek(&begin, &end))
                break;
            if (c.firstLineStart < 0) {
                if (const char *lf = static_cast<const char *>(std::memchr(begin, '\n', end - begin))) {
                    c.head = beforeBlock;
                    c.head.Add(begin, lf + 1 - begin, text.Position());
                    c.firstLineStart = text.Position() + (lf + 1 - begin);
                }
            }
            if (text.Position() < kProbeBytes && !c.binary)
                c.binary = HoldsBinaryBytes(begin, std::min<size_t>(end - begin, kProbeBytes - text.Position()));
            c.endsWithFeed = end[-1] == '\n';
            text.Advance(end - begin);
        }
        text.SumReads(nullptr);
        text.CountReads(nullptr);
        if (c.firstLineStart < 0)
            c.head = all;
        c.rest = all;
        c.rest -= c.head;
        c.feeds = counts.feeds;
        c.nuls = counts.nuls;
        c.failed = text.Failed();
        c.textEnd = text.Position();
        return true;
    });
    // In file order, up to the chunk whose text stopped short; each chunk
    // after the first begins a piece at its first line start.
    m_pieces.assign(1, {0, 0});
    m_sums.assign(1, ByteSum());
    m_census = WaveformCensus();
    int64_t lines = 0;
    bool open = false;
    for (size_t chunk = 0; chunk < chunks; ++chunk) {
        const Chunk &c = counted[chunk];
        if (c.failed)
            return -1;
        m_sums.back() += c.head;
        if (chunk > 0 && c.firstLineStart >= 0) {
            m_pieces.push_back({c.firstLineStart, lines + 1});
            m_sums.push_back(ByteSum());
        }
        m_sums.back() += c.rest;
        if (c.textEnd > int64_t(chunk) * g_pieceBytes) {
            lines += c.feeds;
            m_census.nulBytes += c.nuls;
            m_census.binary |= c.binary;
            open = !c.endsWithFeed;
        }
        m_countedEnd = c.textEnd;
        if (c.textEnd < limit(chunk))
            break;
    }
    while (m_pieces.size() > 1 && m_pieces.back().offset >= m_countedEnd) {
        m_pieces.pop_back();  // a piece that would begin at the very end holds no line
        ByteSum empty = m_sums.back();
        m_sums.pop_back();
        m_sums.back() += empty;
    }
    m_lines = lines + (open ? 1 : 0);
    return m_lines;
}

float *WaveformReader::NewSamples(int64_t lines)
{
    if (lines < 0 || lines > INT32_MAX)
        return nullptr;
    float *samples = new (std::nothrow) float[lines];
    if (samples)
        PreferHugePages(samples, static_cast<size_t>(lines) * sizeof(float));
    return samples;
}

// Converts the lines of one piece into their place in values. True when the
// piece still holds exactly the lines counted in it, ending where the next
// piece begins (or, for the last, where the text ended, with nothing after),
// and the very bytes that the count read there. A writer that rewrites the
// file in place while it loads, with the same size and line ends, shows only
// in the bytes: without this, pieces read before and after its pass could
// load as one file that never was.
bool WaveformReader::ReadPiece(CTextReader &text, size_t piece, float *values, LineCensus &census) const
{
    const Piece &first = m_pieces[piece];
    bool last = piece + 1 == m_pieces.size();
    int64_t end = last ? m_countedEnd : m_pieces[piece + 1].offset;
    int64_t lines = (last ? m_lines : m_pieces[piece + 1].line) - first.line;
    if (!text.Start(m_file.Handle(), first.offset, last ? INT64_MAX : end))
        return false;
    ByteSum read;
    text.SumReads(&read);
    int64_t found = ReadLineValues(text, values + first.line, lines, census);
    const char *begin, *rest;
    bool sound = found == lines && text.Position() == end && !text.Peek(&begin, &rest) && !text.Failed();
    text.SumReads(nullptr);
    return sound && read == m_sums[piece];
}

bool WaveformReader::ReadValues(float *values, int32_t count, WaveformVisitor *visitor)
{
    if (count != m_lines || m_pieces.empty())
        return false;
    if (visitor)
        visitor->Counted(values, count);
    // Each piece's census joins the file's as the piece is done: counts add
    // up and the first lines are the least, in whatever order they come.
    std::mutex censusLock;
    WaveformCensus lines;
    auto join = [&](size_t piece, const LineCensus &c) {
        std::lock_guard<std::mutex> lock(censusLock);
        auto least = [](int64_t &first, int64_t line) { first = first == 0 ? line : std::min(first, line); };
        if (c.notNumbers)
            least(lines.firstNotNumberLine, m_pieces[piece].line + c.firstNotNumber + 1);
        if (c.trailingText)
            least(lines.firstTrailingTextLine, m_pieces[piece].line + c.firstTrailingText + 1);
        lines.notNumbers += c.notNumbers;
        lines.trailingText += c.trailingText;
    };
    bool sound = RunInParallel(m_pieces.size(), g_blockBytes, [&](size_t piece, CTextReader &text) {
        LineCensus census;
        if (!ReadPiece(text, piece, values, census))
            return false;
        join(piece, census);
        if (visitor) {
            int64_t first = m_pieces[piece].line;
            int64_t end = piece + 1 == m_pieces.size() ? m_lines : m_pieces[piece + 1].line;
            visitor->Loaded(first, end - first);
        }
        return true;
    });
    // Nothing has written to the file since it was opened.
    CFileStatus now;
    if (!sound || !m_file.GetStatus(now) || now.m_size != m_opened.m_size || now.m_mtime != m_opened.m_mtime)
        return false;
    m_census.notNumbers = lines.notNumbers;
    m_census.firstNotNumberLine = lines.firstNotNumberLine;
    m_census.trailingText = lines.trailingText;
    m_census.firstTrailingTextLine = lines.firstTrailingTextLine;
    return true;
}

Outcome ReadWaveformFile(const char *path, std::unique_ptr<float[]> &samples, int32_t &count, WaveformCensus *census,
    WaveformVisitor *visitor)
{
    samples.reset();
    count = 0;
    if (census)
        *census = WaveformCensus();
    WaveformReader reader;
    if (!reader.Open(path)) {
        // It may have come to open since: then no reason of its own can be told.
        Outcome why = WhyCannotOpen(path);
        return why ? Outcome(Reason::CannotOpen) : why;
    }
    int64_t lines = reader.CountLines();
    if (lines < 0)
        return Reason::ReadFailed;
    count = lines > INT32_MAX ? INT32_MAX : static_cast<int32_t>(lines);
    samples.reset(WaveformReader::NewSamples(lines));
    if (!samples)
        return Reason::NoMemory;
    if (!reader.ReadValues(samples.get(), count, visitor)) {
        samples.reset();
        return Reason::ReadFailed;
    }
    if (census)
        *census = reader.Census();
    return {};
}
