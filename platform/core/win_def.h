// SPDX-License-Identifier: LGPL-2.1-or-later
/* Basic window-system types shared by the platform layer, the program and
 * the device library. Plain C so that a C library can include it. */
#ifndef PLATFORM_WINDEF_H
#define PLATFORM_WINDEF_H

#include <stdint.h>

typedef int BOOL;
typedef uint32_t UINT;
typedef uint16_t WORD;
typedef uint32_t DWORD;
typedef uintptr_t WPARAM;
typedef intptr_t LPARAM;
typedef intptr_t LRESULT;

/* A window handle is a checked token, never a pointer to the window: a
 * stale handle is recognised and refused instead of being followed. */
typedef struct HWND__ *HWND;

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

#define LOWORD(l) ((WORD)(((uintptr_t)(l)) & 0xffff))
#define HIWORD(l) ((WORD)((((uintptr_t)(l)) >> 16) & 0xffff))
#define MAKEWPARAM(lo, hi) ((WPARAM)(((uintptr_t)(WORD)(lo)) | (((uintptr_t)(WORD)(hi)) << 16)))

#endif
