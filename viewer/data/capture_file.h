// SPDX-License-Identifier: GPL-3.0-or-later
// The simulated board's capture, read whole as a file to view: one line a
// produced sample, "value,index,due_us,code" (and ",channel" for a board of
// several channels), and "# gap: N samples lost from index K" (", channel C")
// where the writer lost samples; while several boards write to one capture,
// each line names its board after the channel (",channel,board", and a gap
// line ", board NAME"). Each board's channel is a trace of its own, every
// sample at its scan's place: the places of lost samples hold NaN, so that
// they count in the trace's length and duration and draw nothing. A capture
// that holds several outputs (each start appends, its scans from 0 again)
// gives each output's scans after the last one's.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "outcome.h"

struct CaptureTrace {
    std::string board;  // as its lines name it; empty where they name none
    uint32_t channel = 0;
    std::vector<float> samples;  // NaN where a sample was not captured
    int64_t lost = 0;            // how many
};

// Whether the file's first line is a capture's: a sample line of scan 0
// with its four or five fields, or a gap line.
bool LooksLikeCapture(const char *path);

// Reads the capture at path into one trace a channel of each board, the
// boards in the order they first write, channel 0 first. A
// line that is neither a sample's nor a gap's is passed over (counted in
// skipped, first line numbered from 1 in firstSkipped).
Outcome ReadCaptureFile(const char *path, std::vector<CaptureTrace> &traces, int64_t &skipped, int64_t &firstSkipped);
