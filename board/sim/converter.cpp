// The simulated board's D/A converter: 16-bit codes over a range and the values they produce.
#include <cmath>

#include "sim_board.h"

namespace {

constexpr double kSteps = 65536.0;

}  // namespace

uint16_t Quantise(const Range &range, float sample)
{
    double v = std::isnan(sample) ? range.zero : static_cast<double>(sample);
    double step = (range.high - range.low) / kSteps;
    double code = std::nearbyint((v - range.low) / step);
    if (!(code > 0))
        return 0;
    if (code > kSteps - 1)
        return static_cast<uint16_t>(kSteps - 1);
    return static_cast<uint16_t>(code);
}

double Produced(const Range &range, uint16_t code)
{
    return range.low + code * ((range.high - range.low) / kSteps);
}
