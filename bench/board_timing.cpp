// SPDX-License-Identifier: GPL-3.0-or-later
// How well the simulated board keeps time on the real clock: the drift of
// its repeat-count notifications against the ideal schedule, the lateness of
// its end-of-output notification, the CPU its output thread takes, and how
// long calls wait while the output is captured into a file or a slow pipe
// (the simulated board's capture: a real board has none, and skips that step).
//
//   board_timing [seconds] [device]
//       seconds: the length of the drift run (default 10); device: the board
//       (default QAN000; comedi0 for a real one, for example in the test VM:
//       tools/vm/run build/board_timing 10 comedi0)
//
// The project's targets for these figures are in HACKING.md.
//
// Notifications are timed as the board posts them, through a window that
// takes each one at once.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "board_name.h"
#include "post_message.h"
#include "qandex.h"
#include "qandex_sim.h"

namespace {

using Clock = std::chrono::steady_clock;

const char *g_device = "QAN000";

struct Arrival {
    UINT message;
    Clock::time_point at;
    int32_t count;
};

// A window that notes when each message comes, and the repeat count then.
struct Stopwatch {
    std::mutex lock;
    std::vector<Arrival> arrivals;
    uint16_t id = 0;
    std::atomic<int> pending{0};  // threads of messages still being taken
    HWND hwnd = WindowRegister(&Stopwatch::Sink, this);
    // Waits for the threads that take its messages, which use it.
    ~Stopwatch()
    {
        WindowUnregister(hwnd);
        while (pending)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }

