// SPDX-License-Identifier: LGPL-2.1-or-later
// A comedi board in stream memory: the samples queued, as the board's codes,
// are written to the driver's buffer by the feeder as it has room, once, in
// order; the command runs until stopped (TRIG_NONE). When the buffer runs
// dry the driver says so (COMEDI_CB_OVERFLOW, seen as EPIPE): an underrun,
// at the scan after the last one written, unless the stream was ended.
#include <comedilib.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <new>

#include "comedi_board.h"

namespace {

constexpr int kComediBufferOverflow = 0x1005;  // comedilib's own error for a command that ran dry

// The error may be errno from a write or comedi_errno() from a buffer query, so both codes are
// tested.
bool RanDry(int error)
{
    return error == EPIPE || error == kComediBufferOverflow;
}

}  // namespace

// Appends codes to what the vector already holds. Channels are assigned by position from the first
// sample, so each call must begin at a scan's first channel. A NaN becomes its channel's zero and
// sets the fault flag, which is never cleared here.
void ComediBoard::Encode(const float *samples, size_t count, std::vector<unsigned char> &into, bool &fault) const
{
    size_t at = into.size();
    into.resize(at + count * m_sampleBytes);
    for (size_t i = 0; i < count; ++i) {
        int channel = m_scanChannels == 1 ? m_channel : static_cast<int>(i % static_cast<size_t>(m_scanChannels));
        fault |= std::isnan(samples[i]);
        uint32_t code = std::isnan(samples[i]) ? ZeroCode(channel) : Code(channel, samples[i]);
        unsigned char *p = &into[at + i * m_sampleBytes];
        if (m_sampleBytes == sizeof(lsampl_t)) {
            lsampl_t c = code;
            std::memcpy(p, &c, sizeof c);
        } else {
            sampl_t c = static_cast<sampl_t>(code);
            std::memcpy(p, &c, sizeof c);
        }
    }
}

// Start calls this before it sets up the command, and its first write then primes the driver from
// this queue. The channel count must be set before Encode, which interleaves by it. False means
// memory ran out.
bool ComediBoard::BeginStream(const Output &output, bool &fault)
{
    const Settings &settings = output.settings;
    std::lock_guard<std::mutex> hold(m_lock);
    m_scanChannels = settings.channels;
    m_queueCapacity = output.queueCapacity;
    m_queue.clear();
    m_queueHead = 0;
    m_streamEnd = settings.streamEnd;
    m_scansDone = 0;
    m_underrun = -1;
    try {
        Encode(settings.memory.data(), settings.memory.size(), m_queue, fault);
    } catch (const std::bad_alloc &) {
        return false;
    }
    return true;
}

// Takes all the samples or none: a full queue leaves what is already queued untouched.
int32_t ComediBoard::Queue(const float *samples, size_t count)
{
    std::vector<unsigned char> codes;
    bool fault = false;
    Encode(samples, count, codes, fault);  // outside the feeder's lock; bad_alloc goes to the front
    std::lock_guard<std::mutex> hold(m_lock);
    size_t queued = (m_queue.size() - m_queueHead) / m_sampleBytes;
    // The min keeps the unsigned subtraction from wrapping: 1200 queued against a capacity of 1000
    // gives room 0, not a huge number. BeginStream doesn't hold the first samples to the capacity.
    if (count > m_queueCapacity - std::min(m_queueCapacity, queued))
        return QAN_ERR_QUEUE_FULL;
    // Drops the written front only once it is at least half of the vector, so an erase never moves
    // more bytes than it frees: with the head at 6000 of 10000, 4000 move.
    if (m_queueHead && m_queueHead >= m_queue.size() / 2) {
        m_queue.erase(m_queue.begin(), m_queue.begin() + static_cast<ptrdiff_t>(m_queueHead));
        m_queueHead = 0;
    }
    m_queue.insert(m_queue.end(), codes.begin(), codes.end());
    return QAN_SUCCESS;
}

