// SPDX-License-Identifier: GPL-3.0-or-later
#include "capture_check.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>

namespace {

struct CaptureLine {
    double value = 0;
    uint64_t index = 0;
    double dueUs = 0;
    int64_t code = 0;
};

// One sample line, "value,index,due,code"; false for anything else.
bool ParseLine(const std::string &line, CaptureLine &out)
{
    const char *p = line.data(), *end = p + line.size();
    auto field = [&](auto &value) {
        auto [q, ec] = std::from_chars(p, end, value);
        if (ec != std::errc())
            return false;
        p = q;
        return true;
    };
    auto comma = [&]() { return p < end && *p++ == ','; };
    return field(out.value) && comma() && field(out.index) && comma() && field(out.dueUs) && comma() &&
           field(out.code) && p == end;
}

void Mismatch(VerifyReport &report, uint64_t index, int64_t wanted, int64_t seen)
{
    if (report.mismatches++ == 0) {
        report.haveFirst = true;
        report.firstIndex = static_cast<int64_t>(index);
        report.firstWanted = wanted;
        report.firstSeen = seen;
    }
}

}  // namespace

bool CheckCapture(const std::string &path, uint64_t offset, const CaptureExpectation &expected, VerifyReport &report,
                  std::string &error)
{
    std::ifstream in(path, std::ios::binary);
    if (!in || !in.seekg(static_cast<std::streamoff>(offset))) {
        error = "cannot read the capture " + path + ": " + std::strerror(errno);
        return false;
    }
    const size_t n = expected.codes.size();
    report.timingMismatches = 0;
    uint64_t next = 0, lost = 0, malformed = 0;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty())
            continue;
        if (line[0] == '#') {
            unsigned long long count = 0, from = 0;
            if (std::sscanf(line.c_str(), "# gap: %llu samples lost from index %llu", &count, &from) == 2) {
                lost += count;
                next = from + count;
            }
            continue;
        }
        CaptureLine sample;
        if (!ParseLine(line, sample)) {
            ++malformed;
            continue;
        }
        // A sample out of its place is one the board did not produce as asked.
        int64_t wanted = expected.codes[sample.index % n];
        if (sample.index != next)
            Mismatch(report, next, expected.codes[next % n], -1);
        next = sample.index + 1;
        ++report.compared;
        int64_t error_lsb = std::llabs(sample.code - wanted);
        if (error_lsb > report.maxErrorLsb)
            report.maxErrorLsb = error_lsb;
        if (static_cast<double>(error_lsb) > expected.toleranceLsb)
            Mismatch(report, sample.index, wanted, sample.code);
        // The capture gives due times to the nanosecond.
        if (std::fabs(sample.dueUs - static_cast<double>(sample.index) * expected.periodUs) > 0.0015)
            ++report.timingMismatches;
    }
    if (in.bad()) {
        error = "cannot read the capture " + path + ": " + std::strerror(errno);
        return false;
    }
    if (expected.produced >= 0 && next < static_cast<uint64_t>(expected.produced))
        Mismatch(report, next, expected.codes[next % n], -1);
    report.method = "capture of the simulated board: every produced sample's converter code against the file's "
                    "values quantised apart from the library, and its due time against the clock's grid";
    if (lost)
        report.method += "; " + std::to_string(lost) + " samples lost from the capture were not compared";
    if (malformed)
        report.method += "; " + std::to_string(malformed) + " capture lines unreadable";
    return true;
}
