// SPDX-License-Identifier: GPL-3.0-or-later
// What tandrel-measure found, as a table for people, one JSON document, and
// a JUnit XML report of one test case a figure for CI systems.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "dynamic_figures.h"
#include "figure_limits.h"
#include "static_figures.h"

struct MeasureReport {
    std::string tool = "tandrel-measure", version, date;
    std::string device, backend, serial;
    int channel = 0, input = 0;
    int rangeCode = 0;
    std::string rangeLabel, unit;
    double low = 0, high = 0;
    int64_t steps = 65536;
    std::string method;
    // --static
    std::optional<StaticFigures> statics;
    int64_t codes = 0;
    int average = 0;
    // --dynamic
    std::optional<DynamicFigures> dynamics;
    int64_t samples = 0, cycles = 0;
    // Every figure measured, with its limit and verdict.
    std::vector<Figure> figures;

    // True when every figure with a limit meets it.
    bool Passed() const;
};

// Judges every figure measured against the limits.
void JudgeFigures(MeasureReport &report, const Limits &limits);

std::string ReportText(const MeasureReport &report);
std::string ReportJson(const MeasureReport &report);
std::string ReportJunit(const MeasureReport &report);
