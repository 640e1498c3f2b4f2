// SPDX-License-Identifier: GPL-3.0-or-later
#include "wav_reader.h"

#include <cmath>
#include <limits>
#include <new>
#include <sndfile.h>
#include <vector>

#include "binary_samples.h"
#include "file_bytes.h"
#include "wav_chunks.h"

namespace {

// Loads a WAV file's samples as floats in one of two ways. ReadWav has libsndfile read the header,
// refuses what is not supported or is cut short, and compares the data chunk that FindWavData
// locates with libsndfile's frame count. When they agree and the data is not big-endian,
// ReadSamples gets the chunk's place and layout; otherwise ReadThroughLibrary decodes block by
// block. Both work on the one descriptor that ReadableFile owns.
struct SoundFile {
    SNDFILE *file;
    ~SoundFile()
    {
        if (file)
            sf_close(file);
    }
};

// Serves the message for subtypes that PlainSamples refuses, so the accepted ones have no name
// here.
const char *EncodingName(int subtype)
{
    switch (subtype) {
    case SF_FORMAT_PCM_S8:
    case SF_FORMAT_PCM_U8: return "8-bit PCM";
    case SF_FORMAT_ULAW: return "u-law";
    case SF_FORMAT_ALAW: return "A-law";
    case SF_FORMAT_IMA_ADPCM:
    case SF_FORMAT_MS_ADPCM: return "ADPCM";
    case SF_FORMAT_GSM610: return "GSM 6.10";
    default: return "a compressed encoding";
    }
}

// How a sample of the subtype is stored, and the factor that libsndfile
// brings it to ±1.0 with when it reads doubles: the same values here.
bool PlainSamples(int subtype, SampleCode &code, double &scale)
{
    switch (subtype) {
    // A 16-bit sample of -32768 becomes exactly -1.0, and 32767 just under 1.0.
    case SF_FORMAT_PCM_16: code = SampleCode::I16, scale = 1.0 / 0x8000; return true;
    case SF_FORMAT_PCM_24: code = SampleCode::I24, scale = 1.0 / 0x800000; return true;
    case SF_FORMAT_PCM_32: code = SampleCode::I32, scale = 1.0 / 0x80000000u; return true;
    case SF_FORMAT_FLOAT: code = SampleCode::F32, scale = 1.0; return true;
    case SF_FORMAT_DOUBLE: code = SampleCode::F64, scale = 1.0; return true;
    default: return false;
    }
}

int BytesOf(SampleCode code)
{
    // The final 4 stands for both I32 and F32.
    return code == SampleCode::I16 ? 2 : code == SampleCode::I24 ? 3 : code == SampleCode::F64 ? 8 : 4;
}

// The samples through libsndfile itself, for a layout not read as it lies.
Reason ReadThroughLibrary(SNDFILE *sound, const SF_INFO &info, double gain, WaveformVisitor *visitor, FormatData &data,
    bool &finite, std::string &error)
{
    // Integers to ±1.0 at full scale; float samples as they are.
    sf_command(sound, SFC_SET_NORM_DOUBLE, nullptr, SF_TRUE);
    // Fits, because ReadWav has refused frame counts above the int32_t maximum.
    auto count = int32_t(info.frames);
    try {
        data.channels.resize(size_t(info.channels));
    } catch (const std::bad_alloc &) {
        return Reason::NoMemory;
    }
    for (auto &channel : data.channels) {
        channel.samples.reset(new (std::nothrow) float[size_t(count)]);
        if (!channel.samples)
            return Reason::NoMemory;
    }
    constexpr sf_count_t kBlock = 8192;
    std::vector<double> block;
    try {
        // Holds interleaved frames: for stereo, 8192 * 2 = 16384 doubles.
        block.resize(size_t(kBlock) * size_t(info.channels));
    } catch (const std::bad_alloc &) {
        return Reason::NoMemory;
    }
    int32_t done = 0;
    while (done < count) {
        sf_count_t want = std::min<sf_count_t>(kBlock, count - done);
        sf_count_t got = sf_readf_double(sound, block.data(), want);
        // A short read is either an error that libsndfile reports or the early end of the data;
        // sf_error tells them apart for the message.
        if (got != want) {
            if (sf_error(sound) != SF_ERR_NO_ERROR)
                error = std::string("libsndfile fails part way through it: ") + sf_strerror(sound);
            else
                error = "a truncated WAV file: it ends after " + std::to_string(done + got) + " of its " +
                    std::to_string(count) + " frames";
            return Reason::BadFormat;
        }
        for (sf_count_t f = 0; f < got; ++f) {
            // Channel c of frame f is at f * channels + c, so in stereo frame 2, channel 1 is item
            // 5. The gain is applied in double, and the result is rounded to float once.
            for (int c = 0; c < info.channels; ++c)
                data.channels[size_t(c)].samples[size_t(done + f)] = float(block[size_t(f * info.channels + c)] * gain);
        }
        done += int32_t(got);
    }
    data.count = count;
    finite = false;  // not looked at: the caller checks
    if (visitor) {
        // On this path the visitor sees nothing until every sample is in place, then gets the
        // whole range as one piece.
        visitor->Counted(data.channels[0].samples.get(), count);
        visitor->Loaded(0, count);
    }
    return Reason::None;
}

}  // namespace

