// SPDX-License-Identifier: GPL-3.0-or-later
#include "verify_run.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <thread>

#include "board_device.h"
#include "converter.h"
#include "library_failure.h"
#include "qandex_sim.h"
#include "wanted_codes.h"

namespace {

// rfind with position 0 is a prefix test, so comedi0 and /dev/comedi0 both match; any other name
// is checked through the simulated board's capture.
bool IsComedi(const std::string &device)
{
    return device.rfind("comedi", 0) == 0 || device.rfind("/dev/comedi", 0) == 0;
}

}  // namespace

VerifyRun::VerifyRun(
    const std::string &device, const std::vector<int> &channels, int rangeCode, float clockUs, double toleranceLsb)
    : m_comedi(IsComedi(device)), m_channels(channels), m_rangeCode(rangeCode)
{
    m_expected.periodUs = clockUs;  // the engine's clock is the float it takes
    m_expected.toleranceLsb = toleranceLsb;
    if (!FindRange(rangeCode))
        throw VerifyUnavailable{"verify knows no range of code " + std::to_string(rangeCode)};
    if (!m_comedi)
        return;
    std::string error;
    // A bare comedi0 is opened as /dev/comedi0; a name with a leading slash is used as it is.
    if (!m_loopback.Open(device[0] == '/' ? device : "/dev/" + device, error))
        throw VerifyUnavailable{device + " opened for the output but not for reading it back: " + error};
    for (int channel : channels)
        if (!m_loopback.HasLoopback(channel))
            throw VerifyUnavailable{device + " has no analog input " + std::to_string(channel) +
                " to read the output back through: verify cannot check it"};
    if (clockUs < kLoopbackMinClockUs) {
        char line[200];
        std::snprintf(line, sizeof line,
            "verify on %s reads the output back through its loopback, which shows every sample only at a clock of "
            "%g us or slower",
            device.c_str(), kLoopbackMinClockUs);
        throw VerifyUnavailable{line};
    }
    // A result of zero or less leaves the period at the clock asked for.
    double kept = m_loopback.KeptPeriodUs(channels[0], clockUs);
    if (kept > 0)
        m_expected.periodUs = kept;
}

VerifyRun::~VerifyRun()
{
    // The destructor's body runs before m_capture is destroyed, so the board lets go of the
    // capture while it still exists.
    m_loopback.Stop();
    // The board hands this capture no further output (refused harmlessly once the board is released).
    if (m_capture)
        QanSimCaptureTo(m_id, nullptr, nullptr);
}

void VerifyRun::Starting(const BoardDevice &device, const float *samples, int64_t count, int64_t scans)
{
    const Range *range = FindRange(m_rangeCode);
    const size_t n = m_channels.size();
    // Two channels and 1000 scans need at least 2000 samples; more are accepted and left unread.
    if (scans < 0 || count < scans * static_cast<int64_t>(n))
        throw VerifyUnavailable{"verify has fewer samples than the output's scans to compare with"};
    m_scans = scans;
    m_id = device.Id();
    m_expected.codes.assign(n, {});
    for (size_t c = 0; c < n; ++c) {
        // Splits the interleaved samples by channel: with two channels, scan 3 of channel index 1
        // is samples[7]. The steps come from the board on comedi and are 65536 otherwise.
        int64_t steps = m_comedi ? m_loopback.OutputSteps(m_channels[c]) : 65536;
        m_expected.codes[c].reserve(static_cast<size_t>(scans));
        for (int64_t k = 0; k < scans; ++k)
            m_expected.codes[c].push_back(
                WantedCodeOf(range->low, range->high, steps, range->zero, samples[k * static_cast<int64_t>(n) + c]));
    }
    // Either kind of capture must be running before the output starts, or the first samples would
    // go unseen. PrivateCapture gets the address of m_expected, which is declared earlier in the
    // class and so outlives it.
    if (m_comedi) {
        m_loopback.Start(m_channels);
    } else {
        // The process's own capture of this board, whatever QANDEX_CAPTURE holds.
        m_capture.emplace(&m_expected);
        Check("QanSimCaptureTo", m_capture->Attach(m_id));
    }
    m_start = std::chrono::steady_clock::now();
}

void VerifyRun::Ended()
{
    // Taken before the waits below, so they do not count towards the run's duration.
    m_end = std::chrono::steady_clock::now();
    if (m_comedi) {
        // The input shows the last sample a while after the board has taken it.
        std::this_thread::sleep_for(
            std::chrono::microseconds(static_cast<int64_t>(m_expected.periodUs)) + kLoopbackLatency);
        m_loopback.Stop();
    } else if (m_capture) {
        m_capture->WaitEnded(1, std::chrono::seconds(10));
    }
}

VerifyReport VerifyRun::Finish(int64_t passesRequested, int64_t passesDone, bool stoppedEarly)
{
    if (!m_comedi)
        return m_capture ? m_capture->Report(1) : VerifyReport{};
    // What ran: whole passes, or for an output stopped early, the scans due until the stop.
    int64_t total = passesDone * m_scans;
    // The passes done do not settle the total here, so it is worked out from time: 10500 us left
    // after the latency, at a period of 1000 us, gives floor(10.5) = 10 scans.
    if (stoppedEarly || passesRequested == 0) {
        double durationUs = std::chrono::duration<double, std::micro>(m_end - m_start).count();
        total = static_cast<int64_t>(std::floor(
            (durationUs - std::chrono::duration<double, std::micro>(kLoopbackLatency).count()) / m_expected.periodUs));
    }
    // A run shorter than the latency gives a negative total, which is taken as 0.
    return m_loopback.Compare(
        m_expected.codes, std::max<int64_t>(total, 0), m_expected.periodUs, m_expected.toleranceLsb);
}
