// SPDX-License-Identifier: LGPL-2.1-or-later
// Output on a comedi board: one command on the board's clock, started by an
// internal trigger once the driver's buffer is filled, and a feeder thread
// that keeps the buffer filled from the waveform, counts the passes the
// board has taken and raises the notifications.
//
// While output runs only the feeder touches the device; a stop asks it to
// end, waits for it, and then cancels the command. The feeder never takes the
// board's lock, so the front may wait for it while holding that lock.
#include <comedilib.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstring>
#include <new>
#include <system_error>

#include "comedi_board.h"
#include "error_text.h"

namespace {

constexpr auto kRound = std::chrono::milliseconds(1);  // how often the feeder looks at the board
constexpr size_t kBlockSamples = 32768;                // the least the feeder hands the driver in one write
constexpr int kComediBufferOverflow = 0x1005;          // comedilib's own error for a command that ran dry

int64_t NowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

bool RanDry(int error)
{
    return error == EPIPE || error == kComediBufferOverflow;
}

}  // namespace

int32_t ComediBoard::Start(const Output &output, std::unique_lock<std::mutex> &, Notices &out)
{
    if (m_feeder.joinable())
        m_feeder.join();  // the thread of an output that has ended; it never takes the board's lock
    const Settings &settings = output.settings;
    const std::vector<float> &samples = settings.memory;
    m_stream = settings.memoryType == QAN_AO_MEMORY_STREAM;
    uint64_t n = samples.size();
    uint64_t passScans = n / static_cast<uint64_t>(settings.channels);
    // A stream runs until it is stopped, ends or runs dry.
    uint64_t scans = settings.repeatTimes && !m_stream ? static_cast<uint64_t>(settings.repeatTimes) * passScans : 0;
    if (scans > UINT_MAX)
        return SetErrorText(QAN_ERR_BOARD_LENGTH,
            "出力するサンプルが多すぎます。このボードが1回の出力で数えられるのは" + std::to_string(UINT_MAX) +
                "サンプルまでです");

    // The waveform as the board's codes, each channel in its own range,
    // repeated to a block big enough for one write.
    size_t scanChannels = static_cast<size_t>(settings.channels);
    for (size_t c = 0; c < scanChannels; ++c)
        if (!HasRange(scanChannels == 1 ? m_channel : static_cast<int>(c)))
            return DriverError("comedi_get_range");
    size_t copies = std::max<size_t>(1, (kBlockSamples + n - 1) / n);
    bool fault = false;
    if (m_stream && !BeginStream(output, fault))
        return QAN_ERR_NO_MEMORY;
    if (m_stream)
        copies = 0;  // the queue holds the samples, as codes
    try {
        m_block.resize(copies * n * m_sampleBytes);
    } catch (const std::bad_alloc &) {
        return QAN_ERR_NO_MEMORY;
    }
    for (size_t i = 0; copies && i < n; ++i) {
        fault |= std::isnan(samples[i]);
        int channel = scanChannels == 1 ? m_channel : static_cast<int>(i % scanChannels);
        uint32_t code = std::isnan(samples[i]) ? ZeroCode(channel) : Code(channel, samples[i]);
        if (m_sampleBytes == sizeof(lsampl_t)) {
            lsampl_t c = code;
            std::memcpy(&m_block[i * m_sampleBytes], &c, sizeof c);
        } else {
            sampl_t c = static_cast<sampl_t>(code);
            std::memcpy(&m_block[i * m_sampleBytes], &c, sizeof c);
        }
    }
    m_passBytes = n * m_sampleBytes;
    for (size_t k = 1; k < copies; ++k)
        std::memcpy(&m_block[k * m_passBytes], &m_block[0], m_passBytes);

    comedi_cancel(m_dev, m_subdevice);  // an ended command keeps the subdevice busy until cancelled
    comedi_cmd cmd;
    std::vector<unsigned> chanlist;
    int result = TestCommand(
        cmd, chanlist, settings.channels, m_periodNs, scans ? TRIG_COUNT : TRIG_NONE, static_cast<unsigned>(scans));
    if (result < 0)
        return DriverError("comedi_command_test");
    if (cmd.stop_arg != scans)
        return SetErrorText(QAN_ERR_BOARD_LENGTH,
            "出力するサンプルが多すぎます。このボードが1回の出力で数えられるのは" + std::to_string(cmd.stop_arg) +
                "サンプルまでです");
    if (result != 0 || cmd.scan_begin_arg != m_periodNs)
        return SetErrorText(QAN_ERR_BOARD_CLOCK,
            "このボードはこのチャネルとレンジでは周期" + std::to_string(m_periodNs / 1000.0) +
                "マイクロ秒を保てません");
    if (comedi_get_write_subdevice(m_dev) != static_cast<int>(m_subdevice) &&
        comedi_set_write_subdevice(m_dev, m_subdevice) < 0)
        return DriverError("comedi_set_write_subdevice");
    if (comedi_command(m_dev, &cmd) < 0)
        return DriverError("comedi_command");

    int bufferBytes = comedi_get_buffer_size(m_dev, m_subdevice);
    m_bufferBytes = bufferBytes > 0 ? static_cast<uint64_t>(bufferBytes) : 0;
    m_totalBytes = scans * static_cast<uint64_t>(settings.channels) * m_sampleBytes;
    m_writtenBytes = 0;
    int error = 0;
    if (!WriteSome(error)) {
        int32_t status = SetErrorText(QAN_ERR_BOARD_DRIVER, m_path + ": write: " + std::strerror(error));
        comedi_cancel(m_dev, m_subdevice);
        return status;
    }
    m_events = output.events;
    m_repeatCount = 0;
    m_stallUntilNs = 0;
    m_stopRequested = false;
    m_fault = fault;
    m_triggered = false;
    // The feeder waits for the trigger, so that a trigger of several boards
    // is only their drivers' calls, one after the other.
    try {
        m_feeder = std::thread(&ComediBoard::Feed, this);
    } catch (const std::system_error &) {
        comedi_cancel(m_dev, m_subdevice);
        return QAN_ERR_NO_MEMORY;
    }
    m_running = true;
    // Armed: the command is set up and its buffer primed; the trigger starts it.
    m_armed = output.armOnly;
    if (m_armed)
        return QAN_SUCCESS;
    return Trigger(0, out);
}

