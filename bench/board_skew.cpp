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
    double skewUs;    // the second board's start less the first's, the middles of their bounds
    double withinUs;  // either side of it, the bounds' half widths
    double firstUs;   // from the trigger call to the first board's start
    double callUs;    // the trigger call or calls, on the same clock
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
    std::vector<Bounds> starts = StartInstants({&a, &b}, before, 0.3);
    QanStopAo(first);
    QanStopAo(second);
    if (status || !starts[0].Known() || !starts[1].Known())
        return false;
    round.skewUs = double(starts[1].MiddleNs() - starts[0].MiddleNs()) / 1000.0;
    round.withinUs = double(starts[0].highNs - starts[0].lowNs + starts[1].highNs - starts[1].lowNs) / 2000.0;
    round.firstUs = double(starts[0].MiddleNs() - Ns(before)) / 1000.0;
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
    std::vector<double> skews, within, calls;
    for (const Round &r : rounds) {
        skews.push_back(r.skewUs);
        within.push_back(r.withinUs);
        calls.push_back(r.callUs);
    }
    std::printf("%s, %zu rounds: skew median %.1f us (least %.1f, most %.1f), each known within +-%.1f us at the "
                "median; the trigger call took %.1f us at the median\n",
        how, rounds.size(), Median(skews), *std::min_element(skews.begin(), skews.end()),
        *std::max_element(skews.begin(), skews.end()), Median(within), Median(calls));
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
            std::printf("  %s: skew %.1f +- %.1f us, first start %.1f us into the call of %.1f us\n",
                together ? "together" : "one by one", round.skewUs, round.withinUs, round.firstUs, round.callUs);
            done.push_back(round);
        }
        Report(together ? "QanTriggerAoBoards" : "QanTriggerAo each", done);
    }
    QanExit(first);
    QanExit(second);
    return 0;
}
