// SPDX-License-Identifier: GPL-3.0-or-later
#include "runner.h"

#include <QCryptographicHash>
#include <QFile>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "board_events.h"
#include "board_name.h"
#include "capture_check.h"
#include "comedi_loopback.h"
#include "command_line.h"
#include "converter.h"
#include "exit_status.h"
#include "file_unit.h"
#include "narrowed.h"
#include "npy_reader.h"
#include "output_ranges.h"
#include "private_capture.h"
#include "qandex.h"
#include "qandex_sim.h"
#include "run_options.h"
#include "run_summary.h"
#include "start_together.h"
#include "stream_check.h"
#include "stream_source.h"
#include "wanted_codes.h"
#include "waveform_formats.h"

namespace {

using Clock = std::chrono::steady_clock;

// Read by every board's thread of a run of several; lock-free, as a handler needs.
std::atomic<int> g_signal{0};
static_assert(std::atomic<int>::is_always_lock_free);

void OnSignal(int signal)
{
    // A handler may do very little, so it only stores the number; stopping the board and printing
    // are left to the normal flow.
    g_signal = signal;
}

constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};

const char *SignalName(int signal)
{
    return signal == SIGINT ? "SIGINT" : signal == SIGHUP ? "SIGHUP" : "SIGTERM";
}

// Catches SIGINT, SIGTERM and SIGHUP for as long as it lives, so that a
// stopped run still stops the output, releases the board and reports. A
// SIGINT that the run inherited as ignored (a background job of a shell)
// is caught all the same: the run is meant to be stopped by it.
class SignalCatcher {
public:
    SignalCatcher()
    {
        struct sigaction action = {};
        action.sa_handler = OnSignal;
        sigemptyset(&action.sa_mask);
        for (size_t i = 0; i < std::size(kStopSignals); ++i)
            sigaction(kStopSignals[i], &action, &m_old[i]);
    }
    ~SignalCatcher()
    {
        for (size_t i = 0; i < std::size(kStopSignals); ++i)
            sigaction(kStopSignals[i], &m_old[i], nullptr);
    }

private:
    struct sigaction m_old[std::size(kStopSignals)] = {};
};

// The check's code for samples not seen, as one of the reasons.
Reason NotSeenReason(const std::string &code)
{
    Reason reason = Reason::NothingCompared;
    ParseReasonCode(code, reason);
    return reason;
}

std::string Counted(int64_t n, const char *one, const char *many)
{
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

std::string Iso8601Now()
{
    auto now = std::chrono::system_clock::now();
    std::time_t t = std::chrono::system_clock::to_time_t(now);
    // The milliseconds come from the same now as the seconds, so the two cannot straddle a change
    // of second.
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm local = {};
    // The _r form writes to our own tm, not to a buffer shared with other threads.
    localtime_r(&t, &local);
    char date[32], zone[8];
    std::strftime(date, sizeof date, "%Y-%m-%dT%H:%M:%S", &local);
    std::strftime(zone, sizeof zone, "%z", &local);  // +hhmm; ISO 8601's extended form wants +hh:mm
    std::string z(zone);
    // +0130 becomes +01:30. An empty or unusual zone is left as it is.
    if (z.size() == 5)
        z.insert(3, ":");
    char text[64];
    std::snprintf(text, sizeof text, "%s.%03d%s", date, static_cast<int>(ms), z.c_str());
    return text;
}

// Streams the file from disk, apart from the reading that filled m_data. An empty result stands
// for a failure to open or read, and the JSON shows it as null.
std::string Sha256(const std::string &path)
{
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!hash.addData(&file))
        return {};
    return hash.result().toHex().toStdString();
}

// The device file of a real board, by the library's reading of its name.
std::string ComediPath(const std::string &device)
{
    return "/dev/comedi" + std::to_string(ComediMinor(device.c_str()));
}

// Why a board of that name is not there.
std::string AbsentBoard(const std::string &device)
{
    if (ComediMinor(device.c_str()) < 0)
        return "no simulated board of that name: QANDEX_BOARDS names them (QAN000 alone when it is unset)";
    std::string path = ComediPath(device);
    struct stat st = {};
    if (stat(path.c_str(), &st) != 0)
        return "there is no such board: " + path + " does not exist, " +
            (WhyComediAbsent() == ComediAbsence::kNoModule
                    ? "as comedi's kernel module is not loaded"
                    : "and comedi is loaded but no driver of it made this board");
    return path + " is there but is no board that the library can open";
}

void Say(const std::string &line)
{
    std::fprintf(stderr, "tandrel-run: %s\n", line.c_str());
}

// The runner's words for a file it could not read: "cannot be opened: no such file".
std::string FileProblem(const Outcome &outcome)
{
    if (!IsOpenProblem(outcome.reason))
        return OutcomeWords(outcome);
    bool bare = outcome.reason == Reason::CannotOpen && outcome.detail.empty();
    return bare ? std::string("cannot be opened") : "cannot be opened: " + OutcomeWords(outcome);
}

std::string LibraryText(int32_t status)
{
    // Zeroed, so that the text reads as empty if the call writes nothing.
    char text[256] = {};
    QanGetErrorString(status, text);
    return text;
}

// One run, from the loaded file to the summary.
class Run {
public:
    // One board's run; together: the start of the boards of a run of
    // several, of which this is board `index`, or null for one board.
    Run(const RunOptions &options, const RunHooks &hooks, const std::string &device, StartTogether *together,
        size_t index)
        : m_options(options), m_hooks(hooks), m_device(device), m_together(together), m_index(index)
    {
    }
    int Execute();
    const RunSummary &Summary() const { return m_summary; }

private:
    std::string Named(const std::string &line) const;
    int Fail(int status, Reason reason, const std::string &message);
    int Load();
    int StreamFromDisk(bool &streamed);
    void KeepStreamClock();
    int PrepareVerify();
    int Play();
    int Stream(StreamSource *pipe);
    int PlayLeg(BoardEvents &events, int32_t repeat, int32_t scans);
    void Verify();
    bool Call(const char *function, int32_t status);
    int Finish(int exitStatus);
    void ShowProgress(Clock::time_point start, int64_t passes, bool last);

