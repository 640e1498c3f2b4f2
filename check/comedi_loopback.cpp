// SPDX-License-Identifier: GPL-3.0-or-later
#include "comedi_loopback.h"

#include <comedilib.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>

namespace {

// Asks a board through comedilib which period and code range it keeps, and samples its analog
// input while an output runs. Open comes first, then Start, Stop and Compare in that order: the
// polling thread appends to m_readings without a lock, so they may be read only after Stop has
// joined it. Compare takes one channel at a time. It first finds the delay between Start and the
// output's appearance on the input, then judges each sample by the code read most often late in
// its time.
comedi_t *Dev(void *p)
{
    return static_cast<comedi_t *>(p);
}

}  // namespace

ComediLoopback::~ComediLoopback()
{
    // The thread reads through m_dev, so it must be joined before the device is closed.
    Stop();
    if (m_dev)
        comedi_close(Dev(m_dev));
}

bool ComediLoopback::Open(const std::string &path, std::string &error)
{
    comedi_t *dev = comedi_open(path.c_str());
    if (!dev) {
        error = path + ": " + comedi_strerror(comedi_errno());
        return false;
    }
    m_dev = dev;
    // Either index is -1 when the board has no such subdevice, and Open still succeeds;
    // KeptPeriodUs, OutputSteps and HasLoopback test for that.
    m_ao = comedi_find_subdevice_by_type(dev, COMEDI_SUBD_AO, 0);
    m_ai = comedi_find_subdevice_by_type(dev, COMEDI_SUBD_AI, 0);
    return true;
}

double ComediLoopback::KeptPeriodUs(int channel, float periodUs) const
{
    if (!m_dev || m_ao < 0)
        return 0;
    // The same command the library tests, so that the driver rounds the period alike.
    comedi_cmd cmd;
    std::memset(&cmd, 0, sizeof cmd);
    unsigned chanlist[1] = {CR_PACK(static_cast<unsigned>(channel), 0, AREF_GROUND)};
    cmd.subdev = static_cast<unsigned>(m_ao);
    cmd.flags = CMDF_WRITE;
    cmd.start_src = TRIG_INT;
    cmd.scan_begin_src = TRIG_TIMER;
    // Comedi's timer arguments are in nanoseconds: 40.5 us becomes 40500.
    cmd.scan_begin_arg = static_cast<unsigned>(std::lround(static_cast<double>(periodUs) * 1000.0));
    cmd.convert_src = TRIG_NOW;
    cmd.scan_end_src = TRIG_COUNT;
    cmd.scan_end_arg = 1;
    cmd.stop_src = TRIG_NONE;
    cmd.chanlist = chanlist;
    cmd.chanlist_len = 1;
    // comedi_command_test adjusts the command in place and returns a positive number when a stage
    // of its checks did not pass as given, so only a negative result is an error. The second call
    // works on the values the first one adjusted.
    for (int i = 0; i < 2; ++i)
        if (comedi_command_test(Dev(m_dev), &cmd) < 0)
            return 0;
    return cmd.scan_begin_arg / 1000.0;
}

int64_t ComediLoopback::OutputSteps(int channel) const
{
    if (!m_dev || m_ao < 0)
        return 0;
    // Widened before the 1 is added, so that the largest 32-bit maxdata would not wrap to 0 steps.
    return static_cast<int64_t>(
               comedi_get_maxdata(Dev(m_dev), static_cast<unsigned>(m_ao), static_cast<unsigned>(channel))) +
        1;
}

bool ComediLoopback::HasLoopback(int channel) const
{
    return m_dev && m_ai >= 0 && channel < comedi_get_n_channels(Dev(m_dev), static_cast<unsigned>(m_ai));
}

void ComediLoopback::Start(const std::vector<int> &channels)
{
    m_channels = channels;
    m_readings.assign(channels.size(), {});
    // Room for 65536 readings, about 65 s at one each millisecond, so that shorter runs do not
    // reallocate while polling.
    for (std::vector<Reading> &list : m_readings)
        list.reserve(1 << 16);
    // An earlier Stop leaves m_stop true. It must be cleared, and m_start set, before the thread
    // that reads both is created.
    m_stop = false;
    m_start = std::chrono::steady_clock::now();
    m_thread = std::thread(&ComediLoopback::Poll, this);
}

void ComediLoopback::Stop()
{
    m_stop = true;
    // The test lets Stop be called twice or without a Start, as the destructor may do.
    if (m_thread.joinable())
        m_thread.join();
}

