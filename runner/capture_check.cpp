// SPDX-License-Identifier: GPL-3.0-or-later
#include "capture_check.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>

namespace {

// Checks a capture line by line against the converter codes wanted and fills a VerifyReport.
// CheckCapture parses each sample, turns its scan and channel into one flat index and compares
// that with the index due next, while Tally looks up the wanted code and does the counting. Gap
// lines move the due index forward, so samples reported lost are not mismatches. A false result
// means that reading failed; mismatches are left to the report.
struct CaptureLine {
    double value = 0;
    uint64_t scan = 0;
    double dueUs = 0;
    int64_t code = 0;
    int channel = 0;
};

// One sample line, "value,index,due,code" or, on several channels,
// "value,scan,due,code,channel"; false for anything else.
bool ParseLine(const std::string &line, CaptureLine &out)
{
    const char *p = line.data(), *end = p + line.size();
    // Reads a number at p and moves p past it. from_chars skips no leading blanks, so "1, 2" fails
    // at its second field.
    auto field = [&](auto &value) {
        auto [q, ec] = std::from_chars(p, end, value);
        if (ec != std::errc())
            return false;
        p = q;
        return true;
    };
    auto comma = [&]() { return p < end && *p++ == ','; };
    if (!(field(out.value) && comma() && field(out.scan) && comma() && field(out.dueUs) && comma() && field(out.code)))
        return false;
    // Four fields make a sample of channel 0. Anything after them must be a comma and a channel
    // that ends the line, so even a trailing carriage return makes it malformed.
    out.channel = 0;
    if (p == end)
        return true;
    return comma() && field(out.channel) && p == end;
}

// Keeps references to the expectation and the report, which must outlive it. There must be at
// least one channel, and each needs at least one code, as both sizes serve as divisors.
class Tally {
public:
    Tally(const CaptureExpectation &expected, VerifyReport &report) : m_expected(expected), m_report(report)
    {
        m_n = expected.codes.size();
        // Entries are appended here and later indexed by channel, so the report must arrive with
        // none.
        for (size_t c = 0; c < m_n; ++c)
            m_report.channels.push_back({static_cast<int>(c), 0, 0, 0});
    }
    // The codes repeat pass after pass: with 2 channels of 100 codes each, flat index 205 is
    // channel 1, scan 102, and so code 2.
    const WantedCode &Wanted(uint64_t flat) const
    {
        const std::vector<WantedCode> &codes = m_expected.codes[flat % m_n];
        return codes[(flat / m_n) % codes.size()];
    }
    // A sample that should have been at flat index `flat` and was seen as `seen` (-1: missing).
    void Mismatch(uint64_t flat, int64_t seen)
    {
        ChannelVerify &channel = m_report.channels[flat % m_n];
        ++channel.mismatches;
        if (m_report.mismatches++ == 0) {
            m_report.haveFirst = true;
            m_report.firstIndex = static_cast<int64_t>(flat / m_n);
            m_report.firstChannel = static_cast<int>(flat % m_n);
            m_report.firstWanted = Wanted(flat).code;
            m_report.firstSeen = seen;
        }
    }
    void Compared(uint64_t flat, int64_t errorLsb)
    {
        ChannelVerify &channel = m_report.channels[flat % m_n];
        ++channel.compared;
        ++m_report.compared;
        if (errorLsb > channel.maxErrorLsb)
            channel.maxErrorLsb = errorLsb;
        if (errorLsb > m_report.maxErrorLsb)
            m_report.maxErrorLsb = errorLsb;
    }
    size_t Channels() const { return m_n; }

private:
    const CaptureExpectation &m_expected;
    VerifyReport &m_report;
    size_t m_n = 1;
};

}  // namespace

bool CheckCapture(const std::string &path, uint64_t offset, const CaptureExpectation &expected, VerifyReport &report,
    std::string &error)
{
    std::ifstream in(path, std::ios::binary);
    if (!in || !in.seekg(static_cast<std::streamoff>(offset))) {
        error = "cannot read the capture " + path + ": " + std::strerror(errno);
        return false;
    }
    Tally tally(expected, report);
    const uint64_t n = tally.Channels();
    report.timingMismatches = 0;
    // Samples are counted flat, the channels of a scan in order.
    uint64_t next = 0, lost = 0, malformed = 0;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty())
            continue;
        if (line[0] == '#') {
            unsigned long long count = 0, from = 0;
            unsigned channel = 0;
            int fields = std::sscanf(
                line.c_str(), "# gap: %llu samples lost from index %llu, channel %u", &count, &from, &channel);
            // The index counts scans but the count is in single samples: with 2 channels, 4 lost
            // from index 10, channel 1, makes 10 * 2 + 1 + 4 = 25 the next one due. A line without
            // a channel starts at channel 0.
            if (fields >= 2) {
                lost += count;
                next = from * n + (fields == 3 ? channel : 0) + count;
            }
            continue;
        }
        CaptureLine sample;
        if (!ParseLine(line, sample) || sample.channel < 0 || static_cast<uint64_t>(sample.channel) >= n) {
            ++malformed;
            continue;
        }
        uint64_t flat = sample.scan * n + static_cast<uint64_t>(sample.channel);
        // A sample out of its place is one the board did not produce as asked.
        if (flat != next)
            tally.Mismatch(next, -1);
        // Counting resumes after the sample seen, so a jump costs one mismatch however wide it is:
        // with 10 due and 13 seen, 10 is noted as missing and 14 is due next.
        next = flat + 1;
        int64_t errorLsb = tally.Wanted(flat).ErrorOf(sample.code);
        tally.Compared(flat, errorLsb);
        if (static_cast<double>(errorLsb) > expected.toleranceLsb)
            tally.Mismatch(flat, sample.code);
        // The capture gives due times to the nanosecond, one a scan.
        if (std::fabs(sample.dueUs - static_cast<double>(sample.scan) * expected.periodUs) > 0.0015)
            ++report.timingMismatches;
    }
    // The loop ends at the end of the file as well; bad() singles out a read error.
    if (in.bad()) {
        error = "cannot read the capture " + path + ": " + std::strerror(errno);
        return false;
    }
    // A capture that stops short adds one mismatch, at the first sample lacking. When produced is
    // -1 the end is not checked.
    if (expected.produced >= 0 && next < static_cast<uint64_t>(expected.produced) * n)
        tally.Mismatch(next, -1);
    report.method = "capture of the simulated board: every produced sample's converter code against the file's "
                    "values quantised apart from the library, and its due time against the clock's grid";
    if (lost)
        report.method += "; " + std::to_string(lost) + " samples lost from the capture were not compared";
    if (malformed)
        report.method += "; " + std::to_string(malformed) + " capture lines unreadable";
    return true;
}
