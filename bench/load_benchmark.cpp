// SPDX-License-Identifier: GPL-3.0-or-later
// How fast the console loads waveform files, against the limit: a two-pass
// load of the same file on the same cores that parses nothing (NoParseLoad),
// run in turn with it. Every figure is the best and the median of the runs,
// and each is also given as a ratio to the reference's; one thread is also
// set against `wc -l`. The first load in a fresh process, which pays for the
// array's pages and the threads afresh, is timed in child processes, for the
// loader and for the reference alike. A hash of every loaded float shows
// that a change to the loader left its output as it was.
//
//   load_benchmark [folder] [--quick] [--threads N] [--runs N]
//
// Writes its files into folder (default: a temporary folder), about 2.3 GB
// of them at most; --quick writes only the 10-million-line ones. The threads
// are those of the process's CPU affinity unless --threads says otherwise
// (run it under `taskset -c 0-7` for eight cores); runs default to 5.
#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <sched.h>
#include <string>
#include <vector>

#include "bench_helpers.h"
#include "no_parse_load.h"
#include "proc_status.h"
#include "tandrel_dlg.h"
#include "waveform_reader.h"

namespace {

class Console : public CTandrelDlg {
public:
    using CTandrelDlg::LoadWaveformFile;
    ~Console() { delete[] m_pSamples; }
};

// Lines like -3.141593, varying, each ended by eol.
void WriteShort(const std::string &path, long lines, const char *eol)
{
    Writer w(path);
    uint32_t x = 1;
    for (long i = 0; i < lines; ++i) {
        x = x * 1664525u + 1013904223u;
        std::fprintf(w.f, "%s%u.%06u%s", (x & 1) ? "-" : "", (x >> 8) % 10, (x >> 4) % 1000000, eol);
    }
}

// Lines of every form: exponents, 17 to 20 digits, signs, leading blanks,
// trailing text, LF and CR LF.
void WriteMixed(const std::string &path, long lines)
{
    Writer w(path);
    uint64_t x = 7;
    for (long i = 0; i < lines; ++i) {
        x = x * 6364136223846793005ULL + 1442695040888963407ULL;
        unsigned r = unsigned(x >> 33);
        const char *eol = (r >> 20) & 1 ? "\r\n" : "\n";
        switch (r % 6) {
        case 0: std::fprintf(w.f, "%.6e%s", double(r % 100000) * 1e-7 - 0.005, eol); break;
        case 1:
            std::fprintf(w.f, "%llu%03u%s", (unsigned long long)(x >> 4) % 100000000000000000ULL, r % 1000, eol);
            break;
        case 2: std::fprintf(w.f, "  %+.4f%s", double(r % 20000) / 1000 - 10, eol); break;
        case 3: std::fprintf(w.f, "\t%.3f,%u,extra%s", double(r % 10000) / 1000, r % 97, eol); break;
        case 4: std::fprintf(w.f, "%.2fV%s", double(r % 1000) / 100, eol); break;
        case 5: std::fprintf(w.f, "-%u.%04uE+%u%s", r % 10, r % 10000, r % 30, eol); break;
        }
    }
}

void WriteBlankLines(const std::string &path, long lines)
{
    std::ofstream(path, std::ios::binary) << std::string(lines, '\n');
}

// One line: a number, then a gigabyte of text that does not count.
void WriteLongLine(const std::string &path)
{
    Writer w(path);
    std::fputs("-1.5", w.f);
    std::string block(1 << 20, 'x');
    for (int i = 0; i < 1024; ++i)
        std::fwrite(block.data(), 1, block.size(), w.f);
}

double Seconds(const std::function<void()> &work)
{
    QElapsedTimer timer;
    timer.start();
    work();
    return timer.nsecsElapsed() / 1e9;
}

unsigned AllowedCores()
{
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) != 0)
        return 1;
    return unsigned(std::max(1, CPU_COUNT(&set)));
}

