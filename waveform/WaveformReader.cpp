#include "WaveformReader.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>
#include <system_error>
#include <thread>

#include "LineValue.h"
#include "textreader.h"

namespace {

constexpr size_t kCountBlock = 1 << 18;  // the count's reads
constexpr size_t kPieceBlock = 1 << 18;  // each thread's reads in the second pass
constexpr int64_t kPieceBytes = 1 << 20;

unsigned g_threads = 0;
int64_t g_pieceBytes = kPieceBytes;

}  // namespace

void WaveformReader::SetParallelism(unsigned threads, int64_t pieceBytes)
{
    g_threads = threads;
    g_pieceBytes = pieceBytes > 0 ? pieceBytes : kPieceBytes;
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
    // Counts the line feeds, and notes the first line start past every
    // piece's worth of bytes.
    CTextReader text(kCountBlock);
    if (!text.Start(m_file.Handle(), 0))
        return -1;
    m_pieces.clear();
    int64_t lines = 0, nextPiece = g_pieceBytes;
    bool open = false;
    const char *begin, *end;
    while (text.Peek(&begin, &end)) {
        int64_t at = text.Position();
        const char *p = begin;
        while (nextPiece < at + (end - begin)) {
            const char *from = begin + std::max<int64_t>(nextPiece - at, p - begin);
            const char *lf = static_cast<const char *>(std::memchr(from, '\n', end - from));
            if (!lf)
                break;
            lines += CountLineFeeds(p, lf + 1 - p);
            p = lf + 1;
            m_pieces.push_back({at + (p - begin), lines});
            nextPiece = at + (p - begin) + g_pieceBytes;
        }
        lines += CountLineFeeds(p, end - p);
        open = end[-1] != '\n';
        text.Advance(end - begin);
    }
    if (text.Failed())
        return -1;
    m_countedEnd = text.Position();
    while (!m_pieces.empty() && m_pieces.back().offset >= m_countedEnd)
        m_pieces.pop_back();  // a piece that would begin at the very end holds no line
    m_pieces.insert(m_pieces.begin(), {0, 0});
    m_lines = lines + (open ? 1 : 0);
    return m_lines;
}

float *WaveformReader::NewSamples(int64_t lines)
{
    if (lines < 0 || lines > INT32_MAX)
        return nullptr;
    return new (std::nothrow) float[lines];
}

// Converts the lines of one piece into their place in values. True when the
// piece still holds exactly the lines counted in it, ending where the next
// piece begins (or, for the last, where the text ended, with nothing after).
bool WaveformReader::ReadPiece(CTextReader &text, size_t piece, float *values) const
{
    const Piece &first = m_pieces[piece];
    bool last = piece + 1 == m_pieces.size();
    int64_t end = last ? m_countedEnd : m_pieces[piece + 1].offset;
    int64_t lines = (last ? m_lines : m_pieces[piece + 1].line) - first.line;
    if (!text.Start(m_file.Handle(), first.offset, last ? INT64_MAX : end))
        return false;
    int64_t found = ReadLineValues(text, values + first.line, lines);
    const char *begin, *rest;
    return found == lines && text.Position() == end && !text.Peek(&begin, &rest) && !text.Failed();
}

bool WaveformReader::ReadValues(float *values, int32_t count)
{
    if (count != m_lines || m_pieces.empty())
        return false;
    std::atomic<size_t> next{0};
    std::atomic<bool> sound{true};
    auto work = [&] {
        CTextReader text(kPieceBlock);
        for (size_t piece; sound && (piece = next++) < m_pieces.size();)
            if (!ReadPiece(text, piece, values))
                sound = false;
    };
    // One thread a piece, up to one a core; the calling thread is one of
    // them. A thread that cannot be started leaves its share to the others,
    // down to the calling thread alone.
    unsigned threads = g_threads ? g_threads : std::max(1u, std::thread::hardware_concurrency());
    size_t helpers = std::min<size_t>(threads, m_pieces.size()) - 1;
    std::vector<std::thread> pool;
    pool.reserve(helpers);
    for (size_t i = 0; i < helpers; ++i) {
        try {
            pool.emplace_back(work);
        } catch (const std::system_error &) {
            break;
        }
    }
    work();
    for (std::thread &thread : pool)
        thread.join();
    // Nothing has written to the file since it was opened.
    CFileStatus now;
    return sound && m_file.GetStatus(now) && now.m_size == m_opened.m_size && now.m_mtime == m_opened.m_mtime;
}

WaveformRead ReadWaveformFile(const char *path, std::unique_ptr<float[]> &samples, int32_t &count)
{
    samples.reset();
    count = 0;
    WaveformReader reader;
    if (!reader.Open(path))
        return WaveformRead::CannotOpen;
    int64_t lines = reader.CountLines();
    if (lines < 0)
        return WaveformRead::ReadFailed;
    count = lines > INT32_MAX ? INT32_MAX : static_cast<int32_t>(lines);
    samples.reset(WaveformReader::NewSamples(lines));
    if (!samples)
        return WaveformRead::NoMemory;
    if (!reader.ReadValues(samples.get(), count)) {
        samples.reset();
        return WaveformRead::ReadFailed;
    }
    return WaveformRead::Loaded;
}
