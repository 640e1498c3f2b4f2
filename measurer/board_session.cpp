// SPDX-License-Identifier: GPL-3.0-or-later
#include "board_session.h"

#include <comedilib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <numbers>
#include <string_view>
#include <thread>

#include "exit_status.h"
#include "qandex.h"
#include "qandex_sim.h"

namespace {

// The simulated board's fastest clock: a sweep of every code four times takes a quarter of a second.
constexpr float kSimClockUs = 1.0f;
// A real board steps a code at a time; its driver takes it within a few ticks.
constexpr float kRealClockUs = 1000.0f;
constexpr auto kRealSettle = std::chrono::milliseconds(20);

bool IsComedi(const std::string &device)
{
    return device.rfind("comedi", 0) == 0 || device.rfind("/dev/comedi", 0) == 0;
}

// The codes of a real board's output: maxdata + 1, from its driver; 0 if it does not say.
int64_t ComediSteps(const std::string &device, int channel)
{
    std::string path = device.rfind("/dev/", 0) == 0 ? device : "/dev/" + device;
    comedi_t *dev = comedi_open(path.c_str());
    if (!dev)
        return 0;
    int ao = comedi_find_subdevice_by_type(dev, COMEDI_SUBD_AO, 0);
    lsampl_t maxdata = ao < 0 ? 0 : comedi_get_maxdata(dev, static_cast<unsigned>(ao), static_cast<unsigned>(channel));
    comedi_close(dev);
    return static_cast<int64_t>(maxdata) + 1;
}

// The capture this run's output goes to: the caller's own, when
// QANDEX_CAPTURE names one, read from where it ends now; else a file of
// this process's own for the time it lives.
class OwnCapture {
public:
    explicit OwnCapture(std::string &error)
    {
        if (const char *set = std::getenv("QANDEX_CAPTURE"); set && *set) {
            struct stat st = {};
            if (stat(set, &st) == 0 && !S_ISREG(st.st_mode)) {
                error = std::string("QANDEX_CAPTURE names no regular file: ") + set;
                return;
            }
            m_path = set;
            m_offset = stat(set, &st) == 0 ? static_cast<uint64_t>(st.st_size) : 0;
            m_own = false;
            return;
        }
        const char *tmp = std::getenv("TMPDIR");
        m_path = std::string(tmp && *tmp ? tmp : "/tmp") + "/tandrel-measure-XXXXXX";
        int fd = mkstemp(m_path.data());
        if (fd < 0) {
            error = "cannot make a capture file in " + m_path + ": " + std::strerror(errno);
            m_path.clear();
            return;
        }
        close(fd);
        setenv("QANDEX_CAPTURE", m_path.c_str(), 1);
    }
    ~OwnCapture()
    {
        if (m_path.empty() || !m_own)
            return;
        unlink(m_path.c_str());
        unsetenv("QANDEX_CAPTURE");
    }
    OwnCapture(const OwnCapture &) = delete;
    OwnCapture &operator=(const OwnCapture &) = delete;
    const std::string &Path() const { return m_path; }
    uint64_t Offset() const { return m_offset; }

private:
    std::string m_path;
    uint64_t m_offset = 0;
    bool m_own = true;
};

// The name a capture line gives its board ("..., board NAME" on a gap
// line, a sixth field on a sample's), empty for none.
std::string_view BoardOfLine(std::string_view line)
{
    constexpr std::string_view kGapBoard = ", board ";
    if (!line.empty() && line[0] == '#') {
        size_t at = line.rfind(kGapBoard);
        return at == std::string_view::npos ? std::string_view() : line.substr(at + kGapBoard.size());
    }
    size_t comma = 0;
    for (int fields = 0; fields < 5; ++fields)
        if ((comma = line.find(',', comma ? comma + 1 : 0)) == std::string_view::npos)
            return {};
    return line.substr(comma + 1);
}

// The value and code of every sample line of a capture of one channel, of
// the board named: where other boards write to the capture too, their lines
// name them. Those that name none are a board's while it wrote alone: this
// one's where they go on with its scans, but another's before this one's
// first line that names it, if that line is its scan 0 (another board's
// scans from 0 came first, before this one started).
bool ReadCapture(const std::string &path, uint64_t offset, const std::string &board, std::vector<double> &values,
    std::vector<int64_t> &codes, std::string &error)
{
    std::ifstream in(path);
    in.seekg(static_cast<std::streamoff>(offset));
    std::string line;
    bool namedSeen = false;
    while (std::getline(in, line)) {
        std::string_view named = BoardOfLine(line);
        if (!named.empty() && named != board)
            continue;
        if (line.empty() || line[0] == '#') {
            error = "the capture lost samples (" + line + ")";
            return false;
        }
        const char *p = line.data(), *end = p + line.size();
        double value = 0;
        uint64_t index = 0;
        auto [afterValue, e1] = std::from_chars(p, end, value);
        auto [afterIndex, e2] = std::from_chars(afterValue + (afterValue < end), end, index);
        // value,index,due time,code[,channel,board]
        const char *field = afterIndex;
        for (int commas = 1; field < end && commas < 3; ++field)
            commas += *field == ',';
        long long code = 0;
        auto [afterCode, e3] = std::from_chars(field, end, code);
        bool whole = afterCode == end || (!named.empty() && *afterCode == ',');
        if (e1 != std::errc() || e2 != std::errc() || e3 != std::errc() || !whole) {
            error = "the capture holds a line that is no sample: " + line;
            return false;
        }
        if (index == 0 && !namedSeen) {
            values.clear();  // what came before was another board's
            codes.clear();
        }
        namedSeen = namedSeen || !named.empty();
        if (index != values.size())
            continue;  // another board's that names none
        values.push_back(value);
        codes.push_back(code);
    }
    return true;
}

}  // namespace

