// SPDX-License-Identifier: GPL-3.0-or-later
#include "binary_samples.h"

#include <atomic>
#include <bit>
#include <cerrno>
#include <cstring>
#include <memory>
#include <new>
#include <unistd.h>
#include <vector>

#include "parallel_pieces.h"
#include "waveform_reader.h"

namespace {

// Fills one float array per channel from samples that lie interleaved in a file. ReadSamples makes
// the arrays first, then cuts the frames into pieces that RunPieces hands to threads. A piece is
// either read straight into its array or goes block by block through ReadFully and Convert, which
// takes each value from Stored. Pieces cover separate frame ranges, so the arrays need no lock;
// the one flag the threads share is only ever cleared.
constexpr size_t kBlockBytes = 1 << 17;  // each thread's reads where values are converted

int BytesOf(SampleCode code)
{
    switch (code) {
    case SampleCode::F32: return 4;
    case SampleCode::F64: return 8;
    case SampleCode::I16: return 2;
    case SampleCode::I24: return 3;
    case SampleCode::I32: return 4;
    }
    return 0;
}

// Reads length bytes at offset whole; false when the file ends before or fails.
bool ReadFully(int fd, void *into, size_t length, int64_t offset)
{
    auto *p = static_cast<char *>(into);
    while (length > 0) {
        ssize_t n = pread(fd, p, length, offset);
        // A signal's interruption is no failure and the read is tried again; 0 is the file's end.
        // A short read goes round the loop for the rest.
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        length -= size_t(n);
        offset += n;
    }
    return true;
}

// Shifts put the value together from its bytes, lowest first, so p needs no alignment.
double Stored(const unsigned char *p, SampleCode code)
{
    switch (code) {
    case SampleCode::F32:
        return double(std::bit_cast<float>(uint32_t(p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24)));
    case SampleCode::F64: {
        uint64_t bits = 0;
        for (int i = 7; i >= 0; --i)
            bits = bits << 8 | p[i];
        return std::bit_cast<double>(bits);
    }
    case SampleCode::I16: return double(int16_t(uint16_t(p[0] | p[1] << 8)));
    // The three bytes go to the top of 32 bits so that the shift back down carries the sign: FF FF
    // FF becomes 0xFFFFFF00, -256, and then -1.
    case SampleCode::I24: return double(int32_t(uint32_t(p[0] << 8 | p[1] << 16 | uint32_t(p[2]) << 24)) >> 8);
    case SampleCode::I32: return double(int32_t(uint32_t(p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24)));
    }
    return 0;
}

bool Finite(float f)
{
    // All exponent bits set means infinity or NaN; 1.0f keeps 0x3f800000 under the mask and
    // passes.
    return (std::bit_cast<uint32_t>(f) & 0x7f800000u) != 0x7f800000u;
}

// Converts frames of bytes into the channels at index first.
bool Convert(const SampleSource &s, const unsigned char *bytes, int64_t frames, float *const *channels, int64_t first)
{
    const int size = BytesOf(s.code);
    bool finite = true;
    if (s.gain == 1.0 && s.channels == 1 && s.code == SampleCode::I16) {
        // Exact in float as in double: every int16 times a power of two.
        const auto scale = float(s.scale);
        float *out = channels[0] + first;
        for (int64_t i = 0; i < frames; ++i)
            out[i] = float(int16_t(uint16_t(bytes[2 * i] | bytes[2 * i + 1] << 8))) * scale;
        return true;
    }
    for (int64_t f = 0; f < frames; ++f) {
        for (int c = 0; c < s.channels; ++c, bytes += size) {
            // Checked after narrowing, since a finite double beyond a float's range becomes
            // infinite only here.
            auto v = float(Stored(bytes, s.code) * s.scale * s.gain);
            channels[c][first + f] = v;
            finite = finite && Finite(v);
        }
    }
    return finite;
}

}  // namespace

// Needs at least one channel, and frames that fit an int32_t. After ReadFailed the arrays stay in
// data, perhaps partly written.
Reason ReadSamples(const SampleSource &s, FormatData &data, bool &finite, WaveformVisitor *visitor)
{
    finite = true;
    const int64_t frameBytes = int64_t(BytesOf(s.code)) * s.channels;
    try {
        data.channels.resize(size_t(s.channels));
    } catch (const std::bad_alloc &) {
        return Reason::NoMemory;
    }
    std::vector<float *> channels;
    for (auto &channel : data.channels) {
        // Not filled: each sample is written once, as it is read.
        channel.samples.reset(WaveformReader::NewSamples(s.frames));
        if (!channel.samples)
            return Reason::NoMemory;
        channels.push_back(channel.samples.get());
    }
    data.count = int32_t(s.frames);
    // Comes before the pieces run, so the visitor knows the array before its first Loaded; the
    // values are not there yet.
    if (visitor)
        visitor->Counted(channels[0], s.frames);
    // Read as they lie: float32 of one channel and no factor straight into
    // the array, with no copy on the way.
    const bool direct = s.code == SampleCode::F32 && s.channels == 1 && s.scale == 1.0 && s.gain == 1.0;
    // At least one frame, or a frame larger than a piece would make the next line divide by zero.
    const int64_t pieceFrames = std::max<int64_t>(1, PieceBytes() / frameBytes);
    // Rounded up: 10 frames in pieces of 4 make 3 pieces, the last of 2.
    const size_t pieces = size_t((s.frames + pieceFrames - 1) / pieceFrames);
    std::atomic<bool> allFinite{true};
    // One slot a thread, filled at its first converted piece and used again for later ones.
    std::vector<std::unique_ptr<unsigned char[]>> blocks(PieceThreads());
    bool read = RunPieces(pieces, [&](size_t piece, unsigned thread) {
        int64_t first = int64_t(piece) * pieceFrames;
        int64_t frames = std::min(pieceFrames, s.frames - first);
        int64_t at = s.offset + first * frameBytes;
        if (direct) {
            float *out = channels[0] + first;
            if (!ReadFully(s.fd, out, size_t(frames) * 4, at))
                return false;
            bool sound = true;
            for (int64_t i = 0; i < frames; ++i)
                sound &= Finite(out[i]);
            if (!sound)
                allFinite = false;
        } else {
            std::unique_ptr<unsigned char[]> &block = blocks[thread];
            if (!block)
                block.reset(new (std::nothrow) unsigned char[kBlockBytes]);
            if (!block)
                return false;
            // Whole frames only: at 6 bytes a frame, 21845 frames take 131070 of the 131072 bytes.
            const int64_t blockFrames = std::max<int64_t>(1, int64_t(kBlockBytes) / frameBytes);
            for (int64_t done = 0; done < frames;) {
                int64_t n = std::min(blockFrames, frames - done);
                if (n * frameBytes > int64_t(kBlockBytes))
                    return false;  // a frame larger than a block: no such file is read
                if (!ReadFully(s.fd, block.get(), size_t(n * frameBytes), at + done * frameBytes))
                    return false;
                if (!Convert(s, block.get(), n, channels.data(), first + done))
                    allFinite = false;
                done += n;
            }
        }
        // Called on the piece's own thread once its values are written, so calls may come out of
        // file order.
        if (visitor)
            visitor->Loaded(first, frames);
        return true;
    });
    finite = allFinite;
    return read ? Reason::None : Reason::ReadFailed;
}
