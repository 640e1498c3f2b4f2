// SPDX-License-Identifier: GPL-3.0-or-later
#include "measure_run.h"

#include <QGuiApplication>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <memory>

#include "board_session.h"
#include "command_line.h"
#include "exit_status.h"
#include "measure_options.h"
#include "measure_plot.h"
#include "measure_report.h"

namespace {

// Takes a measurement from command-line arguments to an exit status. RunMeasure reads the limits,
// opens the board, lets the static sweep and the sine capture each fill their part of one
// MeasureReport, and then has the figures judged. The report goes to stdout, while errors and
// progress go to stderr, so piped JSON stays whole. A step that fails before the report is printed
// ends the run with its own status and no report.
void Say(const std::string &text)
{
    std::fprintf(stderr, "tandrel-measure: %s\n", text.c_str());
}

std::string Iso8601Now()
{
    std::time_t now = std::time(nullptr);
    // The time is broken down as UTC because the format ends in a literal Z. The text takes 20
    // characters and a terminator, well within the buffer.
    std::tm utc{};
    gmtime_r(&now, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return text;
}

// On a terminal, how far a sweep has got and how long it has left.
class TerminalProgress {
public:
    // Time counts from construction, so the object is made just before the sweep. The steady clock
    // keeps a change of the system time out of the estimate.
    TerminalProgress() : m_on(isatty(STDERR_FILENO)), m_start(std::chrono::steady_clock::now()) {}
    void operator()(int64_t done, int64_t total)
    {
        if (!m_on)
            return;
        double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - m_start).count();
        // Assumes the remaining codes take as long as those done: 100 of 400 codes in 5 s leaves 5
        // / 100 * 300 = 15 s. Zero done would divide by zero, so it shows 0.
        double left = done ? elapsed / static_cast<double>(done) * static_cast<double>(total - done) : 0;
        // The carriage return redraws the same line, and the trailing spaces cover the end of a
        // longer one before it.
        std::fprintf(stderr, "\rcode %lld of %lld, %.0f s so far, about %.0f s left   ", static_cast<long long>(done),
            static_cast<long long>(total), elapsed, left);
        if (done == total)
            std::fputc('\n', stderr);
        std::fflush(stderr);
    }

private:
    bool m_on;
    std::chrono::steady_clock::time_point m_start;
};

bool WriteFile(const std::string &path, const std::string &text)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    // Flushing first brings a failed buffered write into the result; a failed open shows here too.
    return static_cast<bool>(out.flush());
}

}  // namespace

int RunMeasure(const std::vector<std::string> &args)
{
    MeasureOptions options;
    std::string error;
    if (!ParseMeasureOptions(args, options, error)) {
        std::fputs(UsageErrorLine("tandrel-measure", error).c_str(), stderr);
        return kExitUsage;
    }
    if (options.help) {
        std::fputs(MeasureUsage().c_str(), stdout);
        return kExitDone;
    }
    if (options.version) {
        std::printf("tandrel-measure %s\n", TANDREL_MEASURE_VERSION);
        return kExitDone;
    }
    Limits limits;
    // Read before the board is opened, so an unreadable limits file ends the run without touching
    // the device.
    if (!options.limitsFile.empty()) {
        int status = 0;
        if (!ReadLimits(options.limitsFile, limits, status, error)) {
            Say(error);
            return status;
        }
    }

    BoardSession board;
    if (int status = board.Open(options.device, options.rangeCode, options.channel, options.input, error)) {
        Say(error);
        return status;
    }
    MeasureReport report;
    report.version = TANDREL_MEASURE_VERSION;
    report.date = Iso8601Now();
    report.device = options.device;
    report.backend = board.Simulated() ? "simulated" : "comedi";
    report.serial = options.serial;
    report.channel = options.channel;
    report.input = options.input;
    report.rangeCode = options.rangeCode;
    report.rangeLabel = options.rangeLabel;
    const Range &range = board.OutputRange();
    report.unit = UnitOf(range);
    report.low = range.low;
    report.high = range.high;
    report.steps = board.Steps();
    report.method = board.Method();

    if (options.staticTest) {
        std::vector<int64_t> codes = SweepCodes(options.codes, board.Steps());
        // The estimate takes 0.03 s a code: 1000 codes are announced as about 30 s.
        if (isatty(STDERR_FILENO) && !board.Simulated())
            std::fprintf(stderr, "static: %zu codes, %d readings each, about %.0f s\n", codes.size(), options.average,
                static_cast<double>(codes.size()) * 0.03);
        TerminalProgress progress;
        std::vector<CodeReading> readings;
        if (int status = board.Sweep(codes, options.average, std::ref(progress), readings, error)) {
            Say(error);
            return status;
        }
        report.statics = ComputeStaticFigures(readings, {range.low, range.high, range.zero, board.Steps()});
        report.codes = static_cast<int64_t>(codes.size());
        report.average = options.average;
    }
    if (options.dynamicTest) {
        std::vector<double> samples;
        if (int status = board.Sine(options.samples, options.cycles, samples, error)) {
            Say(error);
            return status;
        }
        DynamicOptions dynamic;
        // Half the span, so a range of -10 to 10 gives 10 and one of 0 to 10 gives 5.
        dynamic.fullScaleAmplitude = (range.high - range.low) / 2;
        // A sine with a whole number of cycles in the record falls in the bin of that number: 7
        // cycles, bin 7.
        dynamic.fundamentalBin = static_cast<size_t>(options.cycles);
        report.dynamics = ComputeDynamicFigures(samples, dynamic);
        report.samples = options.samples;
        report.cycles = options.cycles;
    }
    JudgeFigures(report, limits);

    std::fputs((options.json ? ReportJson(report) : ReportText(report)).c_str(), stdout);
    // The report is already on stdout, so a failure here loses only this file and the plot after
    // it.
    if (!options.junitFile.empty() && !WriteFile(options.junitFile, ReportJunit(report))) {
        Say(options.junitFile + ": cannot be written");
        return kExitIo;
    }
    if (!options.plotFile.empty()) {
        // Fonts for the picture's text, without a display.
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        // QGuiApplication keeps references to argc and argv, so these must outlive it.
        int argc = 1;
        char name[] = "tandrel-measure";
        char *argv[] = {name, nullptr};
        QGuiApplication app(argc, argv);
        if (!WritePlot(options.plotFile, report, error)) {
            Say(error);
            return kExitIo;
        }
    }
    // Reached only once every requested file is written; a missed limit then gives
    // kExitOutputFault.
    return report.Passed() ? kExitDone : kExitOutputFault;
}