    int StartOutput();

    const RunOptions &m_options;
    const RunHooks &m_hooks;
    const std::string m_device;
    StartTogether *m_together;
    size_t m_index;
    RunSummary m_summary;
    FormatData m_data;
    std::vector<int> m_channels;           // the channels output is on
    std::vector<const float *> m_columns;  // the file's samples for each of them
    std::vector<float> m_interleaved;      // for several channels, as the board takes them
    const float *m_samples = nullptr;      // what goes to the board
    const Range *m_range = nullptr;        // the first channel's
    std::vector<const Range *> m_ranges;   // each output channel's
    int m_libraryExit = 0;
    uint16_t m_id = 0;
    bool m_open = false;
    bool m_opened = false;  // the board was opened at some time: its clock is known
    CaptureExpectation m_expected;
    std::optional<PrivateCapture> m_capture;  // the simulated board's, for this run alone
    int m_outputs = 0;                        // outputs started
    int64_t m_firstLegScans = 0;              // the scans of the first output, for a real board's loopback
    int64_t m_scansRequested = 0;             // 0 until stopped
    Clock::time_point m_runStart;
    double m_clockUs = 0;  // the period the board keeps
    ComediLoopback m_loopback;
    // Set by a signal or a board error during output, but not when --duration runs out, which is a
    // normal end.
    bool m_stoppedEarly = false;
    bool m_progress = false;
};

// Of several boards, each line names its board.
std::string Run::Named(const std::string &line) const
{
    return m_together && line.rfind(m_device + ":", 0) != 0 ? m_device + ": " + line : line;
}

int Run::Fail(int status, Reason reason, const std::string &message)
{
    Say(Named(message));
    if (!m_summary.error)
        m_summary.error = RunError{status, ReasonCode(reason), Named(message), {}, 0, {}};
    return status;
}

bool Run::Call(const char *function, int32_t status)
{
    if (status == QAN_SUCCESS)
        return true;
    std::string text = LibraryText(status);
    m_libraryExit = ExitForLibraryStatus(status, text);
    LibraryReason why = ReasonForLibraryStatus(status, text);
    std::string message = m_device + ": " + why.meaning;
    if (status == QAN_ERR_DEVICE_NAME)
        message = m_device + ": " + AbsentBoard(m_device);
    // The library's text says what to do, such as joining the group iocard for a board one may not open.
    Say(Named(std::string(function) + " failed with status " + std::to_string(status) + ": " + text));
    if (!m_summary.error)
        m_summary.error = RunError{m_libraryExit, ReasonCode(why.reason), message, function, status, text};
    return false;
}

int Run::Load()
{
    FormatOptions format = m_options.format;
    const std::string &file = m_options.file;
    // A text file is read as columns only when they are asked for, as in the viewer.
    if (format.format == WaveFormat::Auto && (!m_options.column.empty() || m_channels.size() > 1) &&
        DetectFormat(file.c_str()) == WaveFormat::Text)
        format.format = WaveFormat::Csv;
    if (Outcome outcome = ReadFormatFile(file.c_str(), format, m_data); !outcome)
        return Fail(ExitForOutcome(outcome.reason), outcome.reason, file + ": " + FileProblem(outcome));
    m_summary.format = FormatName(m_data.format);
    m_summary.samples = m_data.count;
    m_summary.columns = static_cast<int64_t>(m_data.channels.size());
    const WaveformCensus &census = m_data.skipped.census;
    m_summary.notNumbers = census.notNumbers;
    m_summary.trailingText = census.trailingText;
    m_summary.nulBytes = census.nulBytes;
    m_summary.binary = census.binary;
    m_summary.sha256 = Sha256(file);
    if (m_data.count == 0)
        return Fail(kExitData, Reason::NoSamples, file + ": holds no samples");
    const size_t n = m_channels.size();
    const std::string choose = "choose one with --column N, or play them on as many channels with --channels 0,1,...";
    if (m_data.format == WaveFormat::Text) {
        // What the console's reader would play other than meant: refused, never guessed at.
        if (census.binary)
            return Fail(kExitData, Reason::Binary,
                file +
                    ": is not text (it holds NUL or control bytes): give its format with --format, such as f32 "
                    "or i16 for raw samples");
        if (census.trailingText)
            return Fail(kExitData, Reason::Columns,
                file + ": line " + std::to_string(census.firstTrailingTextLine) +
                    " holds more than one number, as a file of several columns does (or a decimal comma): read its "
                    "columns with --format csv, " +
                    choose);
        TextLines lines = ScanTextLines(file, m_summary.unit, *m_range);
        if (m_options.format.gain == 1)
            m_summary.narrowed = lines.narrowed;  // of the values as written, before any gain
        if (lines.foreignLine)
            return Fail(kExitData, Reason::Unit,
                file + ": line " + std::to_string(lines.foreignLine) + " gives its value in " + lines.foreignUnit +
                    ", and the range is in " + m_summary.unit + ": write the file in " + m_summary.unit +
                    " (tandrel-run never scales a file)");
    }
    int column = 0;
    if (!m_options.column.empty()) {
        std::string error;
        column = FindChannel(m_data, m_options.column, error);
        if (column < 0)
            return Fail(kExitUsage, Reason::NoSuchColumn, file + ": " + error);
    } else if (n == 1 && m_data.channels.size() > 1) {
        return Fail(kExitData, Reason::Columns,
            file + ": holds " + std::to_string(m_data.channels.size()) +
                " columns (or channels) for one channel: " + choose);
    }
    if (n > 1 && m_data.channels.size() < n)
        return Fail(kExitData, Reason::Columns,
            file + ": has " + std::to_string(m_data.channels.size()) + " columns for " + std::to_string(n) +
                " channels");
    m_summary.column = n > 1 ? 0 : column + 1;
    std::vector<size_t> played;
    for (size_t c = 0; c < n; ++c) {
        played.push_back(n > 1 ? c : static_cast<size_t>(column));
        m_columns.push_back(m_data.channels[played.back()].samples.get());
    }
    if (m_options.format.gain == 1 && m_data.format != WaveFormat::Text)
        m_summary.narrowed = CountNarrowed(file, m_data, played, m_ranges);  // the text's were counted above
    // The readers of WAV and raw samples take the gain; the others' samples take it here.
    if (m_options.format.gain != 1 && m_data.format != WaveFormat::Wav && m_data.format != WaveFormat::F32 &&
        m_data.format != WaveFormat::I16)
        for (size_t c = 0; c < n; ++c) {
            float *samples = m_data.channels[n > 1 ? c : static_cast<size_t>(column)].samples.get();
            for (int32_t i = 0; i < m_data.count; ++i)
                samples[i] = static_cast<float>(samples[i] * m_options.format.gain);
        }
    m_samples = m_columns[0];
    if (n > 1) {
        // The board takes several channels interleaved scan by scan.
        m_interleaved.resize(static_cast<size_t>(m_data.count) * n);
        for (size_t k = 0; k < static_cast<size_t>(m_data.count); ++k)
            for (size_t c = 0; c < n; ++c)
                m_interleaved[k * n + c] = m_columns[c][k];
        m_samples = m_interleaved.data();
    }
    int64_t firstOutside = -1;
    for (size_t c = 0; c < m_columns.size(); ++c)
        for (int32_t i = 0; i < m_data.count; ++i)
            if (!(m_columns[c][i] >= m_ranges[c]->low && m_columns[c][i] <= m_ranges[c]->high)) {
                if (m_summary.outsideRange++ == 0)
                    firstOutside = i;
            }
    if (m_options.strict && census.notNumbers)
        return Fail(kExitData, Reason::NotANumber,
            file + ": line " + std::to_string(census.firstNotNumberLine) + " is not a number (--strict)");
    if (m_options.strict && m_summary.outsideRange)
        return Fail(kExitData, Reason::OutsideRange,
            file + ": " + Counted(m_summary.outsideRange, "sample is", "samples are") +
                " outside the range, the first at index " + std::to_string(firstOutside) + " (--strict)");
    return kExitDone;
}

