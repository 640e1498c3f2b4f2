// SPDX-License-Identifier: GPL-3.0-or-later
// Painting a window from within its WM_PAINT handling.
#pragma once

#include "gdi.h"

class CWnd;

class CPaintDC : public CDC {
public:
    explicit CPaintDC(CWnd *pWnd);
    ~CPaintDC() override;
};
