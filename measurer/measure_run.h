// SPDX-License-Identifier: GPL-3.0-or-later
// tandrel-measure from its command line to its exit status.
#pragma once

#include <string>
#include <vector>

int RunMeasure(const std::vector<std::string> &args);
