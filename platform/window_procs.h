// The window system's default handling of messages, by kind of widget:
// what a control does with the messages that address it.
#pragma once

#include "cstring.h"
#include "winuser.h"

class QString;
class QWidget;

LRESULT DefaultWindowProc(QWidget *widget, UINT message, WPARAM wParam, LPARAM lParam);

// A control's text. Multi-line edit boxes use CR LF between lines.
CString WidgetText(const QWidget *widget);
void SetWidgetText(QWidget *widget, const char *text);

// The object name under which a dialog's control with this id is found.
QString ControlObjectName(int id);
