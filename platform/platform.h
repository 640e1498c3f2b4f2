// SPDX-License-Identifier: GPL-3.0-or-later
// Everything a program of this platform includes.
#pragma once

#include "controls.h"
#include "cstring.h"
#include "ddx.h"
#include "dialog.h"
#include "dialogtemplate.h"
#include "filedialog.h"
#include "gdi.h"
#include "languageresource.h"
#include "messagebox.h"
#include "msgmap.h"
#include "paintdc.h"
#include "stdiofile.h"
#include "versionresource.h"
#include "winapp.h"
#include "winuser.h"
#include "wnd.h"
