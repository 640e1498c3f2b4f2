// SPDX-License-Identifier: GPL-3.0-or-later
// How fast `tandrel-view --stats` reads each format, set against the best
// reader of that format at hand, every figure a whole process timed from
// its start to its end, all of them in turn in one run, so that a change of
// the machine's load falls on each alike:
//
//   .npy, float32, 64 Mi samples   ÷ the same samples as text; ÷ numpy.load and min, max, mean
//   raw float32, 64 Mi samples     ÷ the same samples as text; ÷ numpy.fromfile and min, max, mean
//   WAV 16-bit, 64 Mi samples      ÷ a C program reading it with libsndfile's sf_readf_float
//   CSV, 10 M rows x 3 and a header ÷ the viewer on one core; ÷ polars and DuckDB under Node, where
//                                   their npm packages are at hand; ÷ numpy.loadtxt and Python's csv module, once
//
// Then a hash of every float that the readers give for each of the files,
// and for smaller files of every other layout, so that a change to a reader
// shows whether its output stayed as it was.
//
//   format_benchmark [folder] [--runs N] [--quick] [--hashes]
//
// Writes its files into folder (default: a temporary folder), about 2 GB;
// --quick writes a sixteenth of each, --hashes times nothing. Polars and DuckDB
// come from npm (Debian has neither): `npm install nodejs-polars
// @duckdb/node-api` in a folder of its own and NODE_PATH set to its
// node_modules; a peer that Node cannot find is skipped with a line saying so.
// Node's own start-up, which each of their whole processes pays, is timed
// beside them. The threads are those of the process's CPU affinity: run
// it under `taskset -c 0-7` for eight cores. Runs default to 5.
#include <QTemporaryDir>
#include <algorithm>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sched.h>
#include <sndfile.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "bench_helpers.h"
#include "waveform_formats.h"

