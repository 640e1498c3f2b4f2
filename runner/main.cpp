// SPDX-License-Identifier: GPL-3.0-or-later
// tandrel-run: plays a waveform file on a board from a script, and says what happened.
#include <string>
#include <vector>

#include "runner.h"

int main(int argc, char **argv)
{
    CatchStopSignals();
    return RunTandrel(std::vector<std::string>(argv + 1, argv + argc));
}
