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

namespace {

constexpr auto kRound = std::chrono::milliseconds(1);  // how often the feeder looks at the board
constexpr size_t kBlockSamples = 32768;  // the least the feeder hands the driver in one write
constexpr int kComediBufferOverflow = 0x1005;  // comedilib's own error for a command that ran dry

int64_t NowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

bool RanDry(int error)
{
    return error == EPIPE || error == kComediBufferOverflow;
}

}  // namespace

int32_t ComediBoard::Start(const Output &output, std::unique_lock<std::mutex> &, Notices &out)
{
    if (feeder_.joinable())
        feeder_.join();  // the thread of an output that has ended; it never takes the board's lock
    const std::vector<float> &samples = output.samples;
    uint64_t n = samples.size();
    uint64_t passScans = n / static_cast<uint64_t>(output.channels);
    uint64_t scans = output.repeatTimes ? static_cast<uint64_t>(output.repeatTimes) * passScans : 0;
    if (scans > UINT_MAX)
        return SetErrorText(QAN_ERR_BOARD_LENGTH,
                            "出力するサンプルが多すぎます。このボードが1回の出力で数えられるのは" +
                                std::to_string(UINT_MAX) + "サンプルまでです");

    // The waveform as the board's codes, repeated to a block big enough for one write.
    const comedi_range *r = comedi_get_range(dev_, subdevice_, 0, rangeIndex_);
    if (!r)
        return DriverError("comedi_get_range");
    uint32_t zero = Code((r->min <= 0 && r->max >= 0) ? 0.0 : r->min);
    size_t copies = std::max<size_t>(1, (kBlockSamples + n - 1) / n);
    bool fault = false;
    try {
        block_.resize(copies * n * sampleBytes_);
    } catch (const std::bad_alloc &) {
        return QAN_ERR_NO_MEMORY;
    }
    for (size_t i = 0; i < n; ++i) {
        fault |= std::isnan(samples[i]);
        uint32_t code = std::isnan(samples[i]) ? zero : Code(samples[i]);
        if (sampleBytes_ == sizeof(lsampl_t)) {
            lsampl_t c = code;
            std::memcpy(&block_[i * sampleBytes_], &c, sizeof c);
        } else {
            sampl_t c = static_cast<sampl_t>(code);
            std::memcpy(&block_[i * sampleBytes_], &c, sizeof c);
        }
    }
    passBytes_ = n * sampleBytes_;
    for (size_t k = 1; k < copies; ++k)
        std::memcpy(&block_[k * passBytes_], &block_[0], passBytes_);

    comedi_cancel(dev_, subdevice_);  // an ended command keeps the subdevice busy until cancelled
    comedi_cmd cmd;
    std::vector<unsigned> chanlist;
    int result = TestCommand(cmd, chanlist, output.channels, periodNs_, scans ? TRIG_COUNT : TRIG_NONE,
                             static_cast<unsigned>(scans));
    if (result < 0)
        return DriverError("comedi_command_test");
    if (cmd.stop_arg != scans)
        return SetErrorText(QAN_ERR_BOARD_LENGTH,
                            "出力するサンプルが多すぎます。このボードが1回の出力で数えられるのは" +
                                std::to_string(cmd.stop_arg) + "サンプルまでです");
    if (result != 0 || cmd.scan_begin_arg != periodNs_)
        return SetErrorText(QAN_ERR_BOARD_CLOCK,
                            "このボードはこのチャネルとレンジでは周期" + std::to_string(periodNs_ / 1000.0) +
                                "マイクロ秒を保てません");
    if (comedi_get_write_subdevice(dev_) != static_cast<int>(subdevice_) &&
        comedi_set_write_subdevice(dev_, subdevice_) < 0)
        return DriverError("comedi_set_write_subdevice");
    if (comedi_command(dev_, &cmd) < 0)
        return DriverError("comedi_command");

    int bufferBytes = comedi_get_buffer_size(dev_, subdevice_);
    bufferBytes_ = bufferBytes > 0 ? static_cast<uint64_t>(bufferBytes) : 0;
    totalBytes_ = scans * static_cast<uint64_t>(output.channels) * sampleBytes_;
    writtenBytes_ = 0;
    int error = 0;
    if (!WriteSome(error)) {
        int32_t status = SetErrorText(QAN_ERR_BOARD_DRIVER, path_ + ": write: " + std::strerror(error));
        comedi_cancel(dev_, subdevice_);
        return status;
    }
    if (comedi_internal_trigger(dev_, subdevice_, 0) < 0) {
        int32_t status = DriverError("comedi_internal_trigger");
        comedi_cancel(dev_, subdevice_);
        return status;
    }

    window_ = output.window;
    eventMask_ = output.eventMask;
    id_ = output.id;
    repeatCount_ = 0;
    stallUntilNs_ = 0;
    stopRequested_ = false;
    running_ = true;
    try {
        feeder_ = std::thread(&ComediBoard::Feed, this);
    } catch (const std::system_error &) {
        comedi_cancel(dev_, subdevice_);
        running_ = false;
        return QAN_ERR_NO_MEMORY;
    }
    if (eventMask_ & AO_EVENT_OUTPUT_START)
        out.push_back({window_, AOM_OUTPUT_START, id_});
    if (fault && (eventMask_ & AO_EVENT_DA_ERROR))
        out.push_back({window_, AOM_DA_ERROR, id_});
    return QAN_SUCCESS;
}

