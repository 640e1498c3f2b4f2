// SPDX-License-Identifier: GPL-3.0-or-later
// How fast the console loads waveform files with 1, 2, 4 and all threads,
// against `wc -l` and a plain getline + atof loader on the same warm file,
// with ns a line and the loader's peak memory above the array.
//
//   load_benchmark [folder] [--quick]
//
// Writes its files into folder (default: a temporary folder), about 2.3 GB
// of them at most; --quick writes only the 10-million-line ones. Every time
// is the best of three.
#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "proc_status.h"
#include "tandrel_dlg.h"
#include "waveform_reader.h"

namespace {

class Console : public CTandrelDlg {
public:
    using CTandrelDlg::LoadWaveformFile;
    ~Console() { delete[] m_pSamples; }
};

struct Writer {
    std::FILE *f;
    std::vector<char> buffer = std::vector<char>(1 << 20);
    explicit Writer(const std::string &path) : f(std::fopen(path.c_str(), "wb")) { std::setvbuf(f, buffer.data(), _IOFBF, buffer.size()); }
    ~Writer() { std::fclose(f); }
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
        case 1: std::fprintf(w.f, "%llu%03u%s", (unsigned long long)(x >> 4) % 100000000000000000ULL, r % 1000, eol); break;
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

double Best(int runs, const std::function<void()> &work)
{
    double best = 1e9;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        work();
        best = std::min(best, timer.nsecsElapsed() / 1e9);
    }
    return best;
}

// The memory that a load with threads takes above its array at its peak,
// in MiB, measured in a fresh process of this program (PeakInThisProcess), so
// that every thread's stack, buffer and heap is counted afresh rather than
// found already there from earlier loads.
double PeakAboveArrayMiB(const std::string &path, unsigned threads)
{
    QProcess child;
    child.start(QCoreApplication::applicationFilePath(),
                {"--peak", QString::fromStdString(path), QString::number(threads)});
    child.waitForFinished(-1);
    return child.readAllStandardOutput().trimmed().toDouble();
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

double WcSeconds(const std::string &path)
{
    return Best(3, [&] { QProcess::execute("sh", {"-c", QString("wc -l '%1' >/dev/null").arg(path.c_str())}); });
}

double GetlineAtofSeconds(const std::string &path)
{
    return Best(1, [&] {
        std::ifstream in(path);
        std::string line;
        std::vector<float> samples;
        while (std::getline(in, line))
            samples.push_back(static_cast<float>(std::atof(line.c_str())));
    });
}

void Measure(Console &dlg, const std::string &path, const char *what, bool plain)
{
    WcSeconds(path);  // warms the file into the page cache
    double wc = WcSeconds(path);
    double mb = QFileInfo(QString::fromStdString(path)).size() / 1e6;
    double atof = plain ? GetlineAtofSeconds(path) : 0;
    std::printf("%s: %.1f MB; wc -l %.4f s", what, mb, wc);
    if (plain)
        std::printf("; getline+atof %.3f s (%.1fx wc -l)", atof, atof / wc);
    std::printf("\n");
    unsigned all = std::thread::hardware_concurrency();
    for (unsigned threads : {1u, 2u, 4u, all}) {
        WaveformReader::SetParallelism(threads, 0);
        double extraMiB = PeakAboveArrayMiB(path, threads);
        double load = Best(3, [&] { dlg.LoadWaveformFile(path.c_str()); });
        long lines = dlg.m_nSampleCount;
        double arrayMiB = lines * 4.0 / (1 << 20);
        std::printf("  %2u threads: %10ld lines  load %7.4f s  %6.2fx wc -l  %6.2f ns/line  %7.0f MB/s", threads,
                    lines, load, load / wc, load * 1e9 / std::max(lines, 1L), mb / load);
        if (plain)
            std::printf("  %5.1fx faster than getline+atof", atof / load);
        std::printf("  peak: array %.1f MiB + %.1f MiB\n", arrayMiB, extraMiB);
        std::fflush(stdout);
    }
    WaveformReader::SetParallelism(0, 0);
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc == 4 && std::strcmp(argv[1], "--peak") == 0)
        return PeakInThisProcess(argv[2], unsigned(std::atoi(argv[3])));
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    AfxInitPlatform();
    bool quick = app.arguments().contains("--quick");
    QStringList rest = app.arguments().mid(1);
    rest.removeAll("--quick");
    QTemporaryDir temporary;
    std::string dir = rest.isEmpty() ? temporary.path().toStdString() : rest.first().toStdString();
    std::printf("%u cores\n", std::thread::hardware_concurrency());

    Console dlg;
    QTimer::singleShot(0, [&] {
        struct File {
            const char *name;
            std::function<void(const std::string &)> write;
            bool plain;  // also timed with getline + atof
        };
        std::vector<File> files = {
            {"10M lines, LF", [](const std::string &p) { WriteShort(p, 10'000'000, "\n"); }, true},
            {"10M lines, CR LF", [](const std::string &p) { WriteShort(p, 10'000'000, "\r\n"); }, true},
            {"10M mixed lines", [](const std::string &p) { WriteMixed(p, 10'000'000); }, true},
            {"1M blank lines", [](const std::string &p) { WriteBlankLines(p, 1'000'000); }, true},
        };
        if (!quick) {
            files.push_back({"100M lines, LF", [](const std::string &p) { WriteShort(p, 100'000'000, "\n"); }, true});
            files.push_back({"100M lines, CR LF", [](const std::string &p) { WriteShort(p, 100'000'000, "\r\n"); }, true});
            files.push_back({"one 1 GB line", WriteLongLine, false});
        }
        for (const File &f : files) {
            std::string path = dir + "/bench.csv";
            f.write(path);
            Measure(dlg, path, f.name, f.plain);
            std::remove(path.c_str());
        }
        dlg.EndDialog(IDOK);
    });
    dlg.DoModal();
    return 0;
}
