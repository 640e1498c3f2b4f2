// SPDX-License-Identifier: GPL-3.0-or-later
#include "paint_dc.h"

#include <QPainter>

#include "wnd.h"

CPaintDC::CPaintDC(CWnd *pWnd)
{
    // Without a widget the painter stays null, and DrawIcon then returns FALSE.
    if (pWnd && pWnd->Widget())
        m_pPainter = new QPainter(pWnd->Widget());
}

CPaintDC::~CPaintDC()
{
    // Ends the painting, which must happen before the widget's paintEvent returns.
    delete m_pPainter;
}
