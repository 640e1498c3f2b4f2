// Everything a program of this platform includes.
#pragma once

#include "controls.h"
#include "cstring.h"
#include "ddx.h"
#include "dialog.h"
#include "dialog_template.h"
#include "filedialog.h"
#include "gdi.h"
#include "messagebox.h"
#include "msgmap.h"
#include "stdiofile.h"
#include "version_resource.h"
#include "winapp.h"
#include "wnd.h"
#include "winuser.h"
