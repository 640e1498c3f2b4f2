// SPDX-License-Identifier: LGPL-2.1-or-later
// Opening a comedi board and the settings it checks itself: its analog
// output subdevice, its ranges, the periods its clock keeps, and its codes.
#include "comedi_board.h"

#include <comedilib.h>
#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "board_name.h"
#include "error_text.h"

namespace {

std::string Format(const char *format, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char *format, ...)
{
    char text[512];
    va_list list;
    va_start(list, format);
    std::vsnprintf(text, sizeof text, format, list);
    va_end(list);
    return text;
}

bool Near(double a, double b, double span)
{
    return std::fabs(a - b) <= 1e-4 * span;
}

// A range as the console's list labels it: "-10 - +10V", "4 - +20mA".
std::string RangeLabel(const comedi_range &r)
{
    return Format("%g - %+g%s", r.min, r.max, r.unit == UNIT_mA ? "mA" : "V");
}

// The clocked output this library starts: what a board must accept.
struct Needed {
    const char *field;
    unsigned int comedi_cmd::*src;
    unsigned int trigger;
    const char *name;
};
const Needed kNeeded[] = {
    {"start_src", &comedi_cmd::start_src, TRIG_INT, "TRIG_INT"},
    {"scan_begin_src", &comedi_cmd::scan_begin_src, TRIG_TIMER, "TRIG_TIMER"},
    {"convert_src", &comedi_cmd::convert_src, TRIG_NOW, "TRIG_NOW"},
    {"stop_src", &comedi_cmd::stop_src, TRIG_COUNT, "TRIG_COUNT"},
    {"stop_src", &comedi_cmd::stop_src, TRIG_NONE, "TRIG_NONE"},
};

}  // namespace

int32_t ComediBoard::Open(int minor, std::unique_ptr<ComediBoard> &board)
{
    std::unique_ptr<ComediBoard> b(new ComediBoard);
    b->m_path = Format("/dev/comedi%d", minor);
    b->m_dev = comedi_open(b->m_path.c_str());
    if (!b->m_dev) {
        int error = comedi_errno();
        if (error == ENOENT)
            return SetErrorText(QAN_ERR_DEVICE_NAME,
                Format("ボードcomedi%dはありません。デバイスファイル%sがなく、%s", minor, b->m_path.c_str(),
                    WhyComediAbsent() == ComediAbsence::kNoModule
                        ? "comediのカーネルモジュールが読み込まれていません"
                        : "comediは読み込まれていますが、このボードを作ったドライバがありません"));
        if (error == EACCES)
            return SetErrorText(QAN_ERR_BOARD_DRIVER,
                Format("%s: %s (iocardグループの利用者はrootでなくても使えます)", b->m_path.c_str(),
                    comedi_strerror(error)));
        return b->DriverError("comedi_open");
    }
    const char *board_name = comedi_get_board_name(b->m_dev);
    std::string name = Format("%s (%s)", board_name ? board_name : "?", b->m_path.c_str());

    int subdevice = comedi_find_subdevice_by_type(b->m_dev, COMEDI_SUBD_AO, 0);
    if (subdevice < 0)
        return SetErrorText(QAN_ERR_BOARD_NO_AO, "ボード" + name + "にはアナログ出力がありません");
    b->m_subdevice = static_cast<unsigned>(subdevice);
    int flags = comedi_get_subdevice_flags(b->m_dev, b->m_subdevice);
    if (flags < 0)
        return b->DriverError("comedi_get_subdevice_flags");
    if (!(flags & SDF_CMD_WRITE))
        return SetErrorText(QAN_ERR_BOARD_NO_CLOCK,
            "ボード" + name +
                "のアナログ出力はサンプリングクロックでの出力(コマンド)に対応していません。値を1つずつ書くことしかできません");
    comedi_cmd masks;
    if (comedi_get_cmd_src_mask(b->m_dev, b->m_subdevice, &masks) < 0)
        return b->DriverError("comedi_get_cmd_src_mask");
    std::string missing;
    for (const Needed &n : kNeeded)
        if (!(masks.*n.src & n.trigger))
            missing += Format("%s%s %s", missing.empty() ? "" : ", ", n.field, n.name);
    if (!missing.empty())
        return SetErrorText(
            QAN_ERR_BOARD_NO_CLOCK, "ボード" + name + "のアナログ出力のコマンドには必要な指定がありません: " + missing);

    b->m_channels = comedi_get_n_channels(b->m_dev, b->m_subdevice);
    b->m_maxdata = comedi_get_maxdata(b->m_dev, b->m_subdevice, 0);
    if (b->m_channels > 0)
        b->m_rangeIndices.assign(static_cast<size_t>(b->m_channels), 0);
    b->m_sampleBytes = (flags & SDF_LSAMPL) ? sizeof(lsampl_t) : sizeof(sampl_t);
    if (b->m_channels < 1 || b->m_maxdata < 1)
        return b->DriverError("comedi_get_maxdata");
    // Output runs from a feeder that must never block on the device.
    int fd = comedi_fileno(b->m_dev);
    if (fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK) < 0)
        return SetErrorText(QAN_ERR_BOARD_DRIVER, Format("%s: fcntl: %s", b->m_path.c_str(), std::strerror(errno)));
    board = std::move(b);
    return QAN_SUCCESS;
}

