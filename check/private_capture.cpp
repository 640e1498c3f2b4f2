// SPDX-License-Identifier: GPL-3.0-or-later
#include "private_capture.h"

// Sink hands each block to Take, where the optional edit runs first, then the optional tally, and
// an END block then adds its count to the total. Take, WaitEnded, Produced and Report share
// m_lock, so figures are not read halfway through a block. Attach comes before any waiting, and
// its success decides whether the destructor waits.
PrivateCapture::PrivateCapture(const CaptureExpectation *expected, Edit edit) : m_edit(std::move(edit))
{
    if (expected)
        m_tally.emplace(*expected);
}

// The board's capture thread may still hand over an output's last blocks
// after the board was released: the sink lives until its END has come.
PrivateCapture::~PrivateCapture()
{
    if (m_attached)
        QanSimWaitForCaptures(10000);
}

int32_t PrivateCapture::Attach(uint16_t id)
{
    int32_t status = QanSimCaptureTo(id, &PrivateCapture::Sink, this);
    m_attached = status == QAN_SUCCESS;
    return status;
}

void PrivateCapture::Sink(void *context, const QanSimCaptureBlock *block)
{
    static_cast<PrivateCapture *>(context)->Take(*block);
}

void PrivateCapture::Take(const QanSimCaptureBlock &given)
{
    std::lock_guard<std::mutex> hold(m_lock);
    QanSimCaptureBlock block = given;
    if (m_edit) {
        // Codes are copied only from a SAMPLES block; with another kind the edit gets an empty
        // vector.
        m_edited.assign(given.codes, given.codes + (given.kind == QAN_SIM_CAPTURE_SAMPLES ? given.count : 0));
        m_edit(block, m_edited);
        if (block.kind == QAN_SIM_CAPTURE_SAMPLES) {
            block.codes = m_edited.data();
            block.count = m_edited.size();
        }
    }
    if (m_tally)
        m_tally->Take(block);
    if (block.kind == QAN_SIM_CAPTURE_END) {
        m_produced += block.count;
        ++m_ended;
        m_changed.notify_all();
    }
}

bool PrivateCapture::WaitEnded(int outputs, std::chrono::milliseconds timeout)
{
    std::unique_lock<std::mutex> hold(m_lock);
    // The predicate is tested before sleeping, so an END that came before the call still counts.
    return m_changed.wait_for(hold, timeout, [&] { return m_ended >= outputs; });
}

uint64_t PrivateCapture::Produced()
{
    std::lock_guard<std::mutex> hold(m_lock);
    return m_produced;
}

VerifyReport PrivateCapture::Report(int outputs)
{
    std::lock_guard<std::mutex> hold(m_lock);
    return m_tally ? m_tally->Report(outputs) : VerifyReport{};
}
