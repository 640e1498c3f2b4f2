// SPDX-License-Identifier: GPL-3.0-or-later
#include "stream_source.h"

#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <poll.h>
#include <unistd.h>

namespace {

// Turns bytes from a file descriptor into float samples, whole scans at a time. Read polls, does
// at most one read into m_pending, then has TakeRaw or TakeText convert what is complete; an
// unfinished scan or line waits there for more input. Callers repeat Read until it returns End or
// Failed, as Nothing only means that no samples were ready yet.
constexpr size_t kReadBytes = 1 << 18;

}  // namespace

StreamSource::StreamSource(int fd, WaveFormat format, double gain, size_t channels, std::string name)
    : m_fd(fd), m_format(format), m_gain(gain), m_channels(channels), m_name(std::move(name))
{
}

StreamSource::Got StreamSource::Read(std::vector<float> &out, size_t most, int timeoutMs, std::string &error)
{
    size_t before = out.size();
    // Rounded down to whole scans: with 2 channels, 5 becomes 4, which is 8 bytes of I16; with 3
    // bytes pending, 5 more are asked for.
    most -= most % m_channels;
    size_t item = m_format == WaveFormat::F32 ? 4 : m_format == WaveFormat::I16 ? 2 : 0;
    // Read no more than the samples asked for would take, so that the pipe, not this, holds the rest.
    size_t wantBytes = item ? most * item : kReadBytes;
    if (!m_eof && m_pending.size() < wantBytes) {
        pollfd p{m_fd, POLLIN, 0};
        int ready = poll(&p, 1, timeoutMs);
        // A signal during the wait is no failure: what is already pending is still converted
        // below.
        if (ready < 0 && errno != EINTR) {
            error = m_name + ": " + std::strerror(errno);
            return Got::Failed;
        }
        if (ready > 0) {
            size_t room = std::min(kReadBytes, wantBytes - m_pending.size());
            size_t had = m_pending.size();
            m_pending.resize(had + room);
            ssize_t n = read(m_fd, m_pending.data() + had, room);
            // Cut back to what came, so that no filler bytes are taken for samples after a short
            // or failed read.
            m_pending.resize(had + (n > 0 ? static_cast<size_t>(n) : 0));
            if (n == 0)
                m_eof = true;
            else if (n < 0 && errno != EAGAIN && errno != EINTR) {
                error = m_name + ": " + std::strerror(errno);
                return Got::Failed;
            }
        }
    }
    if (item)
        TakeRaw(out, most);
    else
        TakeText(out, most, m_eof);
    // Samples taken in the call that met the end of input go out first; End comes from a later
    // call that has none to give.
    if (out.size() > before)
        return Got::Some;
    if (m_eof) {
        if (!m_pending.empty()) {
            error = m_name + " ends in the middle of a scan (" + std::to_string(m_pending.size()) + " bytes left)";
            return Got::Failed;
        }
        return Got::End;
    }
    return Got::Nothing;
}

void StreamSource::TakeRaw(std::vector<float> &out, size_t most)
{
    size_t item = m_format == WaveFormat::F32 ? 4 : 2;
    size_t scanBytes = item * m_channels;
    size_t scans = std::min(m_pending.size() / scanBytes, most / m_channels);
    const auto *p = reinterpret_cast<const unsigned char *>(m_pending.data());
    for (size_t i = 0; i < scans * m_channels; ++i, p += item) {
        if (item == 4) {
            // Put together byte by byte, so the input is little-endian whatever the host's own
            // order.
            uint32_t bits = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
            float f;
            std::memcpy(&f, &bits, sizeof f);
            out.push_back(static_cast<float>(static_cast<double>(f) * m_gain));
        } else {
            // Bytes 00 C0 give 0xC000, which is -16384 when signed, and so -0.5 before the gain.
            auto v = static_cast<int16_t>(static_cast<uint16_t>(p[0] | p[1] << 8));
            out.push_back(static_cast<float>(v / 32768.0 * m_gain));
        }
    }
    m_pending.erase(0, scans * scanBytes);
}

bool StreamSource::TakeText(std::vector<float> &out, size_t most, bool atEnd)
{
    size_t from = 0;
    size_t taken = 0;
    while (taken + m_channels <= most) {
        size_t end = m_pending.find('\n', from);
        if (end == std::string::npos) {
            if (!atEnd || from == m_pending.size())
                break;
            end = m_pending.size();  // the last line, without its line feed
        }
        const char *p = m_pending.data() + from, *e = m_pending.data() + end;
        if (e > p && e[-1] == '\r')
            --e;
        // Values gather here until the line has given a full scan, so a bad line adds nothing and
        // later samples keep their channels.
        float scan[64];
        size_t got = 0;
        bool ok = m_channels <= 64;
        while (ok && got < m_channels) {
            while (p < e && (*p == ' ' || *p == '\t'))
                ++p;
            double v = 0;
            // from_chars ignores the locale, so the decimal point is a dot; an empty line or one
            // of words such as "time,volts" fails here and is counted as skipped.
            auto [q, ec] = std::from_chars(p, e, v);
            ok = ec == std::errc();
            if (!ok)
                break;
            scan[got++] = static_cast<float>(v);
            p = q;
            while (p < e && (*p == ' ' || *p == '\t'))
                ++p;
            if (got < m_channels)
                ok = p < e && *p++ == ',';
        }
        if (ok && got == m_channels) {
            out.insert(out.end(), scan, scan + m_channels);
            taken += m_channels;
        } else {
            ++m_skipped;
        }
        from = end + 1;
    }
    m_pending.erase(0, std::min(from, m_pending.size()));
    return taken > 0;
}