Reason ReadWav(
    const char *path, double gain, WaveformVisitor *visitor, FormatData &data, bool &finite, std::string &error)
{
    // Opened here, as every file is: libsndfile would open a FIFO and wait.
    ReadableFile file;
    if (file.Open(path) != Reason::None)
        return Reason::CannotOpen;
    SF_INFO info{};
    // SF_FALSE leaves the descriptor to file when sound is closed. As sound is declared after file
    // it is destroyed first, so libsndfile lets go before the descriptor closes.
    SoundFile sound{sf_open_fd(file.Handle(), SFM_READ, &info, SF_FALSE)};
    if (!sound.file) {
        // There is no handle after a failed open; with null, sf_strerror describes that last
        // failure.
        error = std::string("libsndfile cannot read it as a sound file: ") + sf_strerror(nullptr);
        return Reason::BadFormat;
    }
    int type = info.format & SF_FORMAT_TYPEMASK;
    int subtype = info.format & SF_FORMAT_SUBMASK;
    if (type != SF_FORMAT_WAV && type != SF_FORMAT_WAVEX && type != SF_FORMAT_RF64) {
        error = "a sound file, but no WAV file";
        return Reason::BadFormat;
    }
    SampleCode code;
    double scale;
    if (!PlainSamples(subtype, code, scale)) {
        error = std::string("a WAV file of ") + EncodingName(subtype) +
            ", which is not read: integer PCM of 16, 24 or 32 bits or float of 32 or 64 bits are";
        return Reason::BadFormat;
    }
    // At least one channel keeps frameBytes below from being zero and gives the visitor a first
    // channel; the limit on frames allows the int32_t counts.
    if (info.channels < 1 || info.frames < 0 || info.frames > std::numeric_limits<int32_t>::max()) {
        error = "a WAV file of " + std::to_string(info.frames) + " frames of " + std::to_string(info.channels) +
            " channels, more than is read";
        return Reason::BadFormat;
    }
    data.sampleRateHz = info.samplerate;
    // libsndfile reads as many frames as the file holds of what its header
    // gives: a header that gives more is a file cut short, refused as such.
    WavDataChunk chunk;
    bool found = FindWavData(file.Handle(), file.Size(), chunk);
    // The subtraction cannot go negative: FindWavData accepts a chunk only if its 8-byte header
    // lies within the file, so offset is at most Size().
    if (found && chunk.bytes > uint64_t(file.Size() - chunk.offset)) {
        error = "a truncated WAV file: its data chunk gives " + std::to_string(chunk.bytes) + " bytes, it holds " +
            std::to_string(file.Size() - chunk.offset);
        return Reason::BadFormat;
    }
    const int64_t frameBytes = int64_t(BytesOf(code)) * info.channels;
    // For 16-bit stereo a frame takes 4 bytes, so a chunk of 4000 bytes must match 1000 frames.
    // The division drops an incomplete last frame. If the two counts differ, the layout is not
    // what this arithmetic assumes, and libsndfile does the decoding.
    bool asItLies =
        found && (info.format & SF_FORMAT_ENDMASK) != SF_ENDIAN_BIG && int64_t(chunk.bytes) / frameBytes == info.frames;
    if (!asItLies)
        return ReadThroughLibrary(sound.file, info, gain, visitor, data, finite, error);
    SampleSource source;
    // Only lent: file stays open until ReadSamples has returned.
    source.fd = file.Handle();
    source.offset = chunk.offset;
    source.frames = info.frames;
    source.channels = info.channels;
    source.code = code;
    source.scale = scale;
    source.gain = gain;
    return ReadSamples(source, data, finite, visitor);
}