// FNV-1a over the floats' bytes, in order.
uint64_t HashOf(const float *samples, int64_t count)
{
    uint64_t hash = 14695981039346656037ULL;
    const unsigned char *bytes = reinterpret_cast<const unsigned char *>(samples);
    for (int64_t i = 0; i < count * int64_t(sizeof(float)); ++i)
        hash = (hash ^ bytes[i]) * 1099511628211ULL;
    return hash;
}

// Runs this program again with arguments and reads the one figure it prints.
double FromChild(const QStringList &arguments)
{
    QProcess child;
    child.start(QCoreApplication::applicationFilePath(), arguments);
    child.waitForFinished(-1);
    return child.readAllStandardOutput().trimmed().toDouble();
}

// The memory that a load with threads takes above its array at its peak,
// in MiB, measured in a fresh process of this program (PeakInThisProcess), so
// that every thread's stack, buffer and heap is counted afresh rather than
// found already there from earlier loads.
double PeakAboveArrayMiB(const std::string &path, unsigned threads)
{
    return FromChild({"--peak", QString::fromStdString(path), QString::number(threads)});
}

int PeakInThisProcess(const char *path, unsigned threads)
{
    WaveformReader::SetParallelism(threads, 0);
    long before = ProcStatusKiB("VmRSS:");
    std::unique_ptr<float[]> samples;
    int32_t count = 0;
    ReadWaveformFile(path, samples, count);
    std::printf("%.2f\n", (ProcStatusKiB("VmHWM:") - before) / 1024.0 - count * 4.0 / (1 << 20));
    return 0;
}

// One load in this fresh process, by the loader or the reference: its seconds.
int FirstLoadInThisProcess(const char *path, unsigned threads, bool reference)
{
    WaveformReader::SetParallelism(threads, 0);
    NoParseLoad limit;
    std::unique_ptr<float[]> samples;
    int32_t count = 0;
    double seconds = Seconds([&] {
        if (reference)
            limit.Load(path, threads);
        else
            ReadWaveformFile(path, samples, count);
    });
    std::printf("%.6f\n", seconds);
    return 0;
}

Times WcSeconds(const std::string &path, int runs)
{
    Times t;
    for (int i = 0; i < runs; ++i)
        t.runs.push_back(Seconds([&] {
            QProcess::execute("sh", {"-c", QString("wc -l '%1' >/dev/null").arg(path.c_str())});
        }));
    return t;
}

void Print(const char *what, const Times &t, const Times &reference)
{
    std::printf("    %-22s best %8.4f s (%5.2fx)  median %8.4f s (%5.2fx)\n", what, t.Best(),
        t.Best() / reference.Best(), t.Median(), t.Median() / reference.Median());
}

struct Options {
    unsigned threads;
    int runs;
};

