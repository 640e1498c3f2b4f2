// TEMPORARY STAND-IN for waveform/WaveformReader.h, to be deleted once the
// console's own reader is on this branch. Same declaration.
#pragma once

#include <cstdint>
#include <memory>

enum class WaveformRead { Loaded, CannotOpen, ReadFailed, NoMemory };
// On Loaded, samples holds exactly count values (non-null, length zero for a file of no lines); otherwise null.
WaveformRead ReadWaveformFile(const char *path, std::unique_ptr<float[]> &samples, int32_t &count);