int Run::PrepareVerify()
{
    if (m_summary.backend == Backend::Comedi) {
        // A board that cannot be opened is the library's to report, with its own status, when the run opens it.
        for (int channel : m_channels)
            if (m_loopback.IsOpen() && !m_loopback.HasLoopback(channel)) {
                return Fail(kExitUnavailable, Reason::NoLoopback,
                    m_device + " has no analog input " + std::to_string(channel) +
                        " to read the output back through: --verify cannot check it");
            }
        if (m_options.clockUs < kLoopbackMinClockUs) {
            char line[200];
            std::snprintf(line, sizeof line,
                "--verify on %s reads the output back through its loopback, which shows every sample "
                "only at a clock of %g us or slower",
                m_device.c_str(), kLoopbackMinClockUs);
            return Fail(kExitUsage, Reason::LoopbackClock, line);
        }
    }
    return kExitDone;
}

// The clock a stream's summary gives: the one asked for, or the one a real board keeps.
void Run::KeepStreamClock()
{
    m_summary.clockActual = static_cast<double>(m_options.clockUs);
    if (m_summary.backend == Backend::Comedi) {
        std::string error;
        if (m_loopback.Open(ComediPath(m_device), error))
            m_summary.clockActual = m_loopback.KeptPeriodUs(m_channels[0], m_options.clockUs);
    }
}

// A file of raw samples (f32, i16, or a float32 .npy with a column for
// each channel) longer than the board's memory is streamed from the disk
// a piece at a time, never held whole; streamed says whether it was. Any
// other file is left to Load, which reports what is wrong with it.
int Run::StreamFromDisk(bool &streamed)
{
    const std::string &file = m_options.file;
    WaveFormat format = m_options.format.format;
    if (format == WaveFormat::Auto)
        format = DetectFormat(file.c_str());
    const size_t n = m_channels.size();
    struct stat st = {};
    if (stat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return kExitDone;
    uint64_t offset = 0, values = 0;
    int64_t columns = static_cast<int64_t>(n);
    if (format == WaveFormat::F32 || format == WaveFormat::I16) {
        values = static_cast<uint64_t>(st.st_size) / (format == WaveFormat::F32 ? 4 : 2);
    } else if (format == WaveFormat::Npy) {
        std::string start(1 << 16, '\0');
        FILE *f = std::fopen(file.c_str(), "rb");
        if (!f)
            return kExitDone;
        start.resize(std::fread(start.data(), 1, start.size(), f));
        std::fclose(f);
        NpyArray array;
        std::string error;
        if (!ParseNpy(start, static_cast<uint64_t>(st.st_size), array, error) || array.columns != columns ||
            array.kind != 'f' || array.itemSize != 4)
            return kExitDone;
        format = WaveFormat::F32;
        offset = array.dataOffset;
        values = static_cast<uint64_t>(array.rows) * n;
    } else {
        return kExitDone;
    }
    if (values <= QAN_AO_MEMORY_SAMPLES || !m_options.column.empty())
        return kExitDone;
    int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 || lseek(fd, static_cast<off_t>(offset), SEEK_SET) < 0) {
        if (fd >= 0)
            close(fd);
        return kExitDone;
    }
    streamed = true;
    m_summary.format =
        FormatName(m_options.format.format == WaveFormat::Auto ? DetectFormat(file.c_str()) : m_options.format.format);
    m_summary.columns = columns;
    m_summary.column = n > 1 ? 0 : 1;
    m_summary.sha256 = Sha256(file);
    KeepStreamClock();
    StreamSource source(fd, format, m_options.format.gain, n, file);
    int status = Stream(&source);
    close(fd);
    return status;
}

