// SPDX-License-Identifier: LGPL-2.1-or-later
// The texts a status carries (errors.cpp): the front's and the backends'
// floor, so that a backend sets a text without seeing the front.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

struct Library;

// Writes the text for an error code into a 256-byte buffer;
// call with the library's lock held.
void WriteErrorText(const Library &lib, int32_t code, char *buffer);
// Gives the status its text on the calling thread until the next one there,
// cut to whole UTF-8 characters within kErrorTextMax bytes; returns the code.
constexpr size_t kErrorTextMax = 255;
int32_t SetErrorText(int32_t code, const std::string &text);
// Gives the status its own text again on the calling thread; returns the code.
int32_t ForgetErrorText(int32_t code);
// Refuses a channel count, or a channel, with a text that names the board's channels.
int32_t RefuseChannels(int boardChannels);
int32_t RefuseChannelNumber(int channels, int boardChannels);
std::string FitErrorText(std::string text);