void ComediBoard::StopFeeder()
{
    {
        std::lock_guard<std::mutex> hold(lock_);
        stopRequested_ = true;
    }
    wake_.notify_all();
    if (feeder_.joinable())
        feeder_.join();
    if (running_) {
        comedi_cancel(dev_, subdevice_);
        running_ = false;
    }
}

void ComediBoard::Stall(uint32_t milliseconds)
{
    stallUntilNs_ = NowNs() + static_cast<int64_t>(milliseconds) * 1000000;
}

bool ComediBoard::WriteSome(int &error)
{
    int fd = comedi_fileno(dev_);
    for (;;) {
        uint64_t left = totalBytes_ ? totalBytes_ - writtenBytes_ : UINT64_MAX;
        if (left == 0)
            return true;
        uint64_t offset = writtenBytes_ % passBytes_;
        size_t length = static_cast<size_t>(std::min<uint64_t>(block_.size() - offset, left));
        ssize_t written = write(fd, block_.data() + offset, length);
        if (written < 0) {
            if (errno == EAGAIN || errno == EINTR)
                return true;  // the buffer is full
            error = errno;
            return false;
        }
        writtenBytes_ += static_cast<uint64_t>(written);
        if (static_cast<size_t>(written) < length)
            return true;
    }
}

void ComediBoard::Feed()
{
    for (;;) {
        {
            std::unique_lock<std::mutex> hold(lock_);
            if (wake_.wait_for(hold, kRound, [this] { return stopRequested_; }))
                return;
        }
        if (NowNs() < stallUntilNs_)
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
    // Whether a finite output has ended, asked before what the driver still
    // holds, so that the two agree.
    bool ended = false;
    if (totalBytes_ && writtenBytes_ == totalBytes_) {
        int flags = comedi_get_subdevice_flags(dev_, subdevice_);
        if (flags < 0) {
            Finish(AO_EVENT_DA_ERROR, AOM_DA_ERROR, out);
            return false;
        }
        ended = !(flags & SDF_RUNNING);
    }
    // What the driver still holds tells what the board has taken; it is
    // also where an output that ran dry first shows.
    int contents = comedi_get_buffer_contents(dev_, subdevice_);
    if (contents < 0 && ended && comedi_errno() == EINVAL)
        contents = 0;  // the ended command let go of the subdevice as it was asked: nothing is left
    if (contents < 0) {
        bool dry = RanDry(comedi_errno());
        Finish(dry ? AO_EVENT_CLOCK_ERROR : AO_EVENT_DA_ERROR, dry ? AOM_CLOCK_ERROR : AOM_DA_ERROR, out);
        return false;
    }
    uint64_t taken = (writtenBytes_ - static_cast<uint64_t>(contents)) / sampleBytes_;
    uint64_t passes = std::min<uint64_t>(taken / (passBytes_ / sampleBytes_), INT32_MAX);
    if (passes > static_cast<uint64_t>(repeatCount_)) {
        repeatCount_ = static_cast<int32_t>(passes);
        if (eventMask_ & AO_EVENT_REPEAT_END)
            out.push_back({window_, AOM_REPEAT_COUNT, id_});
    }

    if (ended) {
        if (contents != 0)
            Finish(AO_EVENT_DA_ERROR, AOM_DA_ERROR, out);  // the board stopped short of the end
        else
            Finish(AO_EVENT_OUTPUT_END, AOM_OUTPUT_END, out);
        return false;
    }
    if (totalBytes_ && writtenBytes_ == totalBytes_)
        return true;
    if (static_cast<uint64_t>(contents) > bufferBytes_ / 4 * 3)
        return true;  // still well filled: the next write can wait, and be a bigger one
    int error = 0;
    if (!WriteSome(error)) {
        bool dry = RanDry(error);
        Finish(dry ? AO_EVENT_CLOCK_ERROR : AO_EVENT_DA_ERROR, dry ? AOM_CLOCK_ERROR : AOM_DA_ERROR, out);
        return false;
    }
    return true;
}

void ComediBoard::Finish(uint32_t eventBit, UINT message, Notices &out)
{
    comedi_cancel(dev_, subdevice_);  // frees the subdevice; the output holds its last value
    running_ = false;
    if (eventMask_ & eventBit)
        out.push_back({window_, message, id_});
}