void Run::ShowProgress(Clock::time_point start, int64_t passes, bool last)
{
    if (!m_progress)
        return;
    double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    double produced = std::floor(elapsed * 1e6 / m_clockUs);
    if (m_scansRequested)
        produced = std::min(produced, static_cast<double>(m_scansRequested));
    std::fprintf(
        stderr, "\rpasses %lld  elapsed %.1f s  samples %.0f ", static_cast<long long>(passes), elapsed, produced);
    if (last)
        std::fputc('\n', stderr);
    std::fflush(stderr);
}

// Plays a stream: from standard input, or from a file longer than the
// board's memory, through the board's queue (stream memory), kept filled
// from its room; the queue, not the stream, is held in memory.
int Run::Stream(StreamSource *pipe)
{
    const size_t n = m_channels.size();
    size_t fed = 0;  // samples taken from a loaded file
    const size_t fileSamples = pipe ? 0 : static_cast<size_t>(m_data.count) * n;
    auto next = [&](std::vector<float> &out, size_t most, int timeoutMs, std::string &error) {
        if (pipe)
            return pipe->Read(out, most, timeoutMs, error);
        size_t count = std::min(most - most % n, fileSamples - fed);
        out.insert(out.end(), m_samples + fed, m_samples + fed + count);
        fed += count;
        return count ? StreamSource::Got::Some : StreamSource::Got::End;
    };
    // About half a second of scans queued, within bounds either way.
    size_t target = static_cast<size_t>(5e5 / static_cast<double>(m_options.clockUs)) * n;
    target = std::clamp<size_t>(target, 65536, size_t(1) << 21);
    target -= target % n;
    if (m_together)
        return Fail(kExitUsage, Reason::Usage,
            m_options.file + ": is longer than the board's memory, and a stream plays on one board: give one --device");
    std::optional<StreamCheck> check;
    if (m_options.verify) {
        if (m_summary.backend == Backend::Comedi) {
            Say("--verify of a stream reads the simulated board's capture as it plays; on " + m_device +
                " give a file that fits the board's memory");
            return kExitUsage;
        }
        // The window: what is queued on the board, and what the capture may still hold unhanded.
        check.emplace(m_ranges, m_summary.clockActual, m_options.toleranceLsb, target + (size_t(1) << 21));
    }
    auto roomToExpect = [&] { return check ? check->Room() : SIZE_MAX; };

    if (!Call("QanInit", QanInit(m_device.c_str(), &m_id)))
        return m_libraryExit;
    m_open = m_opened = true;
    BoardEvents events;
    if (!Call("QanResetProcess", QanResetProcess(m_id)) || !Call("QanResetDevice", QanResetDevice(m_id)) ||
        !Call("QanSetAoChannels", QanSetAoChannels(m_id, static_cast<int16_t>(n))) ||
        !Call("QanSetAoMemoryType", QanSetAoMemoryType(m_id, QAN_AO_MEMORY_STREAM)) ||
        !Call("QanSetAoEvent",
            QanSetAoEvent(m_id, events.Window(), AO_EVENT_MASK | AO_EVENT_UNDERRUN | AO_EVENT_QUEUE_LOW)) ||
        !Call("QanSetAoRangeAll", QanSetAoRangeAll(m_id, static_cast<int16_t>(m_range->code))))
        return m_libraryExit;
    for (size_t c = 0; !m_options.rangeIndices.empty() && c < n; ++c)
        if (!Call("QanSetAoRange",
                QanSetAoRange(m_id, static_cast<int16_t>(m_channels[c]), static_cast<int16_t>(m_ranges[c]->code))))
            return m_libraryExit;
    if (!Call("QanSetAoSamplingClock", QanSetAoSamplingClock(m_id, m_options.clockUs)) ||
        !Call("QanSetAoQueueLevel", QanSetAoQueueLevel(m_id, static_cast<uint32_t>(target / 2))))
        return m_libraryExit;
    for (int channel : m_channels)
        if (!Call("QanEnableAo", QanEnableAo(m_id, static_cast<int16_t>(channel))))
            return m_libraryExit;
    if (check && !Call("QanSimCaptureTo", check->Attach(m_id)))
        return m_libraryExit;

    std::vector<float> piece;
    std::string error;
    bool ended = false;
    int64_t queued = 0;
    // Queues what the source gives, at most `most` samples; false on a failure.
    auto feed = [&](size_t most, int timeoutMs) {
        piece.clear();
        StreamSource::Got got = next(piece, most, timeoutMs, error);
        if (got == StreamSource::Got::Failed) {
            Say(error);
            return false;
        }
        if (got == StreamSource::Got::End) {
            ended = true;
            return Call("QanEndAoStream", QanEndAoStream(m_id));
        }
        if (piece.empty())
            return true;
        if (!Call("QanSetAoSamplingDataEx",
                QanSetAoSamplingDataEx(m_id, static_cast<int32_t>(piece.size()), piece.data())))
            return false;
        if (check)
            check->Expect(piece.data(), piece.size());
        queued += static_cast<int64_t>(piece.size());
        return true;
    };
    // The queue filled before the start.
    while (!ended && static_cast<size_t>(queued) < target && !g_signal)
        if (!feed(std::min(target - static_cast<size_t>(queued), roomToExpect()), 100))
            return pipe && !m_summary.error ? kExitIo : m_libraryExit;
    if (g_signal) {
        m_summary.result = RunResult::Interrupted;
        return kExitDone;
    }
    if (queued == 0) {
        Say(m_options.file + ": holds no samples");
        return kExitData;
    }
    m_summary.started = Iso8601Now();
    auto start = Clock::now();
    if (!Call("QanStartAo", QanStartAo(m_id)))
        return m_libraryExit;
    if (m_hooks.outputStarted)
        m_hooks.outputStarted(m_id);
    int status = kExitDone;
    EventCounts counts;
    for (;;) {
        counts = events.Wait(std::chrono::milliseconds(ended ? 20 : 0));
        if (counts.ends || counts.underruns)
            break;
        if (g_signal) {
            m_summary.result = RunResult::Interrupted;
            break;
        }
        if (m_options.mode == RunMode::Duration &&
            std::chrono::duration<double>(Clock::now() - start).count() >= m_options.durationS)
            break;
        if (ended)
            continue;
        int32_t room = 0;
        QanGetAoQueueRoom(m_id, &room);
        // The queue held at its target, not at the board's room, so that memory stays that of the target.
        int64_t output = 0, dry = -1;
        QanGetAoStreamStatus(m_id, &output, &dry);
        const size_t held = static_cast<size_t>(std::max<int64_t>(queued - output * static_cast<int64_t>(n), 0));
        size_t most =
            std::min({static_cast<size_t>(room), roomToExpect(), target - std::min(held, target), size_t(1) << 16});
        most -= most % n;
        if (most < n) {
            events.Wait(std::chrono::milliseconds(2));  // the queue is at its target: wait for it to drain a little
            continue;
        }
        if (!feed(most, 5)) {
            status = pipe && !m_summary.error ? kExitIo : m_libraryExit;
            break;
        }
    }
    Call("QanStopAo", QanStopAo(m_id));
    m_summary.ended = Iso8601Now();
    m_summary.durationS = std::chrono::duration<double>(Clock::now() - start).count();
    counts = events.Wait(std::chrono::milliseconds(0));
    int64_t scans = 0, underrun = -1;
    QanGetAoStreamStatus(m_id, &scans, &underrun);
    m_summary.stream = true;
    m_summary.scans = scans;
    m_summary.underrunScan = underrun;
    m_summary.samples = queued / static_cast<int64_t>(n);
    m_summary.endEvents = counts.ends;
    m_summary.clockErrors = counts.clockErrors;
    m_summary.conversionErrors = counts.conversionErrors;
    Call("QanSetAoEvent", QanSetAoEvent(m_id, nullptr, 0));
    m_open = false;
    if (!Call("QanExit", QanExit(m_id)))
        return m_libraryExit;
    if (check) {
        if (!check->WaitEnded(std::chrono::seconds(10)))
            Say("the board's capture did not end within 10 s; --verify compares what it was given");
        m_summary.verify = check->Finish(scans);
    }
    return status;
}

