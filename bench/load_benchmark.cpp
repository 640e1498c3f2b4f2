// How fast the console loads waveform files, against `wc -l` on the same warm
// file and a plain getline + atof loader, with the loader's peak memory.
//
//   load_benchmark [folder] [--quick]
//
// Writes its files into folder (default: a temporary folder), about 2.3 GB
// of them; --quick writes only the 10-million-line ones.
#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "TandrelDlg.h"

namespace {

class Console : public CTandrelDlg {
public:
    using CTandrelDlg::LoadWaveformFile;
    ~Console() { delete[] m_pSamples; }
};

// Lines like -3.141593, varying, each ended by eol.
void WriteWaveform(const std::string &path, long lines, const char *eol)
{
    std::FILE *f = std::fopen(path.c_str(), "wb");
    std::vector<char> buffer(1 << 20);
    std::setvbuf(f, buffer.data(), _IOFBF, buffer.size());
    uint32_t x = 1;
    for (long i = 0; i < lines; ++i) {
        x = x * 1664525u + 1013904223u;
        std::fprintf(f, "%s%u.%06u%s", (x & 1) ? "-" : "", (x >> 8) % 10, (x >> 4) % 1000000, eol);
    }
    std::fclose(f);
}

// Lines that hold nothing but their line feed.
void WriteBlankLines(const std::string &path, long lines)
{
    std::ofstream(path, std::ios::binary) << std::string(lines, '\n');
}

// One line: a number, then a gigabyte of text that does not count.
void WriteLongLine(const std::string &path)
{
    std::FILE *f = std::fopen(path.c_str(), "wb");
    std::fputs("-1.5", f);
    std::string block(1 << 20, 'x');
    for (int i = 0; i < 1024; ++i)
        std::fwrite(block.data(), 1, block.size(), f);
    std::fclose(f);
}

long ProcStatusKiB(const char *field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(field, 0) == 0)
            return std::atol(line.c_str() + std::strlen(field));
    return -1;
}

double Seconds(const std::function<void()> &work)
{
    QElapsedTimer timer;
    timer.start();
    work();
    return timer.nsecsElapsed() / 1e9;
}

double WcSeconds(const std::string &path)
{
    double best = 1e9;
    for (int i = 0; i < 3; ++i)
        best = std::min(best, Seconds([&] { QProcess::execute("sh", {"-c", QString("wc -l '%1' >/dev/null").arg(path.c_str())}); }));
    return best;
}

double GetlineAtofSeconds(const std::string &path)
{
    return Seconds([&] {
        std::ifstream in(path);
        std::string line;
        std::vector<float> samples;
        while (std::getline(in, line))
            samples.push_back(static_cast<float>(std::atof(line.c_str())));
    });
}

void Measure(Console &dlg, const std::string &path, const char *what)
{
    // Warm the file into the page cache.
    WcSeconds(path);
    delete[] dlg.m_pSamples;
    dlg.m_pSamples = nullptr;
    std::ofstream("/proc/self/clear_refs") << "5";  // restart the peak-memory count
    long before = ProcStatusKiB("VmRSS:");
    double load = Seconds([&] { dlg.LoadWaveformFile(path.c_str()); });
    long peak = ProcStatusKiB("VmHWM:");
    for (int again = 0; again < 2; ++again)  // the best of three, as for wc -l
        load = std::min(load, Seconds([&] { dlg.LoadWaveformFile(path.c_str()); }));
    long lines = dlg.m_nSampleCount;
    double mb = QFileInfo(QString::fromStdString(path)).size() / 1e6;
    double wc = WcSeconds(path);
    double arrayMiB = lines * 4.0 / (1 << 20);
    double extraMiB = std::max(0.0, (peak - before) / 1024.0 - arrayMiB);
    std::printf("%-24s %10ld lines %8.1f MB  load %7.3f s  %7.1f MB/s  %6.1f ns/line  wc -l %6.3f s  (x%.1f)",
                what, lines, mb, load, mb / load, load * 1e9 / std::max(lines, 1L), wc, load / wc);
    if (lines > 1) {
        double plain = GetlineAtofSeconds(path);
        std::printf("  getline+atof %6.3f s (%.1fx slower)", plain, plain / load);
    }
    std::printf("  peak: array %.1f MiB + %.1f MiB\n", arrayMiB, extraMiB);
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    AfxInitPlatform();
    bool quick = app.arguments().contains("--quick");
    QStringList rest = app.arguments().mid(1);
    rest.removeAll("--quick");
    QTemporaryDir temporary;
    std::string dir = rest.isEmpty() ? temporary.path().toStdString() : rest.first().toStdString();

    Console dlg;
    QTimer::singleShot(0, [&] {
        struct File {
            long lines;
            const char *eol, *name;
        };
        std::vector<File> files = {{10'000'000, "\n", "10M lines, LF"}, {10'000'000, "\r\n", "10M lines, CR LF"}};
        if (!quick) {
            files.push_back({100'000'000, "\n", "100M lines, LF"});
            files.push_back({100'000'000, "\r\n", "100M lines, CR LF"});
        }
        for (const File &f : files) {
            std::string path = dir + "/bench.csv";
            WriteWaveform(path, f.lines, f.eol);
            Measure(dlg, path, f.name);
            std::remove(path.c_str());
        }
        std::string path = dir + "/blank.csv";
        WriteBlankLines(path, 1'000'000);
        Measure(dlg, path, "1M blank lines");
        std::remove(path.c_str());
        path = dir + "/long-line.csv";
        WriteLongLine(path);
        Measure(dlg, path, "one 1 GB line");
        std::printf("  its value: %g\n", dlg.m_pSamples ? dlg.m_pSamples[0] : 0.0f);
        std::remove(path.c_str());
        dlg.EndDialog(IDOK);
    });
    dlg.DoModal();
    return 0;
}
