// SPDX-License-Identifier: GPL-3.0-or-later
// tandrel-measure: a board's offset, gain, linearity and dynamic range, against limits.
#include <string>
#include <vector>

#include "measure_run.h"

int main(int argc, char **argv)
{
    return RunMeasure(std::vector<std::string>(argv + 1, argv + argc));
}
