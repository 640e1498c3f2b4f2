// SPDX-License-Identifier: GPL-3.0-or-later
// The window system's default handling of messages, by kind of widget:
// what a control does with the messages that address it.
#pragma once

#include "win_user.h"

class QWidget;

LRESULT DefaultWindowProc(QWidget *widget, UINT message, WPARAM wParam, LPARAM lParam);