int Run::Play()
{
    if (!Call("QanInit", QanInit(m_device.c_str(), &m_id)))
        return m_libraryExit;
    m_open = m_opened = true;
    BoardEvents events;
    // The console's set-up, in its order.
    if (!Call("QanResetProcess", QanResetProcess(m_id)) || !Call("QanResetDevice", QanResetDevice(m_id)) ||
        !Call("QanSetAoChannels", QanSetAoChannels(m_id, static_cast<int16_t>(m_channels.size()))) ||
        !Call("QanSetAoMemoryType", QanSetAoMemoryType(m_id, 1)) ||
        !Call("QanSetAoEventSamplingTimes", QanSetAoEventSamplingTimes(m_id, 1)) ||
        !Call("QanSetAoEvent", QanSetAoEvent(m_id, events.Window(), AO_EVENT_MASK)) ||
        !Call("QanSetAoRangeAll", QanSetAoRangeAll(m_id, static_cast<int16_t>(m_range->code))))
        return m_libraryExit;
    // A range for each channel where they differ.
    for (size_t c = 0; !m_options.rangeIndices.empty() && c < m_channels.size(); ++c)
        if (!Call("QanSetAoRange",
                QanSetAoRange(m_id, static_cast<int16_t>(m_channels[c]), static_cast<int16_t>(m_ranges[c]->code))))
            return m_libraryExit;
    if (!Call("QanResetAoMemory", QanResetAoMemory(m_id)))
        return m_libraryExit;
    if (!Call("QanSetAoSamplingClock", QanSetAoSamplingClock(m_id, m_options.clockUs)))
        return m_libraryExit;
    m_summary.clockActual = m_clockUs;  // as the board keeps it, now that it has taken it
    if (m_summary.backend == Backend::Simulated) {
        // The run's own capture, which nobody else's QANDEX_CAPTURE meets.
        m_capture.emplace(m_options.verify ? &m_expected : nullptr, m_hooks.editCapture);
        if (!Call("QanSimCaptureTo", m_capture->Attach(m_id)))
            return m_libraryExit;
    }
    if (g_signal) {
        m_summary.result = RunResult::Interrupted;
        return kExitDone;
    }
    m_summary.started = Iso8601Now();
    if (m_summary.backend == Backend::Comedi && m_options.verify) {
        if (!m_loopback.IsOpen()) {
            return Fail(kExitUnavailable, Reason::NoLoopback,
                m_device + " opened for the output but not for reading it back: --verify cannot check it");
        }
        m_loopback.Start(m_channels);
    }
    // Whole passes, then the part of one that a count of scans asks for.
    const int64_t pass = m_data.count;
    int status = kExitDone;
    m_runStart = Clock::now();
    if (m_scansRequested == 0) {
        status = PlayLeg(events, 0, m_data.count);
    } else {
        int64_t whole = m_scansRequested / pass, rest = m_scansRequested % pass;
        if (whole)
            status = PlayLeg(events, static_cast<int32_t>(whole), m_data.count);
        if (status == kExitDone && rest && !m_stoppedEarly)
            status = PlayLeg(events, 1, static_cast<int32_t>(rest));
    }
    m_summary.ended = Iso8601Now();
    m_summary.durationS = std::chrono::duration<double>(Clock::now() - m_runStart).count();
    EventCounts counts = events.Wait(std::chrono::milliseconds(0));
    m_summary.endEvents = counts.ends;
    m_summary.repeatEvents = counts.repeats;
    m_summary.clockErrors = counts.clockErrors;
    m_summary.conversionErrors = counts.conversionErrors;
    if (m_summary.backend == Backend::Comedi && m_options.verify) {
        // The input shows the last sample a while after the board has taken
        // it, and it holds there until the release: read on until it has.
        std::this_thread::sleep_for(std::chrono::microseconds(static_cast<int64_t>(m_clockUs)) + kLoopbackLatency);
        m_loopback.Stop();
    }
    ShowProgress(m_runStart, m_summary.passesDone, true);
    if (status != kExitDone)
        return status;
    // Released before the summary, so that whoever reads it finds the board free.
    Call("QanSetAoEvent", QanSetAoEvent(m_id, nullptr, 0));
    m_open = false;
    if (!Call("QanExit", QanExit(m_id)))
        return m_libraryExit;
    return kExitDone;
}