    static void Sink(void *context, UINT message, WPARAM wParam, LPARAM, BOOL)
    {
        auto *self = static_cast<Stopwatch *>(context);
        Arrival a{message, Clock::now(), 0};
        // Taken at once, as a window that keeps up would; the board's lock is not held here.
        ++self->pending;
        std::thread([self, a, wParam]() mutable {
            WindowMessageTaken(self->hwnd, a.message, wParam);
            if (a.message == AOM_REPEAT_COUNT)
                QanGetAoRepeatCount(self->id, &a.count);
            {
                std::lock_guard<std::mutex> hold(self->lock);
                self->arrivals.push_back(a);
            }
            --self->pending;  // the last use of self
        }).detach();
    }
    std::vector<Arrival> Take()
    {
        std::lock_guard<std::mutex> hold(lock);
        return std::move(arrivals);
    }
};

uint16_t Ready(Stopwatch &watch, int samples, float clockUs, int32_t repeat)
{
    uint16_t id = 0;
    QanInit(g_device, &id);
    watch.id = id;
    std::vector<float> wave(samples);
    for (int i = 0; i < samples; ++i)
        wave[i] = float(i % 100) / 10;
    QanSetAoEvent(id, watch.hwnd, AO_EVENT_MASK);
    QanSetAoRepeatTimes(id, repeat);
    QanSetAoSamplingClock(id, clockUs);
    QanSetAoSamplingDataEx(id, samples, wave.data());
    QanEnableAo(id, 0);
    return id;
}

double Seconds(Clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

double CpuSeconds()
{
    rusage use;
    getrusage(RUSAGE_SELF, &use);
    return use.ru_utime.tv_sec + use.ru_stime.tv_sec + (use.ru_utime.tv_usec + use.ru_stime.tv_usec) / 1e6;
}

void Drift(double seconds)
{
    // 1000 samples at 10 us: a pass every 10 ms.
    Stopwatch watch;
    uint16_t id = Ready(watch, 1000, 10.0f, 0);
    const double passSeconds = 0.01;
    Clock::time_point start = Clock::now();
    QanStartAo(id);
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    QanStopAo(id);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    std::vector<Arrival> arrivals = watch.Take();

    // Lateness of each notification behind the due time of the pass it reports,
    // and the slope of the lateness over time (least squares): the drift.
    std::vector<double> t, late;
    for (const Arrival &a : arrivals) {
        if (a.message != AOM_REPEAT_COUNT || a.count <= 0)
            continue;
        double due = a.count * passSeconds;
        t.push_back(Seconds(a.at - start));
        late.push_back(t.back() - due);
    }
    if (t.size() < 2) {
        std::printf("drift: too few notifications (%zu)\n", t.size());
        return;
    }
    double mt = 0, ml = 0;
    for (size_t i = 0; i < t.size(); ++i)
        mt += t[i], ml += late[i];
    mt /= t.size(), ml /= t.size();
    double sxy = 0, sxx = 0;
    for (size_t i = 0; i < t.size(); ++i)
        sxy += (t[i] - mt) * (late[i] - ml), sxx += (t[i] - mt) * (t[i] - mt);
    double slope = sxy / sxx;
    std::sort(late.begin(), late.end());
    std::printf("drift over %.0f s: %+.1f ppm; %zu repeat notifications, "
                "lateness median %.3f ms, max %.3f ms\n",
        seconds, slope * 1e6, t.size(), late[late.size() / 2] * 1e3, late.back() * 1e3);
    QanExit(id);
}

void EndLateness()
{
    Stopwatch watch;
    std::vector<double> late;
    for (int run = 0; run < 50; ++run) {
        uint16_t id = Ready(watch, 1000, 10.0f, 1);  // 10 ms of output
        Clock::time_point start = Clock::now();
        if (int32_t status = QanStartAo(id)) {
            char text[256];
            QanGetErrorString(status, text);
            std::printf("end of output: start failed, %d %s\n", int(status), text);
        }
        Clock::time_point due = start + std::chrono::milliseconds(10);
        for (int wait = 0; wait < 1000; ++wait) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            std::vector<Arrival> arrivals = watch.Take();
            for (const Arrival &a : arrivals)
                if (a.message == AOM_CLOCK_ERROR || a.message == AOM_DA_ERROR)
                    std::printf("end of output: run %d raised %s\n", run,
                        a.message == AOM_CLOCK_ERROR ? "a clock error" : "a D/A error");
            auto end = std::find_if(
                arrivals.begin(), arrivals.end(), [](const Arrival &a) { return a.message == AOM_OUTPUT_END; });
            if (end != arrivals.end()) {
                late.push_back(Seconds(end->at - due));
                break;
            }
        }
        QanExit(id);
    }
    std::sort(late.begin(), late.end());
    std::printf("end of output: lateness median %.3f ms, max %.3f ms, over %zu runs\n", late[late.size() / 2] * 1e3,
        late.back() * 1e3, late.size());
}

void CpuUse()
{
    Stopwatch watch;
    uint16_t id = Ready(watch, 1000, 10.0f, 0);
    QanStartAo(id);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    double cpu0 = CpuSeconds();
    Clock::time_point t0 = Clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(3));
    double cpu = CpuSeconds() - cpu0;
    double wall = Seconds(Clock::now() - t0);
    QanExit(id);
    std::printf("CPU at a 10 us clock: %.1f%% of one core\n", 100 * cpu / wall);
}

// What a capture reader saw: sample lines, and samples a gap line counted as lost.
struct Tally {
    uint64_t lines = 0, lost = 0;

    void Count(const char *text, size_t size, std::string &partial)
    {
        partial.append(text, size);
        size_t start = 0;
        for (size_t end; (end = partial.find('\n', start)) != std::string::npos; start = end + 1) {
            unsigned long long n, from;
            if (std::sscanf(partial.c_str() + start, "# gap: %llu samples lost from index %llu", &n, &from) == 2)
                lost += n;
            else
                ++lines;
        }
        partial.erase(0, start);
    }
};

