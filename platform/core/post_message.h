// SPDX-License-Identifier: LGPL-2.1-or-later
/* Posting window messages, callable from any thread.
 *
 * The window system registers each window that may receive posted
 * messages and gets a handle for it. PostMessage looks the handle up and
 * hands the message to the window system's sink, which queues it for the
 * user-interface thread. Handles are never reused, so a message posted to
 * a window that has gone, or after the window system has shut down, is
 * refused with FALSE and does no harm. */
#ifndef PLATFORM_POSTMESSAGE_H
#define PLATFORM_POSTMESSAGE_H

#include "win_def.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Queues msg for the window; returns FALSE if hWnd names no live window. */
BOOL PostMessage(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam);

/* Like PostMessage, but while a message with the same number and wParam
 * is still waiting for this window, adds none: a sender that raises the
 * same notification faster than the window takes it cannot flood it. */
BOOL PostMessageCoalesced(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam);

/* TRUE while hWnd names a live window. */
BOOL IsWindow(HWND hWnd);

/* Window system side. The sink runs on the posting thread, under the
 * registry's lock, so it must only queue the message and return; a window
 * unregistered on return of WindowUnregister gets no further call. */
typedef void (*WindowSink)(void *context, UINT msg, WPARAM wParam, LPARAM lParam, BOOL coalesced);
HWND WindowRegister(WindowSink sink, void *context);
void WindowUnregister(HWND hWnd);

/* The window system calls this as it takes a message that its sink was
 * given as coalesced, just before handling it. */
void WindowMessageTaken(HWND hWnd, UINT msg, WPARAM wParam);

#ifdef __cplusplus
}
#endif

#endif