std::vector<int64_t> SweepCodes(int64_t count, int64_t steps)
{
    std::vector<int64_t> codes;
    if (count <= 0 || count >= steps) {
        for (int64_t c = 0; c < steps; ++c)
            codes.push_back(c);
        return codes;
    }
    for (int64_t i = 0; i < count; ++i) {
        int64_t c = static_cast<int64_t>(
            std::llround(static_cast<double>(i) * static_cast<double>(steps - 1) / static_cast<double>(count - 1)));
        if (codes.empty() || c != codes.back())
            codes.push_back(c);
    }
    return codes;
}

BoardSession::~BoardSession()
{
    if (m_open) {
        QanStopAo(m_id);
        QanExit(m_id);
    }
}

int BoardSession::Fail(const char *function, int32_t status, std::string &error)
{
    char text[256] = "";
    QanGetErrorString(status, text);
    error = std::string(function) + " failed: " + std::to_string(status) + " " + text;
    return ExitForLibraryStatus(status, text);
}

int BoardSession::Open(const std::string &device, int rangeCode, int channel, int input, std::string &error)
{
    m_comedi = IsComedi(device);
    m_device = device;
    m_range = FindRange(rangeCode);
    m_channel = static_cast<int16_t>(channel);
    m_input = static_cast<int16_t>(input);
    if (int32_t s = QanInit(device.c_str(), &m_id))
        return Fail("QanInit", s, error);
    m_open = true;
    if (int32_t s = QanResetDevice(m_id))
        return Fail("QanResetDevice", s, error);
    if (int32_t s = QanSetAoRangeAll(m_id, static_cast<int16_t>(rangeCode)))
        return Fail("QanSetAoRangeAll", s, error);
    int16_t outputs = 0, inputs = 0;
    if (int32_t s = QanGetAoChannelCount(m_id, &outputs))
        return Fail("QanGetAoChannelCount", s, error);
    if (int32_t s = QanGetAiChannelCount(m_id, &inputs))
        return Fail("QanGetAiChannelCount", s, error);
    if (channel >= outputs) {
        error =
            device + " has no output channel " + std::to_string(channel) + " (it has " + std::to_string(outputs) + ")";
        return kExitUnavailable;
    }
    if (!m_comedi && input != channel) {
        error = "on the simulated board input " + std::to_string(input) + " reads output " + std::to_string(input) +
            ": --input must be the --channel measured";
        return kExitUsage;
    }
    if (input >= inputs) {
        error = device + " has no analog input " + std::to_string(input) + " to read the output back through";
        return kExitUnavailable;
    }
    if (m_comedi) {
        m_steps = ComediSteps(device, channel);
        if (m_steps < 2) {
            error = device + ": its driver does not say its output's codes";
            return kExitIo;
        }
    }
    return kExitDone;
}

std::string BoardSession::Method() const
{
    if (!m_comedi)
        return "the simulated board's capture: every sample's true value";
    return "analog input " + std::to_string(m_input) + ", read after each code settled";
}

float BoardSession::ValueOf(int64_t code) const
{
    return static_cast<float>(
        m_range->low + static_cast<double>(code) * ((m_range->high - m_range->low) / static_cast<double>(m_steps)));
}

