// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialog_window.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include "control_id.h"
#include "fonts.h"
#include "post_message.h"
#include "wnd.h"

namespace {

// The event that tells the user-interface thread a posted message waits.
QEvent::Type PostedMessageEventType()
{
    // Registered once per process, so that PostSink and event() compare the same number. The first
    // call may come from any thread, which a local static's initialisation allows.
    static const auto t = static_cast<QEvent::Type>(QEvent::registerEventType());
    return t;
}

Qt::WindowFlags FlagsFor(const DialogTemplate &t)
{
    Qt::WindowFlags flags = (t.exStyle & WS_EX_APPWINDOW) ? Qt::Window : Qt::Dialog;
    // Turns off Qt's default title bar hints, so that the window gets just the parts its template
    // styles ask for.
    flags |= Qt::CustomizeWindowHint;
    if (t.style & WS_CAPTION)
        flags |= Qt::WindowTitleHint;
    if (t.style & WS_SYSMENU)
        flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    if (t.style & WS_MINIMIZEBOX)
        flags |= Qt::WindowMinimizeButtonHint;
    return flags;
}

QString TextOf(const char16_t *text)
{
    return text ? QString::fromUtf16(text) : QString();
}

}  // namespace

DialogWindow::DialogWindow(CWnd *owner, const DialogTemplate &t, QWidget *parent)
    : QDialog(parent, FlagsFor(t)), m_owner(owner)
{
    // The substitutions must be in place before the dialog font is resolved and measured, since
    // the base units and so the whole layout follow from it.
    MapTemplateFonts();
    setFont(QFont(TextOf(t.fontFace), t.pointSize));
    QFontMetrics metrics(font());
    int alphabet = metrics.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    // Average letter width, rounded to the nearest pixel: 52 letters over 26 is twice the average,
    // so 390 pixels give 15, and (15 + 1) / 2 = 8.
    m_baseX = (alphabet / 26 + 1) / 2;
    m_baseY = metrics.height();

    setWindowTitle(TextOf(t.caption));
    setFixedSize(MapDialogRect(t.x, t.y, t.cx, t.cy).size());  // a modal frame does not resize

    // Tab stops are chained in template order, so the order of the controls array is the keyboard
    // order. Controls without WS_TABSTOP are left out of the chain.
    QWidget *previousTabStop = nullptr;
    for (int i = 0; i < t.controlCount; ++i) {
        QWidget *made = CreateControl(t.controls[i]);
        if (t.controls[i].style & WS_TABSTOP) {
            if (previousTabStop)
                setTabOrder(previousTabStop, made);
            else
                m_firstTabStop = made;
            previousTabStop = made;
        }
    }
    // Filters the whole application, because a key press is delivered to the focused child and not
    // to the dialog.
    qApp->installEventFilter(this);
}

DialogWindow::~DialogWindow()
{
    qApp->removeEventFilter(this);
}

QRect DialogWindow::MapDialogRect(short x, short y, short cx, short cy) const
{
    // Half the divisor is added to round to the nearest pixel: with m_baseX = 7, 10 units give (70
    // + 2) / 4 = 18.
    auto mapX = [this](int du) { return (du * m_baseX + 2) / 4; };
    auto mapY = [this](int du) { return (du * m_baseY + 4) / 8; };
    return QRect(mapX(x), mapY(y), mapX(cx), mapY(cy));
}

