// SPDX-License-Identifier: GPL-3.0-or-later
// Dialog templates: a dialog described as data, the way a resource script
// describes it. Positions and sizes are in dialog units, which follow the
// dialog font: a quarter of its average character width horizontally and
// an eighth of its height vertically.
#pragma once

#include "win_user.h"

enum class ControlClass { Static, Edit, Button, ComboBox };

struct DialogControl {
    ControlClass cls;
    int id;       // -1 for a control without an id of its own
    DWORD style;  // WS_ and class styles
    const char16_t *text;
    short x, y, cx, cy;
};

struct DialogTemplate {
    int id;
    DWORD style;
    DWORD exStyle;
    short x, y, cx, cy;
    const char16_t *caption;
    const char16_t *fontFace;
    int pointSize;
    const DialogControl *controls;
    int controlCount;
};

// Makes a template findable by its id; a program's resources call this
// during static initialisation.
void RegisterDialogTemplate(const DialogTemplate *dialogTemplate);
const DialogTemplate *FindDialogTemplate(int id);
