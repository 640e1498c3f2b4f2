// SPDX-License-Identifier: GPL-3.0-or-later
// A JSON string literal, for the documents the programs print and write.
#pragma once

#include <string>

// text as a JSON string literal: UTF-8 kept, quote and backslash escaped,
// control characters as \u00XX.
std::string JsonString(const std::string &text);