void Measure(Console &dlg, const std::string &path, const char *what, const Options &o, bool firstLoads)
{
    WcSeconds(path, 1);  // warms the file into the page cache
    Times wc = WcSeconds(path, o.runs);
    double mb = QFileInfo(QString::fromStdString(path)).size() / 1e6;
    std::printf("%s: %.1f MB; wc -l best %.4f s, median %.4f s\n", what, mb, wc.Best(), wc.Median());
    for (unsigned threads : {o.threads, 1u}) {
        // The loader and the reference in turn, so that a change of the
        // machine's load falls on both alike.
        NoParseLoad limit;
        Times reference, load;
        WaveformReader::SetParallelism(threads, 0);
        int64_t referenceLines = 0;
        for (int i = 0; i < o.runs; ++i) {
            reference.runs.push_back(Seconds([&] { referenceLines = limit.Load(path.c_str(), threads); }));
            load.runs.push_back(Seconds([&] { dlg.LoadWaveformFile(path.c_str()); }));
        }
        long lines = dlg.m_nSampleCount;
        if (referenceLines != lines && referenceLines != lines + 1)  // it counts the text after the last feed
            std::printf("  the reference counted %lld lines\n", static_cast<long long>(referenceLines));
        std::printf("  %u thread%s: %ld lines, hash of the samples %016llx\n", threads, threads == 1 ? "" : "s", lines,
            (unsigned long long)HashOf(dlg.m_pSamples, lines));
        Print("reference", reference, reference);
        Print("console", load, reference);
        if (threads == 1)
            Print("console / wc -l", load, wc);
        else
            std::printf("    %.2f ns/line, %.0f MB/s, peak: array %.1f MiB + %.2f MiB\n",
                load.Best() * 1e9 / std::max(lines, 1L), mb / load.Best(), lines * 4.0 / (1 << 20),
                PeakAboveArrayMiB(path, threads));
        if (firstLoads && threads == o.threads) {
            Times first, firstReference;
            QString file = QString::fromStdString(path), n = QString::number(threads);
            for (int i = 0; i < o.runs; ++i) {
                firstReference.runs.push_back(FromChild({"--first", file, n, "reference"}));
                first.runs.push_back(FromChild({"--first", file, n, "loader"}));
            }
            Print("first in a process: ref", firstReference, firstReference);
            Print("first in a process", first, firstReference);
        }
        std::fflush(stdout);
    }
    WaveformReader::SetParallelism(0, 0);
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc == 4 && std::strcmp(argv[1], "--peak") == 0)
        return PeakInThisProcess(argv[2], unsigned(std::atoi(argv[3])));
    if (argc == 5 && std::strcmp(argv[1], "--first") == 0)
        return FirstLoadInThisProcess(argv[2], unsigned(std::atoi(argv[3])), std::strcmp(argv[4], "reference") == 0);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    AfxInitPlatform();
    QStringList rest = app.arguments().mid(1);
    bool quick = rest.removeAll("--quick") > 0;
    Options o = {AllowedCores(), 5};
    for (const char *name : {"--threads", "--runs"}) {
        qsizetype at = rest.indexOf(name);
        if (at >= 0 && at + 1 < rest.size()) {
            int value = std::max(1, rest[at + 1].toInt());
            if (std::strcmp(name, "--threads") == 0)
                o.threads = unsigned(value);
            else
                o.runs = value;
            rest.remove(at, 2);
        }
    }
    QTemporaryDir temporary;
    std::string dir = rest.isEmpty() ? temporary.path().toStdString() : rest.first().toStdString();
    std::printf("%u allowed cores; %u threads, %d runs\n", AllowedCores(), o.threads, o.runs);

    Console dlg;
    QTimer::singleShot(0, [&] {
        struct File {
            const char *name;
            std::function<void(const std::string &)> write;
            bool firstLoads;  // also timed as the first load in a fresh process
        };
        std::vector<File> files = {
            {"10M lines, LF", [](const std::string &p) { WriteShort(p, 10'000'000, "\n"); }, false},
            {"10M lines, CR LF", [](const std::string &p) { WriteShort(p, 10'000'000, "\r\n"); }, false},
            {"10M mixed lines", [](const std::string &p) { WriteMixed(p, 10'000'000); }, false},
            {"1M blank lines", [](const std::string &p) { WriteBlankLines(p, 1'000'000); }, false},
        };
        if (!quick) {
            files.push_back({"100M lines, LF", [](const std::string &p) { WriteShort(p, 100'000'000, "\n"); }, true});
            files.push_back(
                {"100M lines, CR LF", [](const std::string &p) { WriteShort(p, 100'000'000, "\r\n"); }, false});
            files.push_back({"one 1 GB line", WriteLongLine, false});
        }
        for (const File &f : files) {
            std::string path = dir + "/bench.csv";
            f.write(path);
            Measure(dlg, path, f.name, o, f.firstLoads);
            std::remove(path.c_str());
        }
        dlg.EndDialog(IDOK);
    });
    dlg.DoModal();
    return 0;
}
