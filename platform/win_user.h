// SPDX-License-Identifier: GPL-3.0-or-later
// Window messages, notification codes, styles and small types of the window system.
#pragma once

#include "win_def.h"

typedef intptr_t INT_PTR;
typedef const char *LPCSTR;

struct RECT {
    long left, top, right, bottom;
};
typedef RECT *LPRECT;

// An icon or cursor: a token that the window system resolves to its image.
typedef struct HICON__ *HICON;
typedef HICON HCURSOR;
// A device context handle: the CDC that paints.
typedef struct HDC__ *HDC;

#define MAKEINTRESOURCE(i) (reinterpret_cast<LPCSTR>(static_cast<uintptr_t>(static_cast<WORD>(i))))

// Messages.
enum : UINT {
    WM_PAINT = 0x000F,
    WM_QUERYDRAGICON = 0x0037,
    WM_ICONERASEBKGND = 0x0027,
    WM_SETICON = 0x0080,
    WM_INITDIALOG = 0x0110,
    WM_COMMAND = 0x0111,
    BM_GETCHECK = 0x00F0,
    CB_ADDSTRING = 0x0143,
    CB_GETCURSEL = 0x0147,
    CB_SETCURSEL = 0x014E,
    WM_USER = 0x0400,
};

// Notification codes carried in the high word of WM_COMMAND's wParam.
enum : WORD {
    BN_CLICKED = 0,
    CBN_SELCHANGE = 1,
};

enum : int { CB_ERR = -1 };
enum : int { BST_UNCHECKED = 0, BST_CHECKED = 1 };

// Standard command ids.
enum : int {
    IDOK = 1,
    IDCANCEL = 2,
    ID_HELP = 0xE146,
};

enum : int { ICON_SMALL = 0, ICON_BIG = 1 };
enum : int { SM_CXICON = 11, SM_CYICON = 12 };

// Window styles.
enum : DWORD {
    WS_POPUP = 0x80000000,
    WS_VISIBLE = 0x10000000,
    WS_CAPTION = 0x00C00000,
    WS_BORDER = 0x00800000,
    WS_VSCROLL = 0x00200000,
    WS_SYSMENU = 0x00080000,
    WS_TABSTOP = 0x00010000,
    WS_MINIMIZEBOX = 0x00020000,
    WS_EX_APPWINDOW = 0x00040000,
    DS_MODALFRAME = 0x80,
    DS_SETFONT = 0x40,
    // Control styles; they share the low word and mean something per control class.
    SS_LEFT = 0x0,
    SS_CENTER = 0x1,
    ES_MULTILINE = 0x4,
    ES_AUTOVSCROLL = 0x40,
    ES_AUTOHSCROLL = 0x80,
    BS_PUSHBUTTON = 0x0,
    BS_AUTOCHECKBOX = 0x3,
    BS_GROUPBOX = 0x7,
    CBS_DROPDOWNLIST = 0x3,
};
