// SPDX-License-Identifier: GPL-3.0-or-later
#include "board_device.h"

#include <limits>

#include "event_window.h"
#include "library_failure.h"
#include "qandex.h"

// Wraps one board's id, which QanInit fills in, and passes each request to the library with it.
// Setup resets the device and output memory before configuring them, so it precedes Write, and
// Start or Arm follows. Armed boards wait until TriggerTogether gets their ids in one call. Close,
// reached directly or through the destructor, ends the use of the id.
BoardDevice::BoardDevice(const std::string &name)
{
    Check("QanInit", QanInit(name.c_str(), &m_id));
    // Reached only if QanInit succeeded; when Check throws, the destructor never runs, so nothing
    // is released.
    m_open = true;
}

BoardDevice::~BoardDevice()
{
    // Destructors are noexcept by default, so a failure escaping from Close would terminate the
    // process.
    try {
        Close();
    } catch (const LibraryFailure &) {
        // Released all the same; nobody is left to tell.
    }
}

int BoardDevice::ChannelCount() const
{
    int16_t count = 0;
    Check("QanGetAoChannelCount", QanGetAoChannelCount(m_id, &count));
    return count;
}

void BoardDevice::Setup(
    const std::vector<int> &channels, int rangeCode, float clockUs, int memoryType, const EventWindow &events) const
{
    // 40000 becomes 32767, where a bare cast would wrap to -25536, a different request.
    auto narrow = [](int value) {
        // Out of int16_t's reach is out of the library's: let it refuse the nearest it can hold.
        return static_cast<int16_t>(value < -32768 ? -32768 : value > 32767 ? 32767 : value);
    };
    Check("QanResetProcess", QanResetProcess(m_id));
    Check("QanResetDevice", QanResetDevice(m_id));
    // Passes how many channels, not which: {5} gives 1 here, and the loop below enables channel 5.
    Check("QanSetAoChannels", QanSetAoChannels(m_id, narrow(static_cast<int>(channels.size()))));
    Check("QanSetAoMemoryType", QanSetAoMemoryType(m_id, narrow(memoryType)));
    Check("QanSetAoEventSamplingTimes", QanSetAoEventSamplingTimes(m_id, 1));
    Check(
        "QanSetAoEvent", QanSetAoEvent(m_id, events.Window(), AO_EVENT_MASK | AO_EVENT_UNDERRUN | AO_EVENT_QUEUE_LOW));
    Check("QanSetAoRangeAll", QanSetAoRangeAll(m_id, narrow(rangeCode)));
    Check("QanResetAoMemory", QanResetAoMemory(m_id));
    Check("QanSetAoSamplingClock", QanSetAoSamplingClock(m_id, clockUs));
    for (int channel : channels)
        Check("QanEnableAo", QanEnableAo(m_id, narrow(channel)));
}

void BoardDevice::Write(const float *samples, int64_t count) const
{
    // More than the library's int32_t can count is more than its memory holds.
    int32_t n =
        count > std::numeric_limits<int32_t>::max() ? std::numeric_limits<int32_t>::max() : static_cast<int32_t>(count);
    Check("QanSetAoSamplingDataEx", QanSetAoSamplingDataEx(m_id, n, samples));
}

void BoardDevice::Start(int32_t repeat) const
{
    Check("QanSetAoRepeatTimes", QanSetAoRepeatTimes(m_id, repeat));
    Check("QanStartAo", QanStartAo(m_id));
}

void BoardDevice::Arm(int32_t repeat) const
{
    Check("QanSetAoRepeatTimes", QanSetAoRepeatTimes(m_id, repeat));
    Check("QanArmAo", QanArmAo(m_id));
}

void TriggerTogether(const std::vector<uint16_t> &ids)
{
    Check("QanTriggerAoBoards", QanTriggerAoBoards(ids.data(), static_cast<int32_t>(ids.size())));
}

int32_t BoardDevice::QueueRoom() const
{
    int32_t room = 0;
    Check("QanGetAoQueueRoom", QanGetAoQueueRoom(m_id, &room));
    return room;
}

void BoardDevice::SetQueueLevel(uint32_t samples) const
{
    Check("QanSetAoQueueLevel", QanSetAoQueueLevel(m_id, samples));
}

void BoardDevice::EndStream() const
{
    Check("QanEndAoStream", QanEndAoStream(m_id));
}

std::pair<int64_t, int64_t> BoardDevice::StreamStatus() const
{
    int64_t scans = 0, underrun = -1;
    Check("QanGetAoStreamStatus", QanGetAoStreamStatus(m_id, &scans, &underrun));
    return {scans, underrun};
}

void BoardDevice::Stop() const
{
    Check("QanStopAo", QanStopAo(m_id));
}

int32_t BoardDevice::PassesDone() const
{
    int32_t count = 0;
    Check("QanGetAoRepeatCount", QanGetAoRepeatCount(m_id, &count));
    return count;
}

void BoardDevice::Close()
{
    // The exchange lets one caller through, even when threads race; after Forget, nobody gets
    // through.
    if (!m_open.exchange(false))
        return;
    // These two results go unchecked, so a refusal cannot keep QanExit from being called.
    QanStopAo(m_id);
    QanSetAoEvent(m_id, nullptr, 0);
    // m_open is already false, so a failure thrown here is not retried by the destructor.
    Check("QanExit", QanExit(m_id));
}