namespace {

// A sine with noise in ±5, the same every run.
std::vector<float> Samples(int64_t count)
{
    std::vector<float> s(static_cast<size_t>(count));
    uint64_t x = 88172645463325252ULL;
    for (int64_t i = 0; i < count; ++i) {
        x ^= x << 13, x ^= x >> 7, x ^= x << 17;
        s[size_t(i)] = float(4.5 * std::sin(double(i) * 0.001) + double(x >> 40) / double(1 << 24) * 0.5 - 0.25);
    }
    return s;
}

void WriteNpy(const std::string &path, const char *descr, const void *data, size_t itemSize, int64_t rows, int columns)
{
    std::string shape =
        columns == 1 ? std::to_string(rows) + "," : std::to_string(rows) + ", " + std::to_string(columns);
    std::string header = "{'descr': '" + std::string(descr) + "', 'fortran_order': False, 'shape': (" + shape + "), }";
    header += std::string(63 - (10 + header.size()) % 64, ' ') + "\n";
    Writer w(path);
    std::fwrite("\x93NUMPY\x01\x00", 1, 8, w.f);
    unsigned char length[2] = {uint8_t(header.size() & 0xff), uint8_t(header.size() >> 8)};
    std::fwrite(length, 1, 2, w.f);
    std::fwrite(header.data(), 1, header.size(), w.f);
    std::fwrite(data, itemSize, size_t(rows * columns), w.f);
}

void WriteRaw(const std::string &path, const void *data, size_t bytes)
{
    Writer w(path);
    std::fwrite(data, 1, bytes, w.f);
}

void WriteText(const std::string &path, const std::vector<float> &s)
{
    Writer w(path);
    for (float v : s)
        std::fprintf(w.f, "%.9g\n", double(v));
}

void WriteWav(const std::string &path, int subtype, int channels, const std::vector<float> &s)
{
    SF_INFO info{};
    info.samplerate = 100000;
    info.channels = channels;
    info.format = SF_FORMAT_WAV | subtype;
    SNDFILE *file = sf_open(path.c_str(), SFM_WRITE, &info);
    std::vector<float> scaled(s.size());
    for (size_t i = 0; i < s.size(); ++i)
        scaled[i] = s[i] / 5.0f;
    sf_writef_float(file, scaled.data(), sf_count_t(s.size()) / channels);
    sf_close(file);
}

void WriteCsv(const std::string &path, int64_t rows)
{
    Writer w(path);
    std::fputs("time,out A,out B\n", w.f);
    uint32_t x = 1;
    for (int64_t i = 0; i < rows; ++i) {
        x = x * 1664525u + 1013904223u;
        std::fprintf(w.f, "%.6f,%s%u.%04u,%.3e\n", double(i) * 1e-5, (x & 1) ? "-" : "", (x >> 8) % 10,
            (x >> 4) % 10000, double(x >> 12) * 1e-6);
    }
}

double Now()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Runs the program with its arguments, on one core if asked, its output
// thrown away: its seconds from start to end, or -1 when it failed.
double Process(const std::vector<std::string> &argv, bool oneCore = false)
{
    std::vector<char *> args;
    args.reserve(argv.size() + 1);
    for (const auto &a : argv)
        args.push_back(const_cast<char *>(a.c_str()));
    args.push_back(nullptr);
    double start = Now();
    pid_t pid = fork();
    if (pid == 0) {
        if (oneCore) {
            cpu_set_t allowed, one;
            sched_getaffinity(0, sizeof allowed, &allowed);
            CPU_ZERO(&one);
            for (int c = 0; c < CPU_SETSIZE; ++c) {
                if (CPU_ISSET(c, &allowed)) {
                    CPU_SET(c, &one);
                    break;
                }
            }
            sched_setaffinity(0, sizeof one, &one);
        }
        int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        execvp(args[0], args.data());
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    double seconds = Now() - start;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? seconds : -1;
}

// A program to time, and its times.
struct Program : Times {
    Program(std::string name, std::vector<std::string> arguments, bool pinned = false, int most = 0)
        : what(std::move(name)), argv(std::move(arguments)), oneCore(pinned), mostRuns(most)
    {
    }
    std::string what;
    std::vector<std::string> argv;
    bool oneCore;
    int mostRuns;  // 0: every run; else at most these
};

// Runs each program of a group in turn, runs times, and prints each, against
// the first where ratios are asked for.
void Compare(const std::string &goal, std::vector<Program> group, int runs, bool ratios = true)
{
    if (runs == 0)
        return;
    for (int run = 0; run < runs; ++run) {
        for (Program &t : group) {
            if (t.mostRuns == 0 || run < t.mostRuns) {
                double s = Process(t.argv, t.oneCore);
                if (s < 0)
                    std::printf("  %s failed\n", t.what.c_str());
                else
                    t.runs.push_back(s);
            }
        }
    }
    std::printf("%s\n", goal.c_str());
    const Program &ours = group[0];
    for (const Program &t : group) {
        std::printf("  %-44s best %7.3f s  median %7.3f s", t.what.c_str(), t.Best(), t.Median());
        if (ratios && &t != &ours)
            std::printf(
                "   tandrel ÷ this: best %5.2f, median %5.2f", ours.Best() / t.Best(), ours.Median() / t.Median());
        std::printf("\n");
    }
    std::fflush(stdout);
}

// FNV-1a over every float of every channel, in order.
uint64_t HashOf(const FormatData &data)
{
    uint64_t hash = 14695981039346656037ULL;
    for (const auto &channel : data.channels) {
        const auto *bytes = reinterpret_cast<const unsigned char *>(channel.samples.get());
        for (int64_t i = 0; i < int64_t(data.count) * 4; ++i)
            hash = (hash ^ bytes[i]) * 1099511628211ULL;
    }
    return hash;
}

// Whether Node is on the path and finds the npm package.
bool NodeFinds(const std::string &package)
{
    return Process({"node", "-e", "require.resolve('" + package + "')"}) >= 0;
}

double LoadAverage()
{
    double load[1] = {0};
    return getloadavg(load, 1) == 1 ? load[0] : NAN;
}

}  // namespace

int main(int argc, char **argv)
{
    std::vector<std::string> rest(argv + 1, argv + argc);
    int runs = 5;
    bool quick = false, timed = true;
    for (size_t i = 0; i < rest.size();) {
        if (rest[i] == "--quick" || rest[i] == "--hashes") {
            if (rest[i] == "--quick")
                quick = true;
            else
                timed = false;
            rest.erase(rest.begin() + long(i));
        } else if (rest[i] == "--runs" && i + 1 < rest.size()) {
            runs = std::max(1, std::atoi(rest[i + 1].c_str()));
            rest.erase(rest.begin() + long(i), rest.begin() + long(i) + 2);
        } else {
            ++i;
        }
    }
    QTemporaryDir temporary;
    std::string dir = rest.empty() ? temporary.path().toStdString() : rest[0];
    cpu_set_t allowed;
    sched_getaffinity(0, sizeof allowed, &allowed);
    std::printf(
        "%d allowed cores, %d runs; load average at the start %.2f\n", CPU_COUNT(&allowed), runs, LoadAverage());

    const int64_t samples = quick ? int64_t(1) << 22 : int64_t(1) << 26;
    const int64_t rows = quick ? 625'000 : 10'000'000;
    std::vector<float> s = Samples(samples);
    auto path = [&](const char *name) { return dir + "/" + name; };
    WriteNpy(path("f4.npy"), "<f4", s.data(), 4, samples, 1);
    WriteRaw(path("f4.f32"), s.data(), s.size() * 4);
    WriteText(path("f4.txt"), s);
    WriteWav(path("pcm16.wav"), SF_FORMAT_PCM_16, 1, s);
    WriteCsv(path("columns.csv"), rows);
    const std::string view = TANDREL_VIEW, python = "/usr/bin/python3";
    auto stats = [&](const char *name, std::vector<std::string> more = {}) {
        std::vector<std::string> a = {view, "--stats"};
        a.insert(a.end(), more.begin(), more.end());
        a.push_back(path(name));
        return a;
    };
    auto numpy = [&](const std::string &load, const char *name) {
        return std::vector<std::string>{
            python, "-c", "import numpy, sys; a = " + load + "; print(a.size, a.min(), a.max(), a.mean())", path(name)};
    };
    int slowRuns = quick ? 2 : 1;
    if (!timed)
        runs = slowRuns = 0;

    std::string many = quick ? "4 Mi samples" : "64 Mi samples", lines = quick ? "625 k rows" : "10 M rows";
    Compare(".npy float32, " + many + " (goals: at most 1.2x the text, at most 0.5x numpy)",
        {{"tandrel-view --stats f4.npy", stats("f4.npy")}, {"tandrel-view --stats f4.txt (text)", stats("f4.txt")},
            {"numpy.load + min, max, mean", numpy("numpy.load(sys.argv[1])", "f4.npy")}},
        runs);
    Compare("raw float32, " + many + " (goals: at most 1.2x the text, at most 0.5x numpy)",
        {{"tandrel-view --stats f4.f32", stats("f4.f32")}, {"tandrel-view --stats f4.txt (text)", stats("f4.txt")},
            {"numpy.fromfile + min, max, mean", numpy("numpy.fromfile(sys.argv[1], '<f4')", "f4.f32")}},
        runs);
    Compare("WAV 16-bit, " + many + " (goal: at most 1.0x libsndfile in C)",
        {{"tandrel-view --stats pcm16.wav", stats("pcm16.wav")},
            {"sf_readf_float in C + min, max, mean", {SNDFILE_READ, path("pcm16.wav")}}},
        runs);
    // Each column's count, minimum, maximum and mean, as --stats gives them.
    std::vector<Program> csv = {{"tandrel-view --stats --format csv", stats("columns.csv", {"--format", "csv"})},
        {"the same on one core", stats("columns.csv", {"--format", "csv"}), true}};
    std::vector<Program> node = {{"node -e 0 (Node's start-up alone)", {"node", "-e", "0"}}};
    if (NodeFinds("nodejs-polars")) {
        csv.push_back({"polars (nodejs-polars) + min, max, mean",
            {"node", "-e",
                "const pl = require('nodejs-polars'); const df = pl.readCSV(process.argv[1], {hasHeader: true});\n"
                "for (const c of df.columns) { const s = df.getColumn(c); console.log(c, s.len(), s.min(), s.max(), "
                "s.mean()); }",
                path("columns.csv")}});
        node.push_back({"node: require('nodejs-polars') alone", {"node", "-e", "require('nodejs-polars')"}});
    } else {
        std::printf("polars skipped: Node does not find nodejs-polars (npm install it, NODE_PATH to it)\n");
    }
    if (NodeFinds("@duckdb/node-api")) {
        std::string columns;
        for (const char *c : {"time", "out A", "out B"})
            columns +=
                std::string(columns.empty() ? "" : ", ") + "min(\"" + c + "\"), max(\"" + c + "\"), avg(\"" + c + "\")";
        csv.push_back({"DuckDB (@duckdb/node-api) + min, max, mean",
            {"node", "-e",
                "const {DuckDBInstance} = require('@duckdb/node-api'); (async () => {\n"
                "const db = await DuckDBInstance.create(':memory:'); const c = await db.connect();\n"
                "const r = await c.runAndReadAll(`SELECT count(*), " +
                    columns +
                    " FROM read_csv('${process.argv[1].replace(/'/g, \"''\")}', header = true)`);\n"
                    "console.log(r.getRows()); })();",
                path("columns.csv")}});
        node.push_back({"node: require('@duckdb/node-api') alone", {"node", "-e", "require('@duckdb/node-api')"}});
    } else {
        std::printf("DuckDB skipped: Node does not find @duckdb/node-api (npm install it, NODE_PATH to it)\n");
    }
    csv.push_back({"numpy.loadtxt + min, max, mean",
        numpy("numpy.loadtxt(sys.argv[1], delimiter=',', skiprows=1, dtype='f4')", "columns.csv"), false, slowRuns});
    csv.push_back({"Python's csv module + min, max, mean",
        {python, "-c",
            "import csv, sys\nwith open(sys.argv[1], newline='') as f:\n r = csv.reader(f); next(r)\n"
            " v = [float(row[0]) for row in r]\nprint(len(v), min(v), max(v), sum(v) / len(v))",
            path("columns.csv")},
        false, slowRuns});
    Compare("CSV, " + lines + " x 3 with a header (goal: at most 0.8x polars)", csv, runs);
    if (node.size() > 1)
        Compare("Node's start-up and the package's loading, paid by each of the peers above", node, runs, false);
    std::printf("load average at the end %.2f\n", LoadAverage());

    // Smaller files of the other layouts, for their hashes.
    std::vector<float> few(s.begin(), s.begin() + (1 << 20));
    std::vector<double> wide(few.begin(), few.end());
    std::vector<int16_t> codes(few.size());
    for (size_t i = 0; i < few.size(); ++i)
        codes[i] = int16_t(std::lround(few[i] * 6000));
    WriteNpy(path("f8x2.npy"), "<f8", wide.data(), 8, int64_t(wide.size() / 2), 2);
    WriteNpy(path("i2.npy"), "<i2", codes.data(), 2, int64_t(codes.size()), 1);
    WriteNpy(path("f4x4.npy"), "<f4", few.data(), 4, int64_t(few.size() / 4), 4);
    WriteRaw(path("i2.i16"), codes.data(), codes.size() * 2);
    WriteWav(path("pcm24x2.wav"), SF_FORMAT_PCM_24, 2, few);
    WriteWav(path("pcm32.wav"), SF_FORMAT_PCM_32, 1, few);
    WriteWav(path("pcm16x3.wav"), SF_FORMAT_PCM_16, 3, std::vector<float>(few.begin(), few.begin() + 999999));
    WriteWav(path("float.wav"), SF_FORMAT_FLOAT, 2, few);
    WriteWav(path("double.wav"), SF_FORMAT_DOUBLE, 1, few);
    struct Hashed {
        const char *name;
        WaveFormat format;
        double gain;
    };
    std::printf("hashes of every float read (FNV-1a over the channels in order):\n");
    for (const Hashed &h : std::vector<Hashed>{{"f4.npy", WaveFormat::Auto, 1}, {"f4.f32", WaveFormat::Auto, 1},
             {"f4.f32", WaveFormat::Auto, 0.3}, {"f4.txt", WaveFormat::Auto, 1}, {"pcm16.wav", WaveFormat::Auto, 1},
             {"pcm16.wav", WaveFormat::Auto, 2.5}, {"columns.csv", WaveFormat::Csv, 1},
             {"f8x2.npy", WaveFormat::Auto, 1}, {"i2.npy", WaveFormat::Auto, 1}, {"f4x4.npy", WaveFormat::Auto, 1},
             {"i2.i16", WaveFormat::Auto, 1}, {"i2.i16", WaveFormat::Auto, 1.7}, {"pcm24x2.wav", WaveFormat::Auto, 1},
             {"pcm24x2.wav", WaveFormat::Auto, 0.9}, {"pcm32.wav", WaveFormat::Auto, 1},
             {"pcm16x3.wav", WaveFormat::Auto, 1}, {"float.wav", WaveFormat::Auto, 1},
             {"float.wav", WaveFormat::Auto, 3}, {"double.wav", WaveFormat::Auto, 1}}) {
        FormatOptions options;
        options.format = h.format;
        options.gain = h.gain;
        FormatData data;
        Outcome outcome = ReadFormatFile(path(h.name).c_str(), options, data);
        std::printf("  %-12s gain %-4g %s %zu x %d  %016llx\n", h.name, h.gain,
            outcome ? "loaded" : OutcomeWords(outcome).c_str(), data.channels.size(), data.count,
            (unsigned long long)HashOf(data));
    }
    return 0;
}