// A reader of a FIFO that takes 4 KiB every 10 ms until told to hurry, then the rest.
void SlowReader(const std::string &fifo, const std::atomic<bool> *hurry, Tally *tally)
{
    int in = open(fifo.c_str(), O_RDONLY);
    std::string partial;
    std::vector<char> buffer(1 << 16);
    for (ssize_t n; in >= 0 && (n = read(in, buffer.data(), *hurry ? buffer.size() : 4096)) > 0;) {
        tally->Count(buffer.data(), size_t(n), partial);
        if (!*hurry)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (in >= 0)
        close(in);
}

// Captures 3 s of output into target (none if empty) while this thread calls
// the library every 100 us, and reports the longest wait for a call and for
// the stop.
void CaptureLatency(float clockUs, const char *what, const std::string &target, bool slowPipe)
{
    Tally tally;
    std::atomic<bool> hurry{false};
    std::thread reader;
    if (slowPipe)
        reader = std::thread(SlowReader, target, &hurry, &tally);
    if (!target.empty())
        setenv("QANDEX_CAPTURE", target.c_str(), 1);
    Stopwatch watch;
    uint16_t id = Ready(watch, 1000, clockUs, 0);
    Clock::duration worst{}, total{};
    long calls = 0;
    Clock::time_point start = Clock::now();
    QanStartAo(id);
    Clock::duration startTook = Clock::now() - start;
    unsetenv("QANDEX_CAPTURE");
    while (Clock::now() - start < std::chrono::seconds(3)) {
        int32_t count;
        Clock::time_point before = Clock::now();
        QanGetAoRepeatCount(id, &count);
        Clock::duration took = Clock::now() - before;
        worst = std::max(worst, took);
        total += took;
        ++calls;
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    Clock::time_point before = Clock::now();
    QanStopAo(id);
    Clock::duration stop = Clock::now() - before;
    int32_t passes = 0;
    QanGetAoRepeatCount(id, &passes);
    QanExit(id);
    hurry = true;
    if (slowPipe) {
        reader.join();
    } else if (!target.empty()) {
        QanSimWaitForCaptures(60000);
        FILE *in = std::fopen(target.c_str(), "r");
        std::string partial;
        char buffer[1 << 16];
        for (size_t n; in && (n = std::fread(buffer, 1, sizeof buffer, in)) > 0;)
            tally.Count(buffer, n, partial);
        if (in)
            std::fclose(in);
        unlink(target.c_str());
    }
    std::printf("capture into %s at %g us: worst call %.3f ms (mean %.1f us over %ld), start %.3f ms, stop %.3f ms; "
                "%llu passes of 1000 samples, %llu samples written, %llu marked lost\n",
        what, clockUs, Seconds(worst) * 1e3, Seconds(total) * 1e6 / calls, calls, Seconds(startTook) * 1e3,
        Seconds(stop) * 1e3, static_cast<unsigned long long>(passes), static_cast<unsigned long long>(tally.lines),
        static_cast<unsigned long long>(tally.lost));
}

void CaptureLatencies()
{
    if (ComediMinor(g_device) >= 0) {
        std::printf(
            "capture: skipped, %s is a real board, and only the simulated board captures its output\n", g_device);
        return;
    }
    const char *tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/board_timing.XXXXXX";
    char *folder = pattern.data();
    if (!mkdtemp(folder)) {
        std::perror("board_timing: a folder for the capture");
        return;
    }
    std::string file = std::string(folder) + "/capture.csv", fifo = std::string(folder) + "/capture.fifo";
    mkfifo(fifo.c_str(), 0600);
    for (float clockUs : {1.0f, 10.0f}) {
        CaptureLatency(clockUs, "nothing (for comparison)", "", false);
        CaptureLatency(clockUs, "a file", file, false);
        CaptureLatency(clockUs, "a slow pipe", fifo, true);
    }
    unlink(fifo.c_str());
    rmdir(folder);
}

}  // namespace

int main(int argc, char **argv)
{
    double seconds = argc > 1 ? std::atof(argv[1]) : 10.0;
    if (argc > 2)
        g_device = argv[2];
    std::printf("board %s\n", g_device);
    Drift(seconds);
    EndLateness();
    CpuUse();
    CaptureLatencies();
    return 0;
}
