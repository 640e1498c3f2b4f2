// SPDX-License-Identifier: LGPL-2.1-or-later
// The library's state: its boards with their ids and settings, and what the
// calls share. What a board does is its backend's (backend.h): the simulated
// board (sim/) or a real one through comedi (comedi/).
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "backend.h"
#include "converter/converter.h"
#include "qandex.h"
#include "sim/capture.h"

// A message to post once the library's lock is released.
struct Notice {
    HWND window;
    UINT message;
    uint16_t id;
};
using Notices = std::vector<Notice>;

struct Board {
    std::string name;
    uint16_t id = 0;  // 0 while the board is not open
    std::unique_ptr<Backend> backend;
    bool onDemand = false;  // a real board: its backend exists while it is open

    // Settings, as the set-up calls leave them.
    int16_t channels = 1;
    int16_t memoryType = 0;
    uint32_t eventTimes = 1;
    HWND eventWindow = nullptr;
    uint32_t eventMask = 0;
    const Range *range = nullptr;
    int32_t repeatTimes = 1;
    float clockUs = 1000.0f;
    std::vector<float> memory;  // the output memory: a copy of the caller's samples
    bool enabled = false;       // a channel has been enabled (the backend keeps which)

    // The simulated board's converter and output in progress (sim/).
    uint16_t code = 0;  // the converter's present code
    bool running = false;
    std::vector<uint16_t> codes;  // memory as converter codes, fixed at start
    int64_t startNs = 0;          // on the library's clock
    double periodNs = 0;
    uint64_t done = 0;            // samples completed since start
    uint64_t total = 0;           // samples in a finite output; 0 repeats until stopped
    int32_t repeatCount = 0;
    bool capturing = false;       // produced samples go to `capture`
    std::thread worker;           // the real-time output thread
    bool stopRequested = false;
    std::condition_variable wake;
    // A call is waiting, with the lock released, for `worker` to end; calls
    // that would end or start a thread on this board wait for it on `joined`.
    bool joining = false;
    std::condition_variable joined;
    int outputThreads = 0;        // output threads running on this board: never more than one

    std::unique_ptr<Capture> capture;  // made at the first output captured, kept for the next

    void Notify(uint32_t eventBit, UINT message, Notices &out) const
    {
        if (eventMask & eventBit)
            out.push_back({eventWindow, message, id});
    }
};

struct Library {
    std::mutex lock;
    std::vector<std::unique_ptr<Board>> boards;
    uint16_t nextId = 1;

    bool manualClock = false;
    int64_t manualNowNs = 0;

    std::map<std::string, int32_t> failNext;
    std::deque<std::string> calls;
    int mostOutputThreads = 0;  // the most that ran at once on one board

    Library();
    ~Library();
};

// The one library state; created on first use.
Library &TheLibrary();

// The open board with this id, or null; call with the library's lock held.
Board *FindOpenBoard(Library &lib, uint16_t id);

// Writes the text for an error code into a 256-byte buffer (errors.cpp);
// call with the library's lock held.
void WriteErrorText(const Library &lib, int32_t code, char *buffer);
// Gives a real board's status its text until the next one, cut to whole
// UTF-8 characters within kErrorTextMax bytes; returns the code.
constexpr size_t kErrorTextMax = 255;
int32_t SetErrorText(int32_t code, const std::string &text);
std::string FitErrorText(std::string text);

// Posts the notices; call without the lock held.
void PostNotices(const Notices &notices);
