// SPDX-License-Identifier: GPL-3.0-or-later
// A control's text, as the window system reads and writes it.
#pragma once

#include "cstring.h"

class QWidget;

// Multi-line edit boxes use CR LF between lines; a window's text is its title.
CString WidgetText(const QWidget *widget);
void SetWidgetText(QWidget *widget, const char *text);
