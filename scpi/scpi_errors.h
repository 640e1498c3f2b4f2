// SPDX-License-Identifier: GPL-3.0-or-later
// The SCPI error codes the server reports, and their standard texts.
#pragma once

constexpr int kErrCommand = -100;
constexpr int kErrSyntax = -102;
constexpr int kErrInvalidSeparator = -103;
constexpr int kErrDataType = -104;
constexpr int kErrParameterNotAllowed = -108;
constexpr int kErrMissingParameter = -109;
constexpr int kErrMnemonicTooLong = -112;
constexpr int kErrUndefinedHeader = -113;
constexpr int kErrNumericData = -120;
constexpr int kErrInvalidSuffix = -131;
constexpr int kErrCharacterTooLong = -144;
constexpr int kErrInvalidString = -151;
constexpr int kErrInvalidBlock = -161;
constexpr int kErrExecution = -200;
constexpr int kErrTriggerIgnored = -211;
constexpr int kErrSettingsConflict = -221;
constexpr int kErrOutOfRange = -222;
constexpr int kErrTooMuchData = -223;
constexpr int kErrIllegalValue = -224;
constexpr int kErrQueueOverflow = -350;
constexpr int kErrInputOverrun = -363;

// Device-specific errors of the server's own, besides the library's statuses
// (10001 and up), which keep their numbers.
constexpr int kErrClockEvent = 10100;       // the board reported a clock error
constexpr int kErrConversionEvent = 10101;  // the board reported a conversion error

// The standard text of a negative code, or the server's text of one of its own.
const char *ScpiErrorText(int code);