int32_t ComediBoard::Trigger(int64_t, Notices &out)
{
    m_armed = false;
    if (comedi_internal_trigger(m_dev, m_subdevice, 0) < 0) {
        int32_t status = DriverError("comedi_internal_trigger");
        StopFeeder();
        return status;
    }
    m_triggered = true;  // the feeder looks at the board from its next round on
    m_events.Notify(AO_EVENT_OUTPUT_START, AOM_OUTPUT_START, out);
    if (m_fault)
        m_events.Notify(AO_EVENT_DA_ERROR, AOM_DA_ERROR, out);
    return QAN_SUCCESS;
}

void ComediBoard::StopFeeder()
{
    {
        std::lock_guard<std::mutex> hold(m_lock);
        m_stopRequested = true;
    }
    m_wake.notify_all();
    if (m_feeder.joinable())
        m_feeder.join();
    m_armed = false;
    if (m_running) {
        comedi_cancel(m_dev, m_subdevice);
        m_running = false;
    }
}

void ComediBoard::Stall(uint32_t milliseconds)
{
    m_stallUntilNs = NowNs() + static_cast<int64_t>(milliseconds) * 1000000;
}

bool ComediBoard::WriteSome(int &error)
{
    if (m_stream)
        return WriteStream(error);
    int fd = comedi_fileno(m_dev);
    for (;;) {
        uint64_t left = m_totalBytes ? m_totalBytes - m_writtenBytes : UINT64_MAX;
        if (left == 0)
            return true;
        uint64_t offset = m_writtenBytes % m_passBytes;
        size_t length = static_cast<size_t>(std::min<uint64_t>(m_block.size() - offset, left));
        ssize_t written = write(fd, m_block.data() + offset, length);
        if (written < 0) {
            if (errno == EAGAIN || errno == EINTR)
                return true;  // the buffer is full
            error = errno;
            return false;
        }
        m_writtenBytes += static_cast<uint64_t>(written);
        if (static_cast<size_t>(written) < length)
            return true;
    }
}

