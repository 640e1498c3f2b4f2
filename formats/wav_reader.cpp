// SPDX-License-Identifier: GPL-3.0-or-later
#include "wav_reader.h"

#include <fcntl.h>
#include <limits>
#include <new>
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

struct SoundFile {
    SNDFILE *file;
    ~SoundFile()
    {
        if (file)
            sf_close(file);
    }
};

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

}  // namespace

Reason ReadWav(const char *path, double gain, FormatData &data, std::string &error)
{
    // libsndfile would open a FIFO and wait; the same rule as for every file.
    struct stat st;
    if (stat(path, &st) != 0 || !S_ISREG(st.st_mode) || access(path, R_OK) != 0)
        return Reason::CannotOpen;
    SF_INFO info{};
    SoundFile sound{sf_open(path, SFM_READ, &info)};
    if (!sound.file) {
        error = std::string("libsndfile cannot read it as a sound file: ") + sf_strerror(nullptr);
        return Reason::BadFormat;
    }
    int type = info.format & SF_FORMAT_TYPEMASK;
    int subtype = info.format & SF_FORMAT_SUBMASK;
    if (type != SF_FORMAT_WAV && type != SF_FORMAT_WAVEX && type != SF_FORMAT_RF64) {
        error = "a sound file, but no WAV file";
        return Reason::BadFormat;
    }
    if (subtype != SF_FORMAT_PCM_16 && subtype != SF_FORMAT_PCM_24 && subtype != SF_FORMAT_PCM_32 &&
        subtype != SF_FORMAT_FLOAT && subtype != SF_FORMAT_DOUBLE) {
        error = std::string("a WAV file of ") + EncodingName(subtype) +
            ", which is not read: integer PCM of 16, 24 or 32 bits or float of 32 or 64 bits are";
        return Reason::BadFormat;
    }
    if (info.channels < 1 || info.frames < 0 || info.frames > std::numeric_limits<int32_t>::max()) {
        error = "a WAV file of " + std::to_string(info.frames) + " frames of " + std::to_string(info.channels) +
            " channels, more than is read";
        return Reason::BadFormat;
    }
    // Integers to ±1.0 at full scale; float samples as they are.
    sf_command(sound.file, SFC_SET_NORM_DOUBLE, nullptr, SF_TRUE);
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
        block.resize(size_t(kBlock) * size_t(info.channels));
    } catch (const std::bad_alloc &) {
        return Reason::NoMemory;
    }
    int32_t done = 0;
    while (done < count) {
        sf_count_t want = std::min<sf_count_t>(kBlock, count - done);
        sf_count_t got = sf_readf_double(sound.file, block.data(), want);
        if (got != want) {
            if (sf_error(sound.file) != SF_ERR_NO_ERROR)
                error = std::string("libsndfile fails part way through it: ") + sf_strerror(sound.file);
            else
                error = "a truncated WAV file: it ends after " + std::to_string(done + got) + " of its " +
                    std::to_string(count) + " frames";
            return Reason::BadFormat;
        }
        for (sf_count_t f = 0; f < got; ++f) {
            for (int c = 0; c < info.channels; ++c)
                data.channels[size_t(c)].samples[size_t(done + f)] = float(block[size_t(f * info.channels + c)] * gain);
        }
        done += int32_t(got);
    }
    data.count = count;
    data.sampleRateHz = info.samplerate;
    return Reason::None;
}