int BoardSession::Play(const std::vector<float> &values, float clockUs, std::string &error)
{
    if (int32_t s = QanResetAoMemory(m_id))
        return Fail("QanResetAoMemory", s, error);
    if (int32_t s = QanSetAoRepeatTimes(m_id, 1))
        return Fail("QanSetAoRepeatTimes", s, error);
    if (int32_t s = QanSetAoSamplingClock(m_id, clockUs))
        return Fail("QanSetAoSamplingClock", s, error);
    if (int32_t s = QanSetAoSamplingDataEx(m_id, static_cast<int32_t>(values.size()), values.data()))
        return Fail("QanSetAoSamplingDataEx", s, error);
    if (int32_t s = QanEnableAo(m_id, m_channel))
        return Fail("QanEnableAo", s, error);
    if (int32_t s = QanStartAo(m_id))
        return Fail("QanStartAo", s, error);
    // Some seconds more than the output's own time, for a loaded computer.
    auto until = std::chrono::steady_clock::now() +
        std::chrono::microseconds(static_cast<int64_t>(static_cast<double>(values.size()) * clockUs)) +
        std::chrono::seconds(10);
    for (int32_t count = 0;;) {
        if (int32_t s = QanGetAoRepeatCount(m_id, &count))
            return Fail("QanGetAoRepeatCount", s, error);
        if (count >= 1)
            return kExitDone;
        if (std::chrono::steady_clock::now() > until) {
            error = "the output did not end in time";
            return kExitIo;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
}

int BoardSession::PlayCaptured(const std::vector<float> &values, std::vector<double> &valuesOut,
    std::vector<int64_t> &codesOut, std::string &error)
{
    OwnCapture capture(error);
    if (capture.Path().empty())
        return kExitIo;
    if (int status = Play(values, kSimClockUs, error))
        return status;
    if (!QanSimWaitForCaptures(30000)) {
        error = "the capture was not written within 30 s";
        return kExitIo;
    }
    if (!ReadCapture(capture.Path(), capture.Offset(), m_device, valuesOut, codesOut, error))
        return kExitIo;
    if (valuesOut.size() != values.size()) {
        error =
            "the capture holds " + std::to_string(valuesOut.size()) + " samples of " + std::to_string(values.size());
        return kExitIo;
    }
    return kExitDone;
}

int BoardSession::Sweep(const std::vector<int64_t> &codes, int average, const Progress &progress,
    std::vector<CodeReading> &out, std::string &error)
{
    std::vector<std::vector<double>> readings(codes.size());
    if (!m_comedi) {
        // Each code held for `average` samples; the capture is every reading.
        std::vector<float> values;
        values.reserve(codes.size() * static_cast<size_t>(average));
        for (int64_t c : codes)
            values.insert(values.end(), static_cast<size_t>(average), ValueOf(c));
        std::vector<double> seen;
        std::vector<int64_t> seenCodes;
        if (int status = PlayCaptured(values, seen, seenCodes, error))
            return status;
        for (size_t i = 0; i < seen.size(); ++i) {
            size_t k = i / static_cast<size_t>(average);
            if (seenCodes[i] != codes[k]) {
                error = "the board output code " + std::to_string(seenCodes[i]) + " for " + std::to_string(codes[k]);
                return kExitIo;
            }
            readings[k].push_back(seen[i]);
        }
    } else {
        for (size_t k = 0; k < codes.size(); ++k) {
            if (progress)
                progress(static_cast<int64_t>(k), static_cast<int64_t>(codes.size()));
            if (int status = Play({ValueOf(codes[k])}, kRealClockUs, error))
                return status;
            std::this_thread::sleep_for(kRealSettle);
            for (int r = 0; r < average; ++r) {
                double v = 0;
                if (int32_t s = QanReadAi(m_id, m_input, m_range->code, &v))
                    return Fail("QanReadAi", s, error);
                readings[k].push_back(v);
            }
        }
    }
    if (progress)
        progress(static_cast<int64_t>(codes.size()), static_cast<int64_t>(codes.size()));
    out.clear();
    for (size_t k = 0; k < codes.size(); ++k)
        out.push_back(ReadingOf(codes[k], readings[k]));
    return kExitDone;
}

int BoardSession::Sine(int64_t samples, int64_t cycles, std::vector<double> &out, std::string &error)
{
    if (m_comedi) {
        error = "--dynamic takes every sample the board outputs, which only the simulated board's capture gives: "
                "a real board's input here reads one value at a time";
        return kExitUnavailable;
    }
    // Centred in the range, one code short of either end. A phase of 0 would
    // put samples on the sine's zeros and peaks by its symmetry, so that a
    // quarter of them repeat the others' quantisation error: started at one
    // radian, its errors are as many as its samples.
    constexpr double kPhase = 1.0;
    const double lsb = (m_range->high - m_range->low) / static_cast<double>(m_steps);
    const double mid = (m_range->low + m_range->high) / 2, amplitude = (m_range->high - m_range->low) / 2 - lsb;
    std::vector<float> values(static_cast<size_t>(samples));
    for (int64_t n = 0; n < samples; ++n) {
        double turn = static_cast<double>(cycles * n % samples) / static_cast<double>(samples);
        values[static_cast<size_t>(n)] =
            static_cast<float>(mid + amplitude * std::sin(2 * std::numbers::pi * turn + kPhase));
    }
    std::vector<int64_t> codes;
    out.clear();
    return PlayCaptured(values, out, codes, error);
}
