// SPDX-License-Identifier: GPL-3.0-or-later
// A window: a handle that others may post to, the widget behind it, and the
// message routing through the class's message map to DefWindowProc.
#pragma once

#include <QPointer>
#include <QWidget>

#include "cstring.h"
#include "msg_map.h"

class CDataExchange;

class CWnd : public CCmdTarget {
public:
    CWnd() = default;
    ~CWnd() override;
    CWnd(const CWnd &) = delete;
    CWnd &operator=(const CWnd &) = delete;

    HWND m_hWnd = nullptr;  // set for windows that take posted messages

    HWND GetSafeHwnd() const { return m_hWnd; }
    QWidget *Widget() const { return m_pWidget; }

    // Calls the window procedure directly and returns its result.
    LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);

    // Moves data between the controls and the fields through DoDataExchange:
    // TRUE reads and validates the controls, FALSE fills them. Returns FALSE
    // when a control's contents were refused. Defined with the data exchange (ddx.cpp).
    BOOL UpdateData(BOOL bSaveAndValidate = TRUE);

    // Returns TRUE if the window was disabled before the call.
    BOOL EnableWindow(BOOL bEnable = TRUE);
    BOOL IsIconic() const;
    void GetClientRect(LPRECT rect) const;

    // The widget of this window's child control with this id, or null.
    QWidget *GetDlgItemWidget(int id) const;

    // Binds this object to a widget that exists already (a dialog's control).
    void Attach(QWidget *widget) { m_pWidget = widget; }

    // The message map first, then DefWindowProc.
    virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    // The window system's own handling of a message the map leaves alone.
    virtual LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam);

protected:
    virtual void DoDataExchange(CDataExchange *pDX);
    // Returns true and sets *result when the map handled the message.
    virtual bool OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT *result);

    QPointer<QWidget> m_pWidget;  // nulls itself when the widget is destroyed
};
