// SPDX-License-Identifier: GPL-3.0-or-later
#include "window_procs.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QPainter>

#include "gdi.h"

namespace {

// Answers window messages on behalf of Qt widgets: DefaultWindowProc picks a handler by the
// widget's class, combo box first, then button, and treats other widgets by message alone. Combo
// boxes and buttons return from their own handler, so they do not reach the icon messages in the
// shared switch. A message without a case yields 0, as does a null widget.
LRESULT ComboBoxProc(QComboBox *combo, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case CB_ADDSTRING:
        // lParam carries a pointer to UTF-8 text; the result is the new item's index, 0 for the
        // first.
        combo->addItem(QString::fromUtf8(reinterpret_cast<const char *>(lParam)));
        return combo->count() - 1;
    case CB_SETCURSEL: {
        int index = static_cast<int>(wParam);
        // An index outside the list clears the selection: with 3 items, 3 and -1 both give CB_ERR.
        if (index < 0 || index >= combo->count()) {
            combo->setCurrentIndex(-1);
            return CB_ERR;
        }
        combo->setCurrentIndex(index);  // a selection made by the program raises no notification
        return index;
    }
    case CB_GETCURSEL: return combo->currentIndex() < 0 ? CB_ERR : combo->currentIndex();
    }
    return 0;
}

LRESULT ButtonProc(QAbstractButton *button, UINT message)
{
    if (message == BM_GETCHECK)
        return button->isChecked() ? BST_CHECKED : BST_UNCHECKED;
    return 0;
}

}  // namespace

LRESULT DefaultWindowProc(QWidget *widget, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (!widget)
        return 0;
    if (auto *combo = qobject_cast<QComboBox *>(widget))
        return ComboBoxProc(combo, message, wParam, lParam);
    if (auto *button = qobject_cast<QAbstractButton *>(widget))
        return ButtonProc(button, message);

    switch (message) {
    case WM_SETICON:
        if (widget->isWindow() && lParam)
            widget->setWindowIcon(IconOf(reinterpret_cast<HICON>(lParam)));
        return 0;
    case WM_ICONERASEBKGND:
        if (CDC *dc = CDC::FromHandle(reinterpret_cast<HDC>(wParam)))
            dc->Painter()->fillRect(widget->rect(), widget->palette().window());
        return TRUE;
    }
    return 0;
}