void ComediLoopback::Poll()
{
    while (!m_stop) {
        for (size_t c = 0; c < m_channels.size(); ++c) {
            lsampl_t code = 0;
            int read = comedi_data_read(
                Dev(m_dev), static_cast<unsigned>(m_ai), static_cast<unsigned>(m_channels[c]), 0, AREF_GROUND, &code);
            // Taken once the read has returned, so a slow read is dated by its end. A failed read
            // leaves no entry, only a gap in the list.
            double t = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - m_start).count();
            if (read >= 0)
                m_readings[c].push_back({t, static_cast<int64_t>(code)});
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

VerifyReport ComediLoopback::Compare(
    const std::vector<std::vector<WantedCode>> &codes, int64_t total, double periodUs, double toleranceLsb) const
{
    VerifyReport report;
    report.everySampleNeeded = false;
    report.produced = total * static_cast<int64_t>(codes.size());
    double delayUs = 0;
    for (size_t c = 0; c < codes.size() && c < m_readings.size(); ++c)
        CompareChannel(c, codes[c], total, periodUs, toleranceLsb, report, delayUs);
    report.method = "analog input loopback of the same channel, read every millisecond: each sample's code in the "
                    "last part of its time against the file's values quantised apart from the library; output delay " +
        std::to_string(std::lround(delayUs / 1000.0)) + " ms after the start";
    if (report.notSeen)
        report.notSeenWhy.push_back({"loopback_missed", report.notSeen,
            std::to_string(report.notSeen) + " samples had no reading of the input in their time"});
    return report;
}

void ComediLoopback::CompareChannel(size_t c, const std::vector<WantedCode> &codes, int64_t total, double periodUs,
    double toleranceLsb, VerifyReport &report, double &delayUs) const
{
    const std::vector<Reading> &readings = m_readings[c];
    const int64_t n = static_cast<int64_t>(codes.size());
    ChannelVerify figures{m_channels[c], 0, 0, 0};
    // The output begins some time after the start returns (the driver's tick,
    // the feeder's first fill; on a loaded computer a few tenths of a second):
    // take the delay that makes the most readings agree with the samples due
    // then. The readings of the first scans (at least 2 s of them) decide it.
    double bestDelay = 0;
    int64_t bestScore = -1;
    constexpr double kSearchUs = 500000;
    // At a period of 40000 us, 20 periods are 0.8 s, so the 2 s minimum holds and readings up to
    // 2.5 s count; at 200000 us it is 4 s, and so up to 4.5 s. Readings are in time order, which
    // lets the loop below stop at the first one beyond.
    const double scoredUntilUs = kSearchUs + std::max(2e6, 20 * periodUs);
    for (double delay = 0; delay <= kSearchUs; delay += 250) {
        int64_t score = 0;
        for (const Reading &r : readings) {
            if (r.tUs > scoredUntilUs)
                break;
            // The scan due at this reading if the delay is right: 130000 us with a delay of 10000
            // and a period of 40000 gives scan 3. Readings before the delay give a negative k and
            // score nothing.
            double k = std::floor((r.tUs - delay) / periodUs);
            if (k >= 0 && k < total && codes[static_cast<size_t>(static_cast<int64_t>(k) % n)].ErrorOf(r.code) == 0)
                ++score;
        }
        // Only a better score replaces the best, so of equal delays the shortest wins. Starting
        // from -1 makes delay 0 the answer when nothing agrees.
        if (score > bestScore) {
            bestScore = score;
            bestDelay = delay;
        }
    }
    delayUs = std::max(delayUs, bestDelay);
    // Each sample is read after the tick that may bring it late, and before
    // the next one can come; a sample with no reading there (the reading
    // thread held up by a loaded computer) is not seen, and not compared.
    const double late = 0.5 * periodUs, early = std::min(0.05 * periodUs, 2000.0);
    size_t r = 0;
    for (int64_t k = 0; k < total; ++k) {
        double from = bestDelay + static_cast<double>(k) * periodUs + late;
        double to = bestDelay + static_cast<double>(k + 1) * periodUs - early;
        // The windows only move forward in time, so r never has to go back and one walk through
        // the readings serves all scans.
        while (r < readings.size() && readings[r].tUs < from)
            ++r;
        std::map<int64_t, int> seen;
        for (size_t q = r; q < readings.size() && readings[q].tUs <= to; ++q)
            ++seen[readings[q].code];
        if (seen.empty()) {
            ++report.notSeen;
            continue;
        }
        const WantedCode &wanted = codes[static_cast<size_t>(k % n)];
        // The code read most often wins, so a stray reading does not decide. On a tie it is the
        // lowest code, as the map is ordered by code and max_element keeps the first.
        int64_t code =
            std::max_element(seen.begin(), seen.end(), [](auto &a, auto &b) { return a.second < b.second; })->first;
        ++report.compared;
        ++figures.compared;
        int64_t error = wanted.ErrorOf(code);
        report.maxErrorLsb = std::max(report.maxErrorLsb, error);
        figures.maxErrorLsb = std::max(figures.maxErrorLsb, error);
        if (static_cast<double>(error) > toleranceLsb) {
            ++figures.mismatches;
            // The count is shared by the channels, which are compared one after another, so the
            // details kept are from the first channel with a mismatch, not from the earliest in
            // time. firstIndex counts scans over all passes.
            if (report.mismatches++ == 0) {
                report.haveFirst = true;
                report.firstIndex = k;
                report.firstChannel = m_channels[c];
                report.firstWanted = wanted.code;
                report.firstSeen = code;
            }
        }
    }
    report.channels.push_back(figures);
}
