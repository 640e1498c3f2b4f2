// SPDX-License-Identifier: GPL-3.0-or-later
// A waveform file as the viewer holds it: the samples exactly as the
// console's loader reads them, their min/max summary and their mean, and
// what follows from a clock period and an output range.
#pragma once

#include <QString>
#include <cstdint>
#include <memory>
#include <vector>

#include "converter.h"
#include "min_max_pyramid.h"
#include "outcome.h"
#include "waveform_file.h"
#include "waveform_formats.h"

// One trace: a file's samples, or one channel's of a file of several.
struct Waveform {
    QString path;
    QString name;                          // as shown: the file's name, with its channel's for a file of several
    WaveFormat format = WaveFormat::Auto;  // as asked for: Auto goes by the file's name and start
    std::unique_ptr<float[]> samples;
    int32_t count = 0;
    int channel = 0, channels = 1;  // of its file: a pass of it is count times channels samples, interleaved
    int64_t lost = 0;               // samples a capture lost: NaN in samples, drawn as a break
    double mean = 0;                // NaN for a file of no lines
    MinMaxPyramid summary;
    WaveformCensus census;  // the lines that are not plain numbers, which the viewer points out
    // The samples below outsideLow or above outsideHigh, counted as they
    // loaded for the range that OpenWaveform was given; -1 for none given.
    double outsideLow = 0, outsideHigh = 0;
    int64_t outsideCount = -1;
};

// Reads the file, in format or else by its name and start (DetectFormat):
// a trace a channel, in the file's order. The simulated board's capture, by
// its first line, when the format goes by the file (capture_file.h). On
// failure returns none, and outcome says why (file_problem.h puts it in the
// viewer's words). With a range, also counts the samples outside it, piece
// by piece while each is in the cache, for StatsOf in that range.
std::vector<std::unique_ptr<Waveform>> OpenWaveforms(
    const QString &path, Outcome &outcome, WaveFormat format = WaveFormat::Auto, const Range *outside = nullptr);
// The first trace of OpenWaveforms, or null.
std::unique_ptr<Waveform> OpenWaveform(
    const QString &path, Outcome &outcome, WaveFormat format = WaveFormat::Auto, const Range *outside = nullptr);

struct WaveformStats {
    int32_t samples;
    float min, max;  // NaN for a file of no lines
    double mean;
    double durationS;  // samples times the clock period, those lost among them
    int64_t lost;      // samples a capture lost
    int64_t outside;   // samples below the range's low end or above its high end
};

WaveformStats StatsOf(const Waveform &w, double clockUs, const Range &range);