ComediBoard::~ComediBoard()
{
    if (!m_dev)
        return;
    StopFeeder();
    comedi_close(m_dev);
}

int32_t ComediBoard::DriverError(const char *call)
{
    return SetErrorText(
        QAN_ERR_BOARD_DRIVER, Format("%s: %s: %s", m_path.c_str(), call, comedi_strerror(comedi_errno())));
}

// The index of the channel's own range of these ends and unit; a status with
// the ranges the channel offers in its text if it has none such.
int32_t ComediBoard::FindRangeIndex(int channel, const Range &range, unsigned &index)
{
    unsigned unit = IsCurrent(range) ? UNIT_mA : UNIT_volt;
    unsigned chan = static_cast<unsigned>(channel);
    int n = comedi_get_n_ranges(m_dev, m_subdevice, chan);
    if (n < 0)
        return DriverError("comedi_get_n_ranges");
    std::string offered;
    for (int i = 0; i < n; ++i) {
        const comedi_range *r = comedi_get_range(m_dev, m_subdevice, chan, static_cast<unsigned>(i));
        if (!r || r->unit == UNIT_none)
            continue;
        double span = range.high - range.low;
        if (r->unit == unit && Near(r->min, range.low, span) && Near(r->max, range.high, span)) {
            index = static_cast<unsigned>(i);
            return QAN_SUCCESS;
        }
        offered += (offered.empty() ? "" : ", ") + RangeLabel(*r);
    }
    if (offered.empty())
        return SetErrorText(QAN_ERR_BOARD_RANGE, "このボードには電圧・電流のレンジがありません");
    return SetErrorText(QAN_ERR_BOARD_RANGE, "このボードにないレンジです。このボードのレンジ: " + offered);
}

int32_t ComediBoard::SetRange(const Range &range)
{
    std::vector<unsigned> indices(m_rangeIndices.size());
    for (size_t c = 0; c < indices.size(); ++c)
        if (int32_t status = FindRangeIndex(static_cast<int>(c), range, indices[c]))
            return status;
    m_rangeIndices = indices;
    return Zero();
}

int32_t ComediBoard::SetChannelRange(int channel, const Range &range)
{
    unsigned index = 0;
    if (int32_t status = FindRangeIndex(channel, range, index))
        return status;
    m_rangeIndices[static_cast<size_t>(channel)] = index;
    return ZeroChannel(channel);
}

int32_t ComediBoard::SetClock(float periodUs, int channels)
{
    double wantedNs = static_cast<double>(periodUs) * 1000.0;
    // comedi counts the period in nanoseconds of 32 bits: about 4.29 s at most.
    unsigned periodNs = wantedNs >= UINT_MAX ? UINT_MAX : static_cast<unsigned>(std::lround(wantedNs));
    comedi_cmd cmd;
    std::vector<unsigned> chanlist;
    int result = TestCommand(cmd, chanlist, channels, periodNs, TRIG_NONE, 0);
    if (result < 0)
        return DriverError("comedi_command_test");
    double keptNs = cmd.scan_begin_arg;
    if (result != 0 || std::fabs(keptNs - wantedNs) > 1e-4 * wantedNs)
        return SetErrorText(QAN_ERR_BOARD_CLOCK,
            Format("このボードは周期%.7gマイクロ秒を保てません。最も近い周期は%.10gマイクロ秒です", double(periodUs),
                keptNs / 1000.0));
    m_periodNs = cmd.scan_begin_arg;
    return QAN_SUCCESS;
}