// Starts the board's output: at once, or armed and then with the other boards of the run.
int Run::StartOutput()
{
    if (!m_together)
        return Call("QanStartAo", QanStartAo(m_id)) ? kExitDone : m_libraryExit;
    if (!Call("QanArmAo", QanArmAo(m_id)))
        return m_libraryExit;
    std::optional<int32_t> started = m_together->Start(m_index, m_id);
    if (!started && g_signal) {
        m_summary.result = RunResult::Interrupted;
        m_stoppedEarly = true;
        return kExitDone;
    }
    if (!started)
        return Fail(kExitUnavailable, Reason::NotStarted,
            m_device + ": was not started, since another board of the run could not be opened, set up or armed");
    if (!Call("QanTriggerAoBoards", *started))
        return m_libraryExit;
    int64_t ns = 0;
    if (m_summary.startNs < 0 && m_summary.backend == Backend::Simulated &&
        QanSimStartInstant(m_id, &ns) == QAN_SUCCESS)
        m_summary.startNs = ns;
    return kExitDone;
}

// One output: `repeat` passes (0 until stopped) of the file's first `scans` scans.
int Run::PlayLeg(BoardEvents &events, int32_t repeat, int32_t scans)
{
    const int32_t n = static_cast<int32_t>(m_channels.size());
    if (!Call("QanSetAoRepeatTimes", QanSetAoRepeatTimes(m_id, repeat)) ||
        !Call("QanSetAoSamplingDataEx", QanSetAoSamplingDataEx(m_id, scans * n, m_samples)))
        return m_libraryExit;
    for (int channel : m_channels)
        if (!Call("QanEnableAo", QanEnableAo(m_id, static_cast<int16_t>(channel))))
            return m_libraryExit;
    int64_t endsBefore = events.Wait(std::chrono::milliseconds(0)).ends;
    auto start = Clock::now();
    if (int status = StartOutput())
        return status;
    if (m_stoppedEarly)
        return kExitDone;
    if (m_outputs++ == 0) {
        m_firstLegScans = repeat ? int64_t(repeat) * scans : -1;
        if (m_hooks.outputStarted)
            m_hooks.outputStarted(m_id);
    }
    const bool wholePasses = scans == m_data.count;
    auto lastProgress = start;
    int32_t passes = 0;
    for (;;) {
        EventCounts counts = events.Wait(std::chrono::milliseconds(20));
        QanGetAoRepeatCount(m_id, &passes);
        if (counts.ends > endsBefore)
            break;
        if (g_signal) {
            m_summary.result = RunResult::Interrupted;
            m_stoppedEarly = true;
            break;
        }
        // A real board's output stops at a clock or driver error.
        if (m_summary.backend == Backend::Comedi && (counts.clockErrors || counts.conversionErrors)) {
            m_stoppedEarly = true;
            break;
        }
        if (Clock::now() - lastProgress >= std::chrono::milliseconds(250)) {
            lastProgress = Clock::now();
            ShowProgress(m_runStart, m_summary.passesDone + (wholePasses ? passes : 0), false);
        }
    }
    Call("QanStopAo", QanStopAo(m_id));
    QanGetAoRepeatCount(m_id, &passes);
    if (wholePasses)
        m_summary.passesDone += passes;
    if (m_firstLegScans < 0)  // until stopped: the scans due by the stop
        m_firstLegScans = static_cast<int64_t>(std::floor(
            (std::chrono::duration<double, std::micro>(Clock::now() - start) - kLoopbackLatency).count() / m_clockUs));
    return kExitDone;
}

void Run::Verify()
{
    if (m_summary.backend == Backend::Comedi) {
        // What ran: the first output's scans, or those due until a stop.
        int64_t total = m_stoppedEarly
            ? static_cast<int64_t>(std::floor(
                  (m_summary.durationS * 1e6 - std::chrono::duration<double, std::micro>(kLoopbackLatency).count()) /
                  m_clockUs))
            : m_firstLegScans;
        total = std::max<int64_t>(total, 0);
        m_summary.verify = m_loopback.Compare(m_expected.codes, total, m_clockUs, m_options.toleranceLsb);
        if (m_outputs > 1) {
            // The part pass after the whole ones starts anew, apart from the loopback's timing.
            int64_t rest = m_scansRequested % m_data.count * static_cast<int64_t>(m_channels.size());
            m_summary.verify->notSeen += rest;
            m_summary.verify->notSeenWhy.push_back({"loopback_second_output", rest,
                std::to_string(rest) + " samples of the part pass after the whole ones were not read back"});
        }
        return;
    }
    m_summary.verify = m_capture->Report(m_outputs);
}

