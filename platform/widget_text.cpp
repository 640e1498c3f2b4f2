// SPDX-License-Identifier: GPL-3.0-or-later
#include "widget_text.h"

#include <QAbstractButton>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>

// Reads and writes a widget's text by trying its class with qobject_cast, line edit first and
// top-level window last, so that a widget of none of these kinds reads as empty and ignores a
// write. Text is UTF-8 bytes outside and QString inside. A multi-line edit swaps LF for CR LF on
// the way out and CR LF for LF on the way in.
CString WidgetText(const QWidget *widget)
{
    QString text;
    if (auto *line = qobject_cast<const QLineEdit *>(widget))
        text = line->text();
    else if (auto *edit = qobject_cast<const QPlainTextEdit *>(widget))
        text = edit->toPlainText().replace(QLatin1Char('\n'), QLatin1String("\r\n"));
    else if (auto *label = qobject_cast<const QLabel *>(widget))
        text = label->text();
    else if (auto *button = qobject_cast<const QAbstractButton *>(widget))
        text = button->text();
    else if (auto *group = qobject_cast<const QGroupBox *>(widget))
        text = group->title();
    else if (widget && widget->isWindow())
        text = widget->windowTitle();
    return CString(text.toStdString());
}

void SetWidgetText(QWidget *widget, const char *bytes)
{
    // A null pointer counts as empty text, so it clears what the widget shows.
    QString text = QString::fromUtf8(bytes ? bytes : "");
    if (auto *line = qobject_cast<QLineEdit *>(widget)) {
        line->setText(text);
    } else if (auto *edit = qobject_cast<QPlainTextEdit *>(widget)) {
        // The text document keeps lines apart with LF; a CR LF pair is one break.
        edit->setPlainText(text.replace(QLatin1String("\r\n"), QLatin1String("\n")));
    } else if (auto *label = qobject_cast<QLabel *>(widget)) {
        label->setText(text);
    } else if (auto *button = qobject_cast<QAbstractButton *>(widget)) {
        button->setText(text);
    } else if (auto *group = qobject_cast<QGroupBox *>(widget)) {
        group->setTitle(text);
    } else if (widget && widget->isWindow()) {
        widget->setWindowTitle(text);
    }
}
