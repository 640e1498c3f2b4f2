// SPDX-License-Identifier: GPL-3.0-or-later
#include "wnd.h"

#include <QWidget>

#include "control_id.h"
#include "win_app.h"
#include "window_procs.h"

// Routes a window's messages: SendMessage calls WindowProc, which offers the message to the
// class's map through OnWndMsg and falls back to DefWindowProc when nothing handles it. Methods
// such as EnableWindow check m_pWidget first, because the widget may be destroyed before this
// object.
CWnd::~CWnd() = default;

LRESULT CWnd::SendMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    return WindowProc(message, wParam, lParam);
}

LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    LRESULT result = 0;
    if (OnWndMsg(message, wParam, lParam, &result))
        return result;
    return DefWindowProc(message, wParam, lParam);
}

bool CWnd::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT *result)
{
    (void)lParam;
    // Other messages are looked up by number alone. A command is looked up by notification code
    // and control id as well: wParam 0x000103E8 is code 1 (CBN_SELCHANGE) from control 1000.
    if (message != WM_COMMAND)
        return DispatchMessage(message, 0, 0, result);
    // Commands that the window does not handle go on to the application.
    if (DispatchMessage(WM_COMMAND, HIWORD(wParam), LOWORD(wParam), result))
        return true;
    CWinApp *app = AfxGetApp();
    return app && app->DispatchMessage(WM_COMMAND, HIWORD(wParam), LOWORD(wParam), result);
}

LRESULT CWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    return DefaultWindowProc(m_pWidget, message, wParam, lParam);
}

void CWnd::DoDataExchange(CDataExchange *)
{
}

BOOL CWnd::EnableWindow(BOOL bEnable)
{
    if (!m_pWidget)
        return FALSE;
    // Read before setEnabled changes it, since the result tells the earlier state.
    BOOL wasDisabled = m_pWidget->isEnabled() ? FALSE : TRUE;
    m_pWidget->setEnabled(bEnable != FALSE);
    return wasDisabled;
}

BOOL CWnd::IsIconic() const
{
    return m_pWidget && m_pWidget->isMinimized() ? TRUE : FALSE;
}

void CWnd::GetClientRect(LPRECT rect) const
{
    QSize size = m_pWidget ? m_pWidget->size() : QSize();
    *rect = RECT{0, 0, size.width(), size.height()};
}

QWidget *CWnd::GetDlgItemWidget(int id) const
{
    return FindControl(m_pWidget, id);
}
