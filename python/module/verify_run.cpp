// SPDX-License-Identifier: GPL-3.0-or-later
#include "verify_run.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "capture_check.h"
#include "converter.h"
#include "library_failure.h"
#include "qandex_sim.h"
#include "wanted_codes.h"

namespace {

bool IsComedi(const std::string &device)
{
    return device.rfind("comedi", 0) == 0 || device.rfind("/dev/comedi", 0) == 0;
}

}  // namespace

VerifyRun::VerifyRun(
    const std::string &device, const std::vector<int> &channels, int rangeCode, float clockUs, double toleranceLsb)
    : m_comedi(IsComedi(device)), m_channels(channels), m_rangeCode(rangeCode), m_periodUs(clockUs),
      m_toleranceLsb(toleranceLsb)
{
    if (m_comedi) {
        std::string error;
        if (!m_loopback.Open(device[0] == '/' ? device : "/dev/" + device, error))
            throw VerifyUnavailable{device + " opened for the output but not for reading it back: " + error};
        for (int channel : channels)
            if (!m_loopback.HasLoopback(channel))
                throw VerifyUnavailable{device + " has no analog input " + std::to_string(channel) +
                    " to read the output back through: verify cannot check it"};
        if (clockUs < kLoopbackMinClockUs) {
            char line[200];
            std::snprintf(line, sizeof line,
                "verify on %s reads the output back through its loopback, which shows every sample only at a clock "
                "of %g us or slower",
                device.c_str(), kLoopbackMinClockUs);
            throw VerifyUnavailable{line};
        }
        double kept = m_loopback.KeptPeriodUs(channels[0], clockUs);
        if (kept > 0)
            m_periodUs = kept;
        return;
    }
    const char *set = std::getenv("QANDEX_CAPTURE");
    if (set && *set) {
        // The caller's own capture: read what this output appends to it.
        struct stat st = {};
        if (stat(set, &st) != 0 ? errno != ENOENT : !S_ISREG(st.st_mode))
            throw VerifyUnavailable{
                std::string("verify reads the capture, and QANDEX_CAPTURE names no regular file: ") + set};
        m_capturePath = set;
        m_captureOffset = stat(set, &st) == 0 ? static_cast<uint64_t>(st.st_size) : 0;
        return;
    }
    const char *tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/tandrel-python-capture-XXXXXX";
    int fd = mkstemp(pattern.data());
    if (fd < 0)
        throw VerifyUnavailable{"cannot make a capture file for verify in " + pattern + ": " + std::strerror(errno)};
    close(fd);
    m_capturePath = pattern;
    m_ownCapture = true;
}

VerifyRun::~VerifyRun()
{
    m_loopback.Stop();
    if (m_ownCapture) {
        const char *set = std::getenv("QANDEX_CAPTURE");
        if (set && m_capturePath == set)
            unsetenv("QANDEX_CAPTURE");
        unlink(m_capturePath.c_str());
    }
}

void VerifyRun::Starting()
{
    if (m_ownCapture)
        setenv("QANDEX_CAPTURE", m_capturePath.c_str(), 1);
    if (m_comedi)
        m_loopback.Start(m_channels);
    m_start = std::chrono::steady_clock::now();
}

void VerifyRun::Ended()
{
    m_end = std::chrono::steady_clock::now();
    if (m_comedi) {
        // The input shows the last sample a while after the board has taken it.
        std::this_thread::sleep_for(std::chrono::microseconds(static_cast<int64_t>(m_periodUs)) + kLoopbackLatency);
        m_loopback.Stop();
        return;
    }
    QanSimWaitForCaptures(10000);
    if (m_ownCapture)
        unsetenv("QANDEX_CAPTURE");
}

VerifyReport VerifyRun::Finish(const float *samples, int64_t count, int64_t scans, int64_t passesRequested,
    int64_t passesDone, bool stoppedEarly) const
{
    const Range *range = FindRange(m_rangeCode);
    const size_t n = m_channels.size();
    if (!range || scans < 0 || count < scans * static_cast<int64_t>(n))
        throw VerifyUnavailable{"verify has fewer samples than the output's scans to compare with"};
    std::vector<std::vector<WantedCode>> codes(n);
    for (size_t c = 0; c < n; ++c) {
        int64_t steps = m_comedi ? m_loopback.OutputSteps(m_channels[c]) : 65536;
        codes[c].reserve(static_cast<size_t>(scans));
        for (int64_t k = 0; k < scans; ++k)
            codes[c].push_back(WantedCodeOf(range->low, range->high, steps, range->zero, samples[k * n + c]));
    }
    if (m_comedi) {
        // What ran: whole passes, or for an output stopped early, the samples due until the stop.
        int64_t total = passesDone * scans;
        if (stoppedEarly || passesRequested == 0) {
            double durationUs = std::chrono::duration<double, std::micro>(m_end - m_start).count();
            total = static_cast<int64_t>(std::floor(
                (durationUs - std::chrono::duration<double, std::micro>(kLoopbackLatency).count()) / m_periodUs));
        }
        return m_loopback.Compare(codes, std::max<int64_t>(total, 0), m_periodUs, m_toleranceLsb);
    }
    CaptureExpectation expected;
    expected.codes = std::move(codes);
    expected.periodUs = m_periodUs;
    expected.toleranceLsb = m_toleranceLsb;
    if (passesRequested && !stoppedEarly)
        expected.produced = passesRequested * scans;
    VerifyReport report;
    std::string error;
    if (!CheckCapture(m_capturePath, m_captureOffset, expected, report, error)) {
        report.method = error;
        report.mismatches = std::max<int64_t>(report.mismatches, 1);
    }
    return report;
}