size_t ComediBoard::QueueRoom()
{
    std::lock_guard<std::mutex> hold(m_lock);
    size_t queued = (m_queue.size() - m_queueHead) / m_sampleBytes;
    return m_queueCapacity - std::min(m_queueCapacity, queued);
}

// Only sets the flag; StepStream ends the output once the queue and the driver's buffer have
// drained.
void ComediBoard::EndStream(Notices &)
{
    m_streamEnd = true;
}

void ComediBoard::StreamStatus(int64_t &scans, int64_t &underrun) const
{
    scans = m_scansDone;
    underrun = m_underrun;
}

// Runs first in Start, to prime the buffer, and then in the feeder's rounds. The lock is held
// across the writes, as Queue may move or reallocate the vector.
bool ComediBoard::WriteStream(int &error)
{
    int fd = comedi_fileno(m_dev);
    std::lock_guard<std::mutex> hold(m_lock);
    while (m_queueHead < m_queue.size()) {
        size_t length = m_queue.size() - m_queueHead;
        ssize_t written = write(fd, m_queue.data() + m_queueHead, length);
        if (written < 0) {
            if (errno == EAGAIN || errno == EINTR)
                return true;  // the buffer is full
            error = errno;
            return false;
        }
        m_queueHead += static_cast<size_t>(written);
        m_writtenBytes += static_cast<uint64_t>(written);
        if (static_cast<size_t>(written) < length)
            return true;
    }
    m_queue.clear();
    m_queueHead = 0;
    return true;
}

// One feeder round: refill the driver's buffer, work out how many scans are out, and decide
// whether the stream has ended or run dry.
bool ComediBoard::StepStream(Notices &out)
{
    const uint64_t scanBytes = m_sampleBytes * static_cast<uint64_t>(m_scanChannels);
    bool queueEmpty;
    {
        std::lock_guard<std::mutex> hold(m_lock);
        // Sampled before the buffer is queried. When it is true this round writes nothing, so an
        // end is declared only on a round that found the queue already empty.
        queueEmpty = m_queueHead == m_queue.size();
    }
    int contents = comedi_get_buffer_contents(m_dev, m_subdevice);
    int error = contents < 0 ? comedi_errno() : 0;
    if (contents >= 0 && !queueEmpty) {
        // A failed write is turned into a negative count to share the error branch below, with its
        // errno kept in error. After a good write the count is read again, to match the new
        // m_writtenBytes.
        if (!WriteStream(error))
            contents = -1;
        else
            contents = comedi_get_buffer_contents(m_dev, m_subdevice);
        if (contents < 0 && !error)
            error = comedi_errno();
    }
    if (contents < 0) {
        if (!RanDry(error)) {
            Finish(AO_EVENT_DA_ERROR, AOM_DA_ERROR, out);
            return false;
        }
        // Dry: all that was written has been output.
        m_scansDone = static_cast<int64_t>(m_writtenBytes / scanBytes);
        if (m_streamEnd && queueEmpty) {
            Finish(AO_EVENT_OUTPUT_END, AOM_OUTPUT_END, out);
        } else {
            // Scans count from 0, so the number output is also the index of the first missing
            // scan. It is stored before Finish clears m_running.
            m_underrun = m_scansDone.load();
            Finish(AO_EVENT_UNDERRUN, AOM_UNDERRUN, out, static_cast<LPARAM>(m_scansDone.load()));
        }
        return false;
    }
    // With 8000 bytes written, 2000 still held and 4 bytes a scan, 1500 scans are done; a partial
    // scan is rounded down.
    m_scansDone = static_cast<int64_t>((m_writtenBytes - static_cast<uint64_t>(contents)) / scanBytes);
    if (m_streamEnd && queueEmpty && contents == 0) {
        Finish(AO_EVENT_OUTPUT_END, AOM_OUTPUT_END, out);
        return false;
    }
    return true;
}
