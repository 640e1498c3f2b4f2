// SPDX-License-Identifier: GPL-3.0-or-later
#include "stream_check.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include "wanted_codes.h"

StreamCheck::StreamCheck(std::vector<const Range *> ranges, double periodUs, double toleranceLsb, size_t window)
    : m_ranges(std::move(ranges)), m_channels(m_ranges.size()), m_periodUs(periodUs), m_toleranceLsb(toleranceLsb),
      m_ring(window)
{
    m_report.timingMismatches = 0;
    for (size_t c = 0; c < m_channels; ++c)
        m_report.channels.push_back({static_cast<int>(c), 0, 0, 0});
}

StreamCheck::~StreamCheck()
{
    {
        std::lock_guard<std::mutex> hold(m_lock);
        m_stop = true;
    }
    if (m_thread.joinable())
        m_thread.join();
    if (m_fd >= 0)
        close(m_fd);
    if (!m_path.empty())
        unlink(m_path.c_str());
}

bool StreamCheck::Open(const std::string &dir, std::string &error)
{
    std::string pattern = dir + "/tandrel-run-stream-XXXXXX";
    if (!mkdtemp(pattern.data())) {
        error = "cannot make a folder for --verify's capture in " + dir + ": " + std::strerror(errno);
        return false;
    }
    m_path = pattern + "/capture";
    if (mkfifo(m_path.c_str(), 0600) != 0 || (m_fd = open(m_path.c_str(), O_RDONLY | O_NONBLOCK)) < 0) {
        error = "cannot make --verify's capture FIFO " + m_path + ": " + std::strerror(errno);
        rmdir(pattern.c_str());
        m_path.clear();
        return false;
    }
    m_thread = std::thread(&StreamCheck::Read, this);
    return true;
}

size_t StreamCheck::Room()
{
    std::lock_guard<std::mutex> hold(m_lock);
    return m_ring.size() - static_cast<size_t>(m_expected - m_checked);
}

void StreamCheck::Expect(const float *samples, size_t count)
{
    std::lock_guard<std::mutex> hold(m_lock);
    for (size_t i = 0; i < count; ++i)
        m_ring[(m_expected + i) % m_ring.size()] = samples[i];
    m_expected += count;
}

void StreamCheck::Read()
{
    std::vector<char> buffer(1 << 20);
    size_t used = 0;
    bool opened = false;  // the capture's writer has been there
    for (;;) {
        pollfd p{m_fd, POLLIN, 0};
        poll(&p, 1, 20);
        ssize_t n = read(m_fd, buffer.data() + used, buffer.size() - used);
        if (n > 0) {
            opened = true;
            used += static_cast<size_t>(n);
            size_t from = 0;
            for (;;) {
                auto *nl = static_cast<char *>(std::memchr(buffer.data() + from, '\n', used - from));
                if (!nl)
                    break;
                Line(buffer.data() + from, nl);
                from = static_cast<size_t>(nl - buffer.data()) + 1;
            }
            std::memmove(buffer.data(), buffer.data() + from, used - from);
            used -= from;
            continue;
        }
        {
            std::lock_guard<std::mutex> hold(m_lock);
            if (m_stop && (n == 0 || !opened))
                return;  // written and closed, or never opened
        }
        if (n == 0)
            usleep(1000);  // no writer yet, or gone: poll would not wait
    }
}

void StreamCheck::Mismatch(uint64_t flat, int64_t seen)
{
    ++m_report.channels[flat % m_channels].mismatches;
    if (m_report.mismatches++ == 0) {
        m_report.haveFirst = true;
        m_report.firstIndex = static_cast<int64_t>(flat / m_channels);
        m_report.firstChannel = static_cast<int>(flat % m_channels);
        m_report.firstSeen = seen;
    }
}

// One capture line: "value,scan,due,code[,channel]", or a gap line.
void StreamCheck::Line(const char *p, const char *end)
{
    if (p < end && *p == '#') {
        unsigned long long count = 0;
        if (std::sscanf(std::string(p, end).c_str(), "# gap: %llu", &count) == 1)
            m_lost += count;
        return;
    }
    double value = 0, due = 0;
    uint64_t scan = 0;
    int64_t code = 0;
    uint64_t channel = 0;
    auto field = [&](auto &v) {
        auto [q, ec] = std::from_chars(p, end, v);
        p = q;
        return ec == std::errc();
    };
    auto comma = [&] { return p < end && *p++ == ','; };
    bool ok = field(value) && comma() && field(scan) && comma() && field(due) && comma() && field(code);
    if (ok && p < end)
        ok = comma() && field(channel) && p == end;
    if (!ok || channel >= m_channels) {
        ++m_malformed;
        return;
    }
    uint64_t flat = scan * m_channels + channel;
    float sample = 0;
    {
        std::lock_guard<std::mutex> hold(m_lock);
        if (flat < m_checked || flat >= m_expected) {
            Mismatch(flat, code);  // a sample the stream did not queue there
            return;
        }
        sample = m_ring[flat % m_ring.size()];
        m_checked = flat + 1;  // what came before and was not seen is lost, counted by a gap line
    }
    const Range &r = *m_ranges[channel];
    WantedCode wanted = WantedCodeOf(r.low, r.high, 65536, r.zero, sample);
    int64_t error = wanted.ErrorOf(code);
    ChannelVerify &c = m_report.channels[channel];
    ++c.compared;
    ++m_report.compared;
    c.maxErrorLsb = std::max(c.maxErrorLsb, error);
    m_report.maxErrorLsb = std::max(m_report.maxErrorLsb, error);
    if (static_cast<double>(error) > m_toleranceLsb) {
        if (m_report.mismatches == 0)
            m_report.firstWanted = wanted.code;
        Mismatch(flat, code);
    }
    if (std::fabs(due - static_cast<double>(scan) * m_periodUs) > 0.0015)
        ++m_report.timingMismatches;
}

VerifyReport StreamCheck::Finish(int64_t scans)
{
    {
        std::lock_guard<std::mutex> hold(m_lock);
        m_stop = true;
    }
    if (m_thread.joinable())
        m_thread.join();
    VerifyReport report = m_report;
    // Every sample produced must have been compared: one lost from the
    // capture, or never written, is counted as not seen, with its reason.
    int64_t wanted = std::max<int64_t>(scans, 0) * static_cast<int64_t>(m_channels);
    report.produced = wanted;
    int64_t lost = static_cast<int64_t>(m_lost);
    if (lost)
        report.notSeenWhy.push_back({"capture_gaps", lost,
            std::to_string(lost) + " samples were dropped from the capture before they were read"});
    if (int64_t missing = wanted - report.compared - lost; missing > 0)
        report.notSeenWhy.push_back(
            {"capture_missing", missing, std::to_string(missing) + " samples produced never came through the capture"});
    report.notSeen = std::max<int64_t>(wanted - report.compared, 0);
    report.method = "capture of the simulated board, read as the stream plays: every produced sample's converter "
                    "code against the value streamed for it, quantised apart from the library, and its due time "
                    "against the clock's grid";
    if (m_lost)
        report.method += "; " + std::to_string(m_lost) + " samples lost from the capture were not compared";
    if (m_malformed)
        report.method += "; " + std::to_string(m_malformed) + " capture lines unreadable";
    return report;
}