QWidget *DialogWindow::CreateControl(const DialogControl &c)
{
    QString text = TextOf(c.text);
    QWidget *widget = nullptr;
    // The button type is a number in the low four bits, not a set of flags, so it is compared as a
    // whole.
    DWORD kind = c.style & 0xF;
    switch (c.cls) {
    case ControlClass::Static: {
        auto *label = new QLabel(text, this);
        // Keeps QLabel from taking text that looks like markup for rich text.
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(true);
        label->setAlignment(((c.style & 0x3) == SS_CENTER ? Qt::AlignHCenter : Qt::AlignLeft) | Qt::AlignTop);
        widget = label;
        break;
    }
    case ControlClass::Edit:
        if (c.style & ES_MULTILINE) {
            auto *edit = new QPlainTextEdit(text, this);
            edit->setLineWrapMode(QPlainTextEdit::NoWrap);
            // Tab moves on to the next control instead of being typed into the text.
            edit->setTabChangesFocus(true);
            edit->setVerticalScrollBarPolicy((c.style & WS_VSCROLL) ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
            edit->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
            widget = edit;
        } else {
            auto *edit = new QLineEdit(text, this);
            edit->setFrame(c.style & WS_BORDER);
            widget = edit;
        }
        break;
    case ControlClass::Button:
        if (kind == BS_GROUPBOX) {
            widget = new QGroupBox(text, this);
        } else if (kind == BS_AUTOCHECKBOX) {
            auto *box = new QCheckBox(text, this);
            // Unlike toggled, clicked is not emitted by setChecked, so a change made by the
            // program sends no command.
            connect(box, &QCheckBox::clicked, this, [this, id = c.id] { SendCommand(id); });
            widget = box;
        } else {
            auto *button = new QPushButton(text, this);
            button->setAutoDefault(false);  // Enter is the dialog's to route, not a default button's
            connect(button, &QPushButton::clicked, this, [this, id = c.id] { SendCommand(id); });
            widget = button;
        }
        break;
    case ControlClass::ComboBox: {
        auto *combo = new QComboBox(this);
        // An operator's choice (mouse or keys) is "activated"; the program's own setCurrentIndex is not.
        connect(combo, &QComboBox::activated, this, [this, id = c.id] { SendCommand(id, CBN_SELCHANGE); });
        widget = combo;
        break;
    }
    }

    QRect r = MapDialogRect(c.x, c.y, c.cx, c.cy);
    if (auto *combo = qobject_cast<QComboBox *>(widget)) {
        // The template's height includes the dropped list.
        int closed = combo->sizeHint().height();
        // Rows that fit below the closed box: a template height of 100 pixels, 24 closed and a 16
        // pixel font give 76 / 16 = 4. The outer qMax keeps one row when the template leaves no
        // room.
        combo->setMaxVisibleItems(qMax(1, (r.height() - closed) / qMax(1, QFontMetrics(font()).height())));
        r.setHeight(closed);
    }
    widget->setGeometry(r);
    if (c.id != -1)
        SetControlId(widget, c.id);
    // A control that takes the focus but is no tab stop can still be clicked into, while Tab
    // passes it by. Widgets that refuse the focus, such as plain labels, stay that way.
    if (c.style & WS_TABSTOP)
        widget->setFocusPolicy(Qt::StrongFocus);
    else if (widget->focusPolicy() != Qt::NoFocus)
        widget->setFocusPolicy(Qt::ClickFocus);
    return widget;
}

void DialogWindow::FocusFirstTabStop()
{
    // Without a tab stop in the template the focus stays where it is.
    if (m_firstTabStop)
        m_firstTabStop->setFocus(Qt::TabFocusReason);
}

void DialogWindow::SendCommand(int id, WORD code)
{
    // The id goes in the low word and the notification code in the high word: id 5 with code 1
    // gives 0x10005.
    m_owner->SendMessage(WM_COMMAND, MAKEWPARAM(id, code), 0);
}

void DialogWindow::PostSink(void *context, UINT message, WPARAM wParam, LPARAM lParam, BOOL coalesce)
{
    // The message itself goes through a queue of our own, under a lock, so
    // that its hand-over between threads is plain to see (also to the
    // thread sanitizer); one event per message keeps the order.
    auto *window = static_cast<DialogWindow *>(context);
    {
        // context must have been made from a DialogWindow pointer, because the cast back from void
        // checks nothing.
        std::lock_guard<std::mutex> hold(window->m_postedLock);
        window->m_posted.push_back({message, wParam, lParam, coalesce != FALSE});
    }
    // Posted after the entry is queued, so that the event finds it. Qt takes ownership of the
    // event and delivers it on the window's own thread.
    QCoreApplication::postEvent(window, new QEvent(PostedMessageEventType()));
}

bool DialogWindow::event(QEvent *e)
{
    if (e->type() == PostedMessageEventType()) {
        PostedMessage posted;
        {
            std::lock_guard<std::mutex> hold(m_postedLock);
            // An event with no entry left to take is simply consumed.
            if (m_posted.empty())
                return true;
            posted = m_posted.front();
            // The entry is copied out and the lock released before the handler runs. The mutex is
            // not recursive, so a handler that posts to this window would otherwise block on it.
            m_posted.pop_front();
        }
        // Reported before the handler runs, so that a handler posting the same message again does
        // so after this report.
        if (posted.coalesced)
            WindowMessageTaken(m_owner->GetSafeHwnd(), posted.message, posted.wParam);
        m_owner->WindowProc(posted.message, posted.wParam, posted.lParam);
        return true;
    }
    return QDialog::event(e);
}

// Dialog keys as the window system defines them: Enter presses the focused
// push button and otherwise is the OK command, wherever the focus is; Esc
// and Alt+F4 are the Cancel command.
bool DialogWindow::eventFilter(QObject *watched, QEvent *e)
{
    if (e->type() != QEvent::KeyPress)
        return false;
    // Objects that are not widgets, and widgets of other windows, keep their keys. The dropped
    // list of a combo box is a window of its own, so Enter and Esc still work there.
    auto *target = qobject_cast<QWidget *>(watched);
    if (!target || target->window() != this)
        return false;
    auto *key = static_cast<QKeyEvent *>(e);
    // Enter on the numeric keypad carries the keypad modifier, which must not make it count as a
    // modified key.
    Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
    // Tested before the general modifier check, which would let Alt+F4 through unhandled.
    if (key->key() == Qt::Key_F4 && mods == Qt::AltModifier) {
        SendCommand(IDCANCEL);
        return true;
    }
    if (mods != Qt::NoModifier)
        return false;
    switch (key->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // A check box is not a QPushButton, so Enter on it sends IDOK. Returning true afterwards
        // keeps the key from the control, so Enter adds no line to a multi-line edit.
        if (auto *button = qobject_cast<QPushButton *>(focusWidget()))
            button->click();
        else
            SendCommand(IDOK);
        return true;
    case Qt::Key_Escape: SendCommand(IDCANCEL); return true;
    }
    return false;
}

void DialogWindow::paintEvent(QPaintEvent *)
{
    // Sent and not posted, because Qt allows a QPainter on a widget only while its paintEvent
    // runs, and CPaintDC opens one in the WM_PAINT handling.
    m_owner->SendMessage(WM_PAINT);
}

void DialogWindow::closeEvent(QCloseEvent *e)
{
    e->ignore();  // the Cancel command decides
    SendCommand(IDCANCEL);
}

void DialogWindow::reject()
{
    // QDialog::reject is not called, so the dialog stays open unless the handling of the command
    // ends it.
    SendCommand(IDCANCEL);
}
