// SPDX-License-Identifier: GPL-3.0-or-later
#include "qandex_board.h"

#include <chrono>

#include "board_events.h"
#include "qandex.h"

// Drives one output channel through the device library and tells from event counts whether it is
// still playing. Open() comes first; each Start() then repeats the whole set-up and notes the
// counts just before the output begins, and Poll() compares later counts with those. Library calls
// are chained through Call(), so the first failure ends the chain and leaves its status and
// function name for the caller.
QandexBoard::QandexBoard() : m_events(std::make_unique<BoardEvents>())
{
}

QandexBoard::~QandexBoard() = default;

bool QandexBoard::Call(const char *function, int32_t status, BoardFailure &failure)
{
    if (status == QAN_SUCCESS)
        return true;
    failure = {status, function};
    return false;
}

bool QandexBoard::Open(const std::string &device, int channel, BoardFailure &failure)
{
    m_device = device;
    m_channel = channel;
    // Each rfind from position 0 is a prefix test: comedi0 and /dev/comedi0 match, QAN000 does
    // not.
    m_real = device.rfind("comedi", 0) == 0 || device.rfind("/dev/comedi", 0) == 0;
    if (!Call("QanInit", QanInit(device.c_str(), &m_id), failure))
        return false;
    m_open = true;
    return Call("QanResetDevice", QanResetDevice(m_id), failure);
}

void QandexBoard::Close(bool keepOutput)
{
    // With keepOutput the board is not released, since QanExit would end the output.
    if (!m_open || keepOutput)
        return;
    QanSetAoEvent(m_id, nullptr, 0);
    QanExit(m_id);  // stops the output and returns it to zero
    m_open = false;
}

bool QandexBoard::Start(const Playback &p, int &range, BoardFailure &failure)
{
    m_started = false;
    // The console's set-up, in its order.
    if (!Call("QanResetProcess", QanResetProcess(m_id), failure) ||
        !Call("QanResetDevice", QanResetDevice(m_id), failure) ||
        !Call("QanSetAoChannels", QanSetAoChannels(m_id, 1), failure) ||
        !Call("QanSetAoMemoryType", QanSetAoMemoryType(m_id, 1), failure) ||
        !Call("QanSetAoEventSamplingTimes", QanSetAoEventSamplingTimes(m_id, 1), failure) ||
        !Call("QanSetAoEvent", QanSetAoEvent(m_id, m_events->Window(), AO_EVENT_MASK), failure))
        return false;
    // The narrowest range the board offers: a real board refuses those it lacks.
    int32_t status = QAN_ERR_BOARD_RANGE;
    // Only a refused range moves on to the next code; success or any other failure ends the loop.
    // With no codes, or all refused, the initial status stands and is reported below.
    for (int code : p.rangeCodes) {
        status = QanSetAoRangeAll(m_id, static_cast<int16_t>(code));
        if (status != QAN_ERR_BOARD_RANGE) {
            range = code;
            break;
        }
    }
    if (!Call("QanSetAoRangeAll", status, failure) || !Call("QanResetAoMemory", QanResetAoMemory(m_id), failure) ||
        !Call("QanSetAoRepeatTimes", QanSetAoRepeatTimes(m_id, p.passes), failure) ||
        !Call("QanSetAoSamplingClock", QanSetAoSamplingClock(m_id, p.clockUs), failure) ||
        !Call("QanSetAoSamplingDataEx",
            QanSetAoSamplingDataEx(m_id, static_cast<int32_t>(p.samples.size()), p.samples.data()), failure) ||
        !Call("QanEnableAo", QanEnableAo(m_id, static_cast<int16_t>(m_channel)), failure))
        return false;
    // Read before QanStartAo, so that the end of even a very short output counts as new. Taken
    // afterwards, the baseline could already include that end, and Poll() would go on reporting a
    // finished output as running.
    EventCounts counts = m_events->Wait(std::chrono::milliseconds(0));
    m_endsAtStart = counts.ends;
    m_errorsAtStart = counts.clockErrors + counts.conversionErrors;
    if (!Call("QanStartAo", QanStartAo(m_id), failure))
        return false;
    m_started = true;
    return true;
}

bool QandexBoard::StopAtZero(BoardFailure &failure)
{
    m_started = false;
    // A reset returns the converter to the zero of range 0, which is 0 V.
    return Call("QanStopAo", QanStopAo(m_id), failure) && Call("QanResetDevice", QanResetDevice(m_id), failure);
}

BoardState QandexBoard::Poll()
{
    EventCounts counts = m_events->Wait(std::chrono::milliseconds(0));
    BoardState s;
    s.clockErrors = counts.clockErrors;
    s.conversionErrors = counts.conversionErrors;
    // With 3 ends noted at the start, a count of 4 means this output has ended. Errors count as a
    // stop only on a comedi board; elsewhere they are reported while the output still runs.
    s.running = m_started && counts.ends == m_endsAtStart &&
        !(m_real && counts.clockErrors + counts.conversionErrors > m_errorsAtStart);
    return s;
}
