// SPDX-License-Identifier: GPL-3.0-or-later
// Everything a program of this platform includes.
#pragma once

#include "controls.h"
#include "cstring.h"
#include "ddx.h"
#include "dialog.h"
#include "dialog_template.h"
#include "file_dialog.h"
#include "gdi.h"
#include "language_resource.h"
#include "message_box.h"
#include "msg_map.h"
#include "paint_dc.h"
#include "stdio_file.h"
#include "version_resource.h"
#include "win_app.h"
#include "win_user.h"
#include "wnd.h"
