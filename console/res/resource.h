// SPDX-License-Identifier: GPL-3.0-or-later
// Resource and control ids of the console.
#pragma once

#define IDD_TANDREL_DIALOG 102
#define IDR_MAINFRAME 128

#define IDC_DEVICE_NAME 1000
#define IDC_INITIALIZE 1001
#define IDC_LOAD_WAVEFORM 1002
#define IDC_START_OUTPUT 1003
#define IDC_STOP_OUTPUT 1004
#define IDC_EXIT 1005
#define IDC_CLOCK_PERIOD 1006
#define IDC_OUTPUT_RANGE 1007
#define IDC_REPEAT_OUTPUT 1008
#define IDC_LOG 1009
#define IDC_REPEAT_COUNT 1010