int Run::Finish(int exitStatus)
{
    if (m_open) {
        QanStopAo(m_id);
        QanSetAoEvent(m_id, nullptr, 0);
        QanExit(m_id);
        m_open = false;
    }
    if (!m_opened)
        m_summary.clockActual = 0;  // no board kept any clock
    if (m_summary.ended.empty())
        m_summary.ended = Iso8601Now();
    if (m_summary.started.empty())
        m_summary.started = m_summary.ended;
    if (exitStatus != kExitDone) {
        m_summary.result = RunResult::Error;
        if (!m_summary.error)
            m_summary.error = RunError{exitStatus, ReasonCode(Reason::LibraryError), "the run failed", {}, 0, {}};
    } else if (m_summary.result == RunResult::Interrupted) {
        exitStatus = 128 + g_signal;
        Fail(exitStatus, Reason::Interrupted,
            std::string("stopped by ") + SignalName(g_signal) + " after " +
                Counted(m_summary.passesDone, "pass", "passes"));
    } else if (m_summary.underrunScan >= 0) {
        m_summary.result = RunResult::Underrun;
        exitStatus = Fail(kExitOutputFault, Reason::Underrun,
            "the stream ran dry at scan " + std::to_string(m_summary.underrunScan) + ": its samples came too late");
    } else if (m_summary.clockErrors || m_summary.conversionErrors) {
        m_summary.result = RunResult::BoardError;
        exitStatus = Fail(kExitOutputFault, m_summary.clockErrors ? Reason::ClockError : Reason::ConversionError,
            "the board reported " + Counted(m_summary.clockErrors, "clock error", "clock errors") + " and " +
                Counted(m_summary.conversionErrors, "conversion error", "conversion errors"));
    } else if (m_summary.verify && !m_summary.verify->Passed()) {
        m_summary.result = RunResult::VerifyFailed;
        const VerifyReport &v = *m_summary.verify;
        if (v.haveFirst)
            exitStatus = Fail(kExitOutputFault, Reason::Mismatch,
                "--verify found " + Counted(v.mismatches, "sample", "samples") + " wrong, the first at index " +
                    std::to_string(v.firstIndex) + " (wanted code " + std::to_string(v.firstWanted) + ", seen " +
                    (v.firstSeen < 0 ? std::string("none") : std::to_string(v.firstSeen)) + ")");
        else if (!v.notSeenWhy.empty())
            exitStatus = Fail(kExitOutputFault, NotSeenReason(v.notSeenWhy.front().reason),
                "--verify did not see every sample: " + v.notSeenWhy.front().message);
        else if (v.timingMismatches > 0)
            exitStatus = Fail(kExitOutputFault, Reason::Timing,
                "--verify found " + Counted(v.timingMismatches, "sample", "samples") + " off the clock's grid");
        else
            exitStatus = Fail(kExitOutputFault, Reason::NothingCompared, "--verify had no sample to compare");
    } else {
        m_summary.result = RunResult::Completed;
    }
    return exitStatus;
}

int Run::Execute()
{
    SignalCatcher catcher;
    m_progress = isatty(STDERR_FILENO) && !m_together;  // one board's line of progress
    m_range = FindRange(kOutputRanges[m_options.rangeIndex].code);
    m_summary.version = TANDREL_RUN_VERSION;
    m_summary.device = m_device;
    m_summary.backend = ComediMinor(m_device.c_str()) >= 0 ? Backend::Comedi : Backend::Simulated;
    m_channels = OutputChannels(m_options);
    m_summary.channels = m_channels;
    for (int index : ChannelRangeIndices(m_options)) {
        m_ranges.push_back(FindRange(kOutputRanges[index].code));
        m_summary.ranges.push_back({kOutputRanges[index].code, kOutputRanges[index].label});
    }
    m_summary.rangeCode = m_range->code;
    m_summary.rangeLabel = kOutputRanges[m_options.rangeIndex].label;
    m_summary.rangeLow = m_range->low;
    m_summary.rangeHigh = m_range->high;
    m_summary.unit = UnitOf(*m_range);
    m_summary.clockRequested = m_options.clockUs;
    m_summary.path = m_options.file;
    m_summary.result = RunResult::Completed;
    RunSettings &settings = m_summary.settings;
    static const char *const kModes[] = {"once", "repeat", "samples", "duration", "forever"};
    settings.mode = kModes[static_cast<int>(m_options.mode)];
    settings.repeat = m_options.mode == RunMode::Once || m_options.mode == RunMode::Repeat ? m_options.repeat : 0;
    settings.samples = m_options.scans;
    settings.durationS = m_options.durationS;
    settings.format = FormatName(m_options.format.format);
    settings.column = m_options.column;
    settings.gain = m_options.format.gain;
    settings.strict = m_options.strict;
    settings.verify = m_options.verify;
    settings.toleranceLsb = m_options.toleranceLsb;

    if (m_options.file == "-") {
        // Standard input, streamed as it comes.
        m_summary.format = FormatName(m_options.format.format);
        KeepStreamClock();
        StreamSource pipe(
            STDIN_FILENO, m_options.format.format, m_options.format.gain, m_channels.size(), "standard input");
        return Finish(Stream(&pipe));
    }
    bool streamed = false;
    if (int status = StreamFromDisk(streamed); streamed)
        return Finish(status);
    if (int status = Load())
        return Finish(status);
    if (m_summary.backend == Backend::Comedi) {
        std::string error;
        // The loopback's own handle; a board that cannot be opened is left for the library to report.
        if (m_loopback.Open(ComediPath(m_device), error))
            m_clockUs = m_loopback.KeptPeriodUs(m_channels[0], m_options.clockUs);
    } else {
        m_clockUs = static_cast<double>(m_options.clockUs);  // the engine's clock is the float it takes
    }
    if (m_clockUs <= 0)
        m_clockUs = m_options.clockUs;
    // A file longer than the board's memory is streamed through its queue.
    if (static_cast<uint64_t>(m_data.count) * m_channels.size() > QAN_AO_MEMORY_SAMPLES) {
        m_summary.clockActual = m_clockUs;
        return Finish(Stream(nullptr));
    }
    switch (m_options.mode) {
    case RunMode::Once:
    case RunMode::Repeat: m_scansRequested = int64_t(m_options.repeat) * m_data.count; break;
    case RunMode::Samples: m_scansRequested = m_options.scans; break;
    case RunMode::Duration:
        // Exactly the scans that fit the time at the clock the board keeps.
        m_scansRequested = std::llround(m_options.durationS * 1e6 / m_clockUs);
        if (m_scansRequested < 1) {
            return Finish(Fail(kExitUsage, Reason::Usage,
                "--duration " + std::to_string(m_options.durationS) + " is shorter than one clock period"));
        }
        break;
    case RunMode::Forever: m_scansRequested = 0; break;
    }
    if (m_scansRequested / m_data.count > INT32_MAX) {
        return Finish(Fail(kExitUsage, Reason::Usage,
            "the run asks for more than " + std::to_string(INT32_MAX) + " passes of the file"));
    }
    m_summary.passesRequested = m_scansRequested / m_data.count;
    m_summary.scansRequested = m_scansRequested;
    if (m_options.verify) {
        if (int status = PrepareVerify())
            return Finish(status);
        // The codes wanted, a list for each channel.
        m_expected.codes.resize(m_channels.size());
        for (size_t c = 0; c < m_channels.size(); ++c) {
            int64_t steps = m_summary.backend == Backend::Comedi ? m_loopback.OutputSteps(m_channels[c]) : 65536;
            m_expected.codes[c].reserve(static_cast<size_t>(m_data.count));
            for (int32_t i = 0; i < m_data.count; ++i)
                m_expected.codes[c].push_back(
                    WantedCodeOf(m_ranges[c]->low, m_ranges[c]->high, steps, m_ranges[c]->zero, m_columns[c][i]));
        }
        m_expected.periodUs = m_clockUs;
        m_expected.toleranceLsb = m_options.toleranceLsb;
    }
    int status = Play();
    if (m_capture && m_outputs) {
        // The library's own count of what the board produced, once its capture has ended.
        if (!m_capture->WaitEnded(m_outputs, std::chrono::seconds(10)))
            Say(Named("the board's capture did not end within 10 s"));
        m_summary.scans = static_cast<int64_t>(m_capture->Produced() / m_channels.size());
    } else if (m_outputs) {
        m_summary.scans = m_stoppedEarly || !m_scansRequested
            ? static_cast<int64_t>(std::floor(m_summary.durationS * 1e6 / m_clockUs))
            : m_scansRequested;
    }
    if (status)
        return Finish(status);
    if (m_options.verify && m_outputs)
        Verify();
    return Finish(kExitDone);
}

