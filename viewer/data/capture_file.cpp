// SPDX-License-Identifier: GPL-3.0-or-later
#include "capture_file.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <fstream>
#include <limits>
#include <new>
#include <string>
#include <string_view>

namespace {

constexpr uint32_t kMaxChannels = 64;  // no board has more
constexpr std::string_view kGap = "# gap: ";

struct SampleLine {
    float value;
    uint64_t scan;
    uint32_t channel;
    std::string_view board;  // empty where the line names none
};

// The end of a line, past a CR that a copy may have added.
std::string_view Trimmed(std::string_view line)
{
    while (!line.empty() && (line.back() == '\r' || line.back() == ' '))
        line.remove_suffix(1);
    return line;
}

// The fields of a sample line, strictly: value, scan, due time, code (a
// 16-bit one), then the channel where there are five, and the board where
// there are six.
bool ParseSample(std::string_view line, SampleLine &s)
{
    line = Trimmed(line);
    const char *p = line.data(), *end = p + line.size();
    double value, due;
    unsigned code;
    auto field = [&](auto &target) {
        auto r = std::from_chars(p, end, target);
        if (r.ec != std::errc())
            return false;
        p = r.ptr;
        return true;
    };
    auto comma = [&] { return p < end && *p == ',' ? (++p, true) : false; };
    s.channel = 0;
    s.board = {};
    if (!field(value) || !comma() || !field(s.scan) || !comma() || !field(due) || !comma() || !field(code) ||
        code > 0xFFFF)
        return false;
    if (comma() && (!field(s.channel) || s.channel >= kMaxChannels))
        return false;
    if (comma()) {
        s.board = std::string_view(p, size_t(end - p));
        p = end;
        if (s.board.empty() || s.board.find(',') != std::string_view::npos)
            return false;
    }
    s.value = static_cast<float>(value);
    return p == end;
}

// The lost samples of a gap line, where they begin and the board that lost
// them (empty where it names none); false for any other line.
bool ParseGap(std::string_view line, uint64_t &count, uint64_t &scan, uint32_t &channel, std::string_view &board)
{
    line = Trimmed(line);
    if (line.substr(0, kGap.size()) != kGap)
        return false;
    const char *p = line.data() + kGap.size(), *end = line.data() + line.size();
    auto r = std::from_chars(p, end, count);
    if (r.ec != std::errc())
        return false;
    constexpr std::string_view kFrom = " samples lost from index ", kChannel = ", channel ", kBoard = ", board ";
    std::string_view rest(r.ptr, size_t(end - r.ptr));
    if (rest.substr(0, kFrom.size()) != kFrom)
        return false;
    rest.remove_prefix(kFrom.size());
    auto s = std::from_chars(rest.data(), rest.data() + rest.size(), scan);
    if (s.ec != std::errc())
        return false;
    rest = std::string_view(s.ptr, size_t(rest.data() + rest.size() - s.ptr));
    channel = 0;
    if (rest.substr(0, kChannel.size()) == kChannel) {
        auto c = std::from_chars(rest.data() + kChannel.size(), rest.data() + rest.size(), channel);
        if (c.ec != std::errc())
            return false;
        rest = std::string_view(c.ptr, size_t(rest.data() + rest.size() - c.ptr));
    }
    board = {};
    if (rest.substr(0, kBoard.size()) == kBoard) {
        board = rest.substr(kBoard.size());
        rest = {};
    }
    return rest.empty() && channel < kMaxChannels;
}

// One board's traces as its lines come: each sample at its run's first
// place plus its scan.
class Placer {
public:
    std::vector<CaptureTrace> &Traces() { return m_traces; }

    // A place beyond a waveform's 32-bit count was asked for (a scan or a gap too large).
    bool TooLong() const { return m_tooLong; }

    void Sample(const SampleLine &s)
    {
        // The scan went back, or the same scan's channel came again: output started again.
        if (m_seen && (s.scan < m_scan || (s.scan == m_scan && s.channel <= m_channel)))
            m_base = Longest();
        m_seen = true;
        m_scan = s.scan;
        m_channel = s.channel;
        if (FillTo(s.channel, m_base + s.scan + 1))
            m_traces[s.channel].samples.push_back(s.value);
    }

