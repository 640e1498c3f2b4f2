// How well the simulated board keeps time on the real clock: the drift of
// its repeat-count notifications against the ideal schedule, the lateness of
// its end-of-output notification, and the CPU its output thread takes.
//
//   board_timing [seconds] [device]
//       seconds: the length of the drift run (default 10); device: the board
//       (default QAN000; comedi0 for a real one, for example in the test VM:
//       tools/vm/run build/board_timing 10 comedi0)
//
// Notifications are timed as the board posts them, through a window that
// takes each one at once.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <sys/resource.h>
#include <thread>
#include <vector>

#include "postmessage.h"
#include "qandex.h"

namespace {

using Clock = std::chrono::steady_clock;

const char *gDevice = "QAN000";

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
    HWND hwnd = WindowRegister(&Stopwatch::Sink, this);
    ~Stopwatch() { WindowUnregister(hwnd); }

    static void Sink(void *context, UINT message, WPARAM wParam, LPARAM, BOOL)
    {
        auto *self = static_cast<Stopwatch *>(context);
        Arrival a{message, Clock::now(), 0};
        // Taken at once, as a window that keeps up would; the board's lock is not held here.
        std::thread([self, a, wParam]() mutable {
            WindowMessageTaken(self->hwnd, a.message, wParam);
            if (a.message == AOM_REPEAT_COUNT)
                QanGetAoRepeatCount(self->id, &a.count);
            std::lock_guard<std::mutex> hold(self->lock);
            self->arrivals.push_back(a);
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
    QanInit(gDevice, &id);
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
    std::printf("drift over %.0f s: %+.1f ppm (goal within 100 ppm); %zu repeat notifications, "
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
                    std::printf("end of output: run %d raised %s\n", run, a.message == AOM_CLOCK_ERROR ? "a clock error" : "a D/A error");
            auto end = std::find_if(arrivals.begin(), arrivals.end(), [](const Arrival &a) { return a.message == AOM_OUTPUT_END; });
            if (end != arrivals.end()) {
                late.push_back(Seconds(end->at - due));
                break;
            }
        }
        QanExit(id);
    }
    std::sort(late.begin(), late.end());
    std::printf("end of output: lateness median %.3f ms (goal under 2 ms), max %.3f ms, over %zu runs\n",
                late[late.size() / 2] * 1e3, late.back() * 1e3, late.size());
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
    std::printf("CPU at a 10 us clock: %.1f%% of one core (goal under 20%%)\n", 100 * cpu / wall);
}

}  // namespace

int main(int argc, char **argv)
{
    double seconds = argc > 1 ? std::atof(argv[1]) : 10.0;
    if (argc > 2)
        gDevice = argv[2];
    std::printf("board %s\n", gDevice);
    Drift(seconds);
    EndLateness();
    CpuUse();
    return 0;
}
