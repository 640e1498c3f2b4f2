// SPDX-License-Identifier: GPL-3.0-or-later
// Which of the converter's voltage ranges hold a signal: the narrowest first,
// ranges of one width in the range list's order.
#pragma once

#include <vector>

std::vector<int> RangesHolding(double low, double high);
// Whether the range with this code is one of the voltage ranges.
bool IsVoltageRange(int code);
