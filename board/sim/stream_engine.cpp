// SPDX-License-Identifier: LGPL-2.1-or-later
// The output engine in stream memory: each scan that falls due is taken from
// the queue, once, in order; a scan due with the queue dry is an underrun,
// and output stops there.
#include <algorithm>
#include <cmath>

#include "sim_board.h"

namespace {

constexpr size_t kChunkScans = 16384;  // converted at a time, so that a long advance needs no more memory

}  // namespace

void SimBoard::RunStream(uint64_t due, Notices &out)
{
    const size_t n = m_scanChannels;
    while (m_running && m_done < due) {
        size_t queued = m_queue.Size() / n;
        if (queued == 0) {
            FinishStream(!m_streamEnd, out);
            return;
        }
        size_t scans = static_cast<size_t>(std::min<uint64_t>({due - m_done, queued, kChunkScans}));
        const float *samples = m_queue.Front();
        m_batch.resize(scans * n);
        bool fault = false;
        for (size_t i = 0; i < scans * n; ++i) {
            fault |= std::isnan(samples[i]);
            m_batch[i] = Quantise(*m_ranges[m_firstChannel + i % n], samples[i]);
        }
        if (fault)
            m_events.Notify(AO_EVENT_DA_ERROR, AOM_DA_ERROR, out);
        if (m_capturing)
            m_capture->Add(m_batch.data(), m_done * n, scans * n);
        std::copy(m_batch.end() - static_cast<ptrdiff_t>(n), m_batch.end(),
            m_present.begin() + static_cast<ptrdiff_t>(m_firstChannel));
        m_queue.Pop(scans * n);
        m_done += scans;
    }
    if (!m_running)
        return;
    if (m_streamEnd && m_queue.Size() < n) {
        FinishStream(false, out);  // the last scan is out
        return;
    }
    if (m_queueLevel && m_lowArmed && m_queue.Size() < m_queueLevel) {
        m_lowArmed = false;
        m_events.Notify(AO_EVENT_QUEUE_LOW, AOM_QUEUE_LOW, out);
    }
}

void SimBoard::FinishStream(bool underrun, Notices &out)
{
    m_running = false;
    EndCapture();
    m_queue.Clear();
    if (underrun) {
        m_underrun = static_cast<int64_t>(m_done);
        m_events.Notify(AO_EVENT_UNDERRUN, AOM_UNDERRUN, out, static_cast<LPARAM>(m_done));
    } else {
        m_events.Notify(AO_EVENT_OUTPUT_END, AOM_OUTPUT_END, out);
    }
}

int32_t SimBoard::Queue(const float *samples, size_t count)
{
    if (!m_queue.Push(samples, count))
        return QAN_ERR_QUEUE_FULL;
    m_lowArmed = true;
    return QAN_SUCCESS;
}

void SimBoard::SetQueueLevel(size_t samples)
{
    m_queueLevel = samples;
    m_lowArmed = true;
}

void SimBoard::EndStream(Notices &out)
{
    m_streamEnd = true;
    if (!m_armed && m_queue.Size() < m_scanChannels)
        FinishStream(false, out);
}

void SimBoard::StreamStatus(int64_t &scans, int64_t &underrun) const
{
    scans = static_cast<int64_t>(m_done);
    underrun = m_underrun;
}