// The command this board outputs by: started by an internal trigger, one
// scan per tick of the timer, stopping after stopArg scans or never. A scan
// is a sample of the enabled channel, or one of each of channels 0 to n-1.
// The driver adjusts the arguments it cannot take and says so; a second
// test confirms them. Returns that test's result.
int ComediBoard::TestCommand(comedi_cmd &cmd, std::vector<unsigned> &chanlist, int channels, unsigned periodNs,
    unsigned stopSrc, unsigned stopArg)
{
    std::memset(&cmd, 0, sizeof cmd);
    chanlist.clear();
    // Each channel in its own range.
    if (channels == 1)
        chanlist.push_back(CR_PACK(static_cast<unsigned>(m_channel), RangeIndex(m_channel), AREF_GROUND));
    for (int c = 0; channels > 1 && c < channels; ++c)
        chanlist.push_back(CR_PACK(static_cast<unsigned>(c), RangeIndex(c), AREF_GROUND));
    cmd.subdev = m_subdevice;
    cmd.flags = CMDF_WRITE;
    cmd.start_src = TRIG_INT;
    cmd.scan_begin_src = TRIG_TIMER;
    cmd.scan_begin_arg = periodNs;
    cmd.convert_src = TRIG_NOW;
    cmd.scan_end_src = TRIG_COUNT;
    cmd.scan_end_arg = static_cast<unsigned>(chanlist.size());
    cmd.stop_src = stopSrc;
    cmd.stop_arg = stopArg;
    cmd.chanlist = chanlist.data();
    cmd.chanlist_len = static_cast<unsigned>(chanlist.size());
    int result = comedi_command_test(m_dev, &cmd);
    if (result > 0)
        result = comedi_command_test(m_dev, &cmd);
    return result;
}

namespace {

// The channel's present range as the driver gives it; null if it fails.
const comedi_range *ChannelRange(comedi_t *dev, unsigned subdevice, int channel, unsigned index)
{
    return comedi_get_range(dev, subdevice, static_cast<unsigned>(channel), index);
}

}  // namespace

bool ComediBoard::HasRange(int channel) const
{
    return ChannelRange(m_dev, m_subdevice, channel, RangeIndex(channel)) != nullptr;
}

uint32_t ComediBoard::Code(int channel, double value) const
{
    const comedi_range *r = ChannelRange(m_dev, m_subdevice, channel, RangeIndex(channel));
    if (!r)
        return 0;
    // maxdata + 1 steps over the range, so that a bipolar range's zero is exact.
    double steps = static_cast<double>(m_maxdata) + 1.0;
    double code = std::nearbyint((value - r->min) / ((r->max - r->min) / steps));
    if (!(code > 0))
        return 0;
    return code > m_maxdata ? m_maxdata : static_cast<uint32_t>(code);
}

uint32_t ComediBoard::ZeroCode(int channel) const
{
    const comedi_range *r = ChannelRange(m_dev, m_subdevice, channel, RangeIndex(channel));
    if (!r)
        return 0;
    return Code(channel, (r->min <= 0 && r->max >= 0) ? 0.0 : r->min);
}

int32_t ComediBoard::Reset(const Range &range)
{
    StopFeeder();
    m_channel = 0;
    m_periodNs = 1000000;
    if (SetRange(range) == QAN_SUCCESS)
        return QAN_SUCCESS;
    // A board without the default range starts at its own first one.
    std::fill(m_rangeIndices.begin(), m_rangeIndices.end(), 0u);
    return Zero();
}

int32_t ComediBoard::Zero()
{
    // A command that has ended keeps the subdevice busy until it is cancelled.
    comedi_cancel(m_dev, m_subdevice);
    for (int c = 0; c < m_channels; ++c)
        if (int32_t status = ZeroChannel(c))
            return status;
    return QAN_SUCCESS;
}

int32_t ComediBoard::ZeroChannel(int channel)
{
    if (!HasRange(channel))
        return DriverError("comedi_get_range");
    comedi_cancel(m_dev, m_subdevice);
    if (comedi_data_write(m_dev, m_subdevice, static_cast<unsigned>(channel), RangeIndex(channel), AREF_GROUND,
            ZeroCode(channel)) < 0)
        return DriverError("comedi_data_write");
    return QAN_SUCCESS;
}
