// SPDX-License-Identifier: GPL-3.0-or-later
// Painting: device contexts, icons and system metrics.
#pragma once

#include "win_user.h"

class QIcon;
class QPainter;

typedef void *HINSTANCE;

class CDC {
public:
    virtual ~CDC() = default;
    HDC GetSafeHdc() { return reinterpret_cast<HDC>(this); }
    static CDC *FromHandle(HDC hdc) { return reinterpret_cast<CDC *>(hdc); }

    // Draws the icon at its standard size (SM_CXICON by SM_CYICON).
    BOOL DrawIcon(int x, int y, HICON hIcon);

    QPainter *Painter() const { return m_pPainter; }

protected:
    QPainter *m_pPainter = nullptr;
};

// The icon resource with this id, found among the program's resources
// (":/icons/<id>.ico"); null if there is none. Icons live until the process ends.
HICON LoadIcon(HINSTANCE hInstance, LPCSTR name);
HINSTANCE AfxGetResourceHandle();

int GetSystemMetrics(int index);

// The window system's image of an icon handle.
QIcon IconOf(HICON hIcon);
