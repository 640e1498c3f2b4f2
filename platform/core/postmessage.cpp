/*
 * Keeps a process-wide table from window handles to the sink and context that receive their
 * messages. A window must be registered before it can be posted to; PostMessage then finds its
 * entry and calls the sink on the posting thread, and returns FALSE once the entry is gone. One
 * mutex guards the table and the handle counter.
 */
#include "postmessage.h"

#include <mutex>
#include <unordered_map>

namespace {

struct Receiver {
    WindowSink sink;
    void *context;
};

struct Registry {
    std::mutex lock;
    std::unordered_map<uintptr_t, Receiver> windows;
    uintptr_t next = 0x10000;  // handles start high and only grow: never 0, never reused
};

// Never destroyed, so that a thread posting during process exit still finds a valid lock.
Registry &registry()
{
    static Registry *r = new Registry;
    return *r;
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
    r.windows.erase(reinterpret_cast<uintptr_t>(hWnd));
}

extern "C" BOOL IsWindow(HWND hWnd)
{
    Registry &r = registry();
    std::lock_guard<std::mutex> hold(r.lock);
    return r.windows.count(reinterpret_cast<uintptr_t>(hWnd)) ? TRUE : FALSE;
}

extern "C" BOOL PostMessage(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    Registry &r = registry();
    std::lock_guard<std::mutex> hold(r.lock);
    auto it = r.windows.find(reinterpret_cast<uintptr_t>(hWnd));
    if (it == r.windows.end())
        return FALSE;
    // Called with the lock held, so a window cannot be unregistered halfway through. The sink must
    // not call back into this registry, whose mutex is not recursive.
    it->second.sink(it->second.context, msg, wParam, lParam);
    return TRUE;
}