    // count lines lost from channel `channel` of scan `scan` on, over the channels seen.
    void Gap(uint64_t count, uint64_t scan, uint32_t channel)
    {
        uint64_t channels = std::max<uint64_t>(m_traces.size(), channel + 1);
        uint64_t last = scan * channels + channel + count - 1;  // the last line lost, scan by scan
        for (uint32_t c = 0; c < channels; ++c) {
            uint64_t scans = last / channels + (c <= last % channels ? 1 : 0);
            FillTo(c, m_base + scans + 1);
        }
    }

private:
    // NaN for the samples lost before place `room - 1` of a channel, if
    // the channel may hold `room` samples; false where it may not.
    bool FillTo(uint32_t channel, uint64_t room)
    {
        if (room > uint64_t(INT32_MAX) || m_tooLong) {
            m_tooLong = true;
            return false;
        }
        if (m_traces.size() <= channel)
            m_traces.resize(channel + 1);
        CaptureTrace &t = m_traces[channel];
        uint64_t at = room - 1;
        if (t.samples.size() < at) {
            t.lost += static_cast<int64_t>(at - t.samples.size());
            t.samples.resize(at, std::numeric_limits<float>::quiet_NaN());
        }
        return true;
    }

    uint64_t Longest() const
    {
        uint64_t n = 0;
        for (const CaptureTrace &t : m_traces)
            n = std::max<uint64_t>(n, t.samples.size());
        return n;
    }

    std::vector<CaptureTrace> m_traces;
    bool m_tooLong = false;
    bool m_seen = false;
    uint64_t m_scan = 0, m_base = 0;
    uint32_t m_channel = 0;
};

}  // namespace

bool LooksLikeCapture(const char *path)
{
    // A regular file's first line, in the few bytes a capture's line takes: a device may never end.
    constexpr std::streamsize kLineBytes = 256;
    if (!WhyCannotOpen(path))
        return false;
    std::ifstream in(path, std::ios::binary);
    std::string start(kLineBytes, '\0');
    in.read(start.data(), kLineBytes);
    start.resize(static_cast<size_t>(in.gcount()));
    size_t end = start.find('\n');
    if (end == std::string::npos)
        return false;
    std::string_view line(start.data(), end), board;
    SampleLine s;
    uint64_t count, scan;
    uint32_t channel;
    return (ParseSample(line, s) && s.scan == 0 && s.channel == 0) || ParseGap(line, count, scan, channel, board);
}

Outcome ReadCaptureFile(const char *path, std::vector<CaptureTrace> &traces, int64_t &skipped, int64_t &firstSkipped)
{
    traces.clear();
    skipped = firstSkipped = 0;
    if (Outcome why = WhyCannotOpen(path); !why)
        return why;
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return {Reason::CannotOpen, "it cannot be opened"};
    // Each board's lines apart, the boards in the order they first write.
    std::vector<std::pair<std::string, Placer>> boards;
    auto placer = [&boards](std::string_view board) -> Placer & {
        for (auto &[name, p] : boards)
            if (name == board)
                return p;
        return boards.emplace_back(std::string(board), Placer()).second;
    };
    std::string line;
    bool tooLong = false;
    try {
        for (int64_t number = 1; std::getline(in, line); ++number) {
            SampleLine s;
            uint64_t count, scan;
            uint32_t channel;
            std::string_view board;
            if (ParseSample(line, s)) {
                placer(s.board).Sample(s);
            } else if (ParseGap(line, count, scan, channel, board)) {
                placer(board).Gap(count, scan, channel);
            } else if (!skipped++) {
                firstSkipped = number;
            }
        }
        for (auto &[name, p] : boards) {
            tooLong |= p.TooLong();
            for (size_t c = 0; c < p.Traces().size(); ++c) {
                p.Traces()[c].board = name;
                p.Traces()[c].channel = uint32_t(c);
                traces.push_back(std::move(p.Traces()[c]));
            }
        }
    } catch (const std::bad_alloc &) {
        traces.clear();
        return Reason::NoMemory;
    }
    if (in.bad())
        return Reason::ReadFailed;
    if (tooLong)
        return {Reason::BadFormat, "a capture of more samples than a waveform holds"};
    if (traces.empty())
        traces.resize(1);
    return {};
}
