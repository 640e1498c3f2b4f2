// SPDX-License-Identifier: LGPL-2.1-or-later
#include "post_message.h"

#include <mutex>
#include <set>
#include <tuple>
#include <unordered_map>

namespace {

struct Receiver {
    WindowSink sink;
    void *context;
};

// The lock guards every other member. The keys in waiting sort by handle first, so the entries of
// one window lie side by side, which WindowUnregister relies on.
struct Registry {
    std::mutex lock;
    std::unordered_map<uintptr_t, Receiver> windows;
    std::set<std::tuple<uintptr_t, UINT, WPARAM>> waiting;  // coalesced messages not yet taken
    uintptr_t next = 0x10000;                               // handles start high and only grow: never 0, never reused
};

// Never destroyed, so that a thread posting during process exit still finds a valid lock.
Registry &registry()
{
    static Registry *r = new Registry;
    return *r;
}

BOOL Post(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam, bool coalesce)
{
    Registry &r = registry();
    std::lock_guard<std::mutex> hold(r.lock);
    uintptr_t h = reinterpret_cast<uintptr_t>(hWnd);
    auto it = r.windows.find(h);
    if (it == r.windows.end())
        return FALSE;
    // The emplace tests and records in one step. lParam is not part of the key, so a second post
    // that differs only in lParam is dropped and the first one's lParam stands.
    if (coalesce && !r.waiting.emplace(h, msg, wParam).second)
        return TRUE;  // the same message is still waiting
    // The lock is held during this call, so WindowUnregister cannot return while a sink is still
    // using its context. The mutex is not recursive: a sink that called back into these functions
    // would deadlock.
    it->second.sink(it->second.context, msg, wParam, lParam, coalesce ? TRUE : FALSE);
    return TRUE;
}

}  // namespace

extern "C" HWND WindowRegister(WindowSink sink, void *context)
{
    Registry &r = registry();
    std::lock_guard<std::mutex> hold(r.lock);
    uintptr_t h = r.next;
    r.next += 4;
    r.windows.emplace(h, Receiver{sink, context});
    return reinterpret_cast<HWND>(h);
}

extern "C" void WindowUnregister(HWND hWnd)
{
    Registry &r = registry();
    std::lock_guard<std::mutex> hold(r.lock);
    uintptr_t h = reinterpret_cast<uintptr_t>(hWnd);
    r.windows.erase(h);
    // Message and wParam are unsigned, so {h, 0, 0} sorts before any other key of this handle, and
    // the walk ends at the first key of another.
    auto first = r.waiting.lower_bound({h, 0, 0});
    auto last = first;
    while (last != r.waiting.end() && std::get<0>(*last) == h)
        ++last;
    r.waiting.erase(first, last);
}

extern "C" void WindowMessageTaken(HWND hWnd, UINT msg, WPARAM wParam)
{
    Registry &r = registry();
    std::lock_guard<std::mutex> hold(r.lock);
    // From here on the same message can be queued again, even while this one is being handled.
    // Erasing a key that is not there does nothing.
    r.waiting.erase({reinterpret_cast<uintptr_t>(hWnd), msg, wParam});
}

extern "C" BOOL IsWindow(HWND hWnd)
{
    Registry &r = registry();
    std::lock_guard<std::mutex> hold(r.lock);
    return r.windows.count(reinterpret_cast<uintptr_t>(hWnd)) ? TRUE : FALSE;
}

extern "C" BOOL PostMessage(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    return Post(hWnd, msg, wParam, lParam, false);
}

extern "C" BOOL PostMessageCoalesced(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    return Post(hWnd, msg, wParam, lParam, true);
}
