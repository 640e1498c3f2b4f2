// SPDX-License-Identifier: GPL-3.0-or-later
// A dialog's controls carry their template id in their object name, by
// which the dialog finds them again.
#pragma once

class QWidget;

void SetControlId(QWidget *control, int id);
// The dialog's direct child control with this id, or null.
QWidget *FindControl(const QWidget *dialog, int id);
