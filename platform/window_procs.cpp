#include "window_procs.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>

#include "gdi.h"

namespace {

LRESULT ComboBoxProc(QComboBox *combo, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case CB_ADDSTRING:
        combo->addItem(QString::fromUtf8(reinterpret_cast<const char *>(lParam)));
        return combo->count() - 1;
    case CB_SETCURSEL: {
        int index = static_cast<int>(wParam);
        if (index < 0 || index >= combo->count()) {
            combo->setCurrentIndex(-1);
            return CB_ERR;
        }
        combo->setCurrentIndex(index);  // a selection made by the program raises no notification
        return index;
    }
    case CB_GETCURSEL:
        return combo->currentIndex() < 0 ? CB_ERR : combo->currentIndex();
    case CB_GETCOUNT:
        return combo->count();
    }
    return 0;
}

LRESULT ButtonProc(QAbstractButton *button, UINT message, WPARAM wParam)
{
    switch (message) {
    case BM_GETCHECK:
        return button->isChecked() ? BST_CHECKED : BST_UNCHECKED;
    case BM_SETCHECK:
        button->setChecked(wParam == BST_CHECKED);
        return 0;
    }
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
        return ButtonProc(button, message, wParam);

    switch (message) {
    case WM_SETTEXT:
        SetWidgetText(widget, reinterpret_cast<const char *>(lParam));
        return TRUE;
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

QString ControlObjectName(int id)
{
    return QStringLiteral("control%1").arg(id);
}
