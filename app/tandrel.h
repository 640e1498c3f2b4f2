// SPDX-License-Identifier: GPL-3.0-or-later
// The application object.
#pragma once

#include "platform.h"

// Runs the console dialog modally inside InitInstance, which returns FALSE even after a normal
// session.
class CTandrelApp : public CWinApp {
public:
    CTandrelApp() = default;
    ~CTandrelApp() override = default;

    BOOL InitInstance() override;

    DECLARE_MESSAGE_MAP()
};

extern CTandrelApp theApp;