void Print(const RunOptions &options, const RunSummary &summary, const std::vector<RunSummary> &boards)
{
    std::string text = options.json ? SummaryJson(summary, boards) : SummaryText(summary, boards);
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

// The run of several boards: each board's run on a thread of its own, every
// output started together. The run completes only where every board's does;
// its result, error and exit status are those of the first board that did
// not, where one failed before the others were started that one.
int RunTogether(const RunOptions &options, const RunHooks &hooks)
{
    SignalCatcher catcher;  // before the boards' threads, which each catch them again within it
    const size_t n = options.devices.size();
    StartTogether together(n);
    std::vector<std::unique_ptr<Run>> runs;
    for (size_t i = 0; i < n; ++i)
        runs.push_back(std::make_unique<Run>(options, hooks, options.devices[i], &together, i));
    std::vector<int> statuses(n);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < n; ++i)
        threads.emplace_back([&, i] {
            statuses[i] = runs[i]->Execute();
            together.Leave();
        });
    for (std::thread &thread : threads)
        thread.join();
    std::vector<RunSummary> boards;
    size_t cause = n;
    for (size_t i = 0; i < n; ++i) {
        boards.push_back(runs[i]->Summary());
        const std::optional<RunError> &error = boards.back().error;
        bool failed = boards.back().result != RunResult::Completed;
        if (failed &&
            (cause == n ||
                (error && error->reason != ReasonCode(Reason::NotStarted) && boards[cause].error &&
                    boards[cause].error->reason == ReasonCode(Reason::NotStarted))))
            cause = i;
    }
    RunSummary summary = boards[0];
    int status = kExitDone;
    if (cause < n) {
        summary.result = boards[cause].result;
        summary.error = boards[cause].error;
        status = statuses[cause];
    }
    Print(options, summary, boards);
    return status;
}

}  // namespace

void CatchStopSignals()
{
    static SignalCatcher catcher;
}

int RunTandrel(const std::vector<std::string> &args, const RunHooks &hooks)
{
    RunOptions options;
    std::string error;
    if (!ParseRunOptions(args, options, error)) {
        std::fputs(UsageErrorLine("tandrel-run", error).c_str(), stderr);
        // A script that asked for JSON reads JSON, whatever went wrong.
        if (std::find(args.begin(), args.end(), "--json") != args.end()) {
            std::string text =
                UsageErrorJson(TANDREL_RUN_VERSION, RunError{kExitUsage, ReasonCode(Reason::Usage), error, {}, 0, {}});
            std::fwrite(text.data(), 1, text.size(), stdout);
            std::fflush(stdout);
        }
        return kExitUsage;
    }
    if (options.help) {
        std::fputs(RunHelp().c_str(), stdout);
        return kExitDone;
    }
    if (options.listRanges) {
        std::fputs(OutputRangeList().c_str(), stdout);
        return kExitDone;
    }
    if (options.version) {
        std::printf("tandrel-run %s\n", TANDREL_RUN_VERSION);
        return kExitDone;
    }
    int status = kExitDone;
    if (options.devices.size() > 1) {
        status = RunTogether(options, hooks);
    } else {
        Run run(options, hooks, options.device, nullptr, 0);
        status = run.Execute();
        Print(options, run.Summary(), {});
    }
    g_signal = 0;  // taken: the next run in this process starts afresh
    return status;
}