void ComediBoard::Feed()
{
    for (;;) {
        {
            std::unique_lock<std::mutex> hold(m_lock);
            if (m_wake.wait_for(hold, kRound, [this] { return m_stopRequested; }))
                return;
        }
        if (!m_triggered || NowNs() < m_stallUntilNs)
            continue;
        Notices notices;
        bool more = Step(notices);
        PostNotices(notices);
        if (!more)
            return;
    }
}

bool ComediBoard::Step(Notices &out)
{
    if (m_stream)
        return StepStream(out);
    // Whether a finite output has ended, asked before what the driver still
    // holds, so that the two agree.
    bool ended = false;
    if (m_totalBytes && m_writtenBytes == m_totalBytes) {
        int flags = comedi_get_subdevice_flags(m_dev, m_subdevice);
        if (flags < 0) {
            Finish(AO_EVENT_DA_ERROR, AOM_DA_ERROR, out);
            return false;
        }
        ended = !(flags & SDF_RUNNING);
    }
    // What the driver still holds tells what the board has taken; it is
    // also where an output that ran dry first shows.
    int contents = comedi_get_buffer_contents(m_dev, m_subdevice);
    if (contents < 0 && ended && comedi_errno() == EINVAL)
        contents = 0;  // the ended command let go of the subdevice as it was asked: nothing is left
    if (contents < 0) {
        bool dry = RanDry(comedi_errno());
        Finish(dry ? AO_EVENT_CLOCK_ERROR : AO_EVENT_DA_ERROR, dry ? AOM_CLOCK_ERROR : AOM_DA_ERROR, out);
        return false;
    }
    uint64_t taken = (m_writtenBytes - static_cast<uint64_t>(contents)) / m_sampleBytes;
    uint64_t passes = std::min<uint64_t>(taken / (m_passBytes / m_sampleBytes), INT32_MAX);
    if (passes > static_cast<uint64_t>(m_repeatCount)) {
        m_repeatCount = static_cast<int32_t>(passes);
        m_events.Notify(AO_EVENT_REPEAT_END, AOM_REPEAT_COUNT, out);
    }

    if (ended) {
        if (contents != 0)
            Finish(AO_EVENT_DA_ERROR, AOM_DA_ERROR, out);  // the board stopped short of the end
        else
            Finish(AO_EVENT_OUTPUT_END, AOM_OUTPUT_END, out);
        return false;
    }
    if (m_totalBytes && m_writtenBytes == m_totalBytes)
        return true;
    if (static_cast<uint64_t>(contents) > m_bufferBytes / 4 * 3)
        return true;  // still well filled: the next write can wait, and be a bigger one
    int error = 0;
    if (!WriteSome(error)) {
        bool dry = RanDry(error);
        Finish(dry ? AO_EVENT_CLOCK_ERROR : AO_EVENT_DA_ERROR, dry ? AOM_CLOCK_ERROR : AOM_DA_ERROR, out);
        return false;
    }
    return true;
}

void ComediBoard::Finish(uint32_t eventBit, UINT message, Notices &out, LPARAM lParam)
{
    comedi_cancel(m_dev, m_subdevice);  // frees the subdevice; the output holds its last value
    m_running = false;
    m_events.Notify(eventBit, message, out, lParam);
}
