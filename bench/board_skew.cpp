// SPDX-License-Identifier: GPL-3.0-or-later
// The skew between two comedi_test boards started together by
// QanTriggerAoBoards: each board's start instant read on the kernel's clock
// through its loopback (tests/support/loopback_start.h), in the test VM:
//
//   tools/vm/run build/board_skew [rounds] [first] [second]
//       rounds: arm-and-trigger rounds (default 20); the boards (default
//       comedi0 and comedi1)
//
// Each round arms both boards on a ramp at 1 us, triggers them together, and
// polls both loopbacks for 0.3 s; a round's skew is the second board's start
// less the first's, known to within the bounds the polling gives. The same
// again with a QanTriggerAo for each board, one after the other, for
// comparison.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "loopback_start.h"
#include "qandex.h"

namespace {

using namespace loopback_start;

struct Round {
    double lowUs, highUs;  // the skew's bounds from each board's start
    TickSkew ticks;        // the skew between the tick differences' quartiles
    bool together;         // the two timers ticked together: the quartiles lie within the bounds
    double callUs;         // the trigger call or calls, on the same clock
    double SkewUs() const { return together ? ticks.MiddleUs() : (lowUs + highUs) / 2; }
};

bool Measure(uint16_t first, uint16_t second, Loopback &a, Loopback &b, bool together, Round &round)
{
    if (ArmRamp(first) || ArmRamp(second))
        return false;
    uint16_t ids[] = {first, second};
    auto before = Clock::now();
    int32_t status = together ? QanTriggerAoBoards(ids, 2) : QanTriggerAo(first);
    if (!together && !status)
        status = QanTriggerAo(second);
    auto after = Clock::now();
    TwoStarts starts = PollStarts(a, b, before, 0.5);
    QanStopAo(first);
    QanStopAo(second);
    if (status || !starts.first.Known() || !starts.second.Known())
        return false;
    round.lowUs = double(starts.SkewLowNs()) / 1000.0;
    round.highUs = double(starts.SkewHighNs()) / 1000.0;
    round.ticks = QuartileSkew(starts.differences);
    round.together =
        !starts.differences.empty() && round.ticks.lowUs >= round.lowUs - 1 && round.ticks.highUs <= round.highUs + 1;
    round.callUs = double(Ns(after) - Ns(before)) / 1000.0;
    return true;
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

void Report(const char *how, const std::vector<Round> &rounds)
{
    if (rounds.empty())
        return;
    std::vector<double> skews, widths, tickWidths, calls;
    for (const Round &r : rounds) {
        skews.push_back(r.SkewUs());
        widths.push_back(r.highUs - r.lowUs);
        if (r.together)
            tickWidths.push_back(r.ticks.highUs - r.ticks.lowUs);
        calls.push_back(r.callUs);
    }
    std::printf("%s, %zu rounds: skew median %.1f us (least %.1f, most %.1f); known within %.1f us at the median "
                "from the ticks (%zu rounds ticked together), %.1f us from the starts' bounds; the trigger call took "
                "%.1f us at the median\n",
        how, rounds.size(), Median(skews), *std::min_element(skews.begin(), skews.end()),
        *std::max_element(skews.begin(), skews.end()), tickWidths.empty() ? 0.0 : Median(tickWidths), tickWidths.size(),
        Median(widths), Median(calls));
}

}  // namespace

int main(int argc, char **argv)
{
    int rounds = argc > 1 ? std::atoi(argv[1]) : 20;
    std::string firstName = argc > 2 ? argv[2] : "comedi0";
    std::string secondName = argc > 3 ? argv[3] : "comedi1";
    uint16_t first = 0, second = 0;
    if (QanInit(firstName.c_str(), &first) || QanInit(secondName.c_str(), &second)) {
        std::fprintf(stderr, "board_skew: cannot open %s and %s\n", firstName.c_str(), secondName.c_str());
        return 1;
    }
    if (first > second) {  // the trigger goes in the order of the ids
        std::swap(first, second);
        std::swap(firstName, secondName);
    }
    if (!PinToOneProcessor())
        std::fprintf(stderr, "board_skew: cannot keep to one processor\n");
    Loopback a(("/dev/" + firstName).c_str()), b(("/dev/" + secondName).c_str());
    std::printf("boards %s then %s, each at 1 us\n", firstName.c_str(), secondName.c_str());
    for (bool together : {true, false}) {
        std::vector<Round> done;
        for (int i = 0; i < rounds; ++i) {
            Round round{};
            if (!Measure(first, second, a, b, together, round)) {
                std::fprintf(stderr, "board_skew: round %d failed\n", i);
                continue;
            }
            std::printf("  %s: skew %.1f us: ticks %.1f to %.1f us%s, starts %.1f to %.1f us; the call %.1f us\n",
                together ? "together" : "one by one", round.SkewUs(), round.ticks.lowUs, round.ticks.highUs,
                round.together ? "" : " (apart)", round.lowUs, round.highUs, round.callUs);
            done.push_back(round);
        }
        Report(together ? "QanTriggerAoBoards" : "QanTriggerAo each", done);
    }
    QanExit(first);
    QanExit(second);
    return 0;
}
