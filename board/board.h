// SPDX-License-Identifier: LGPL-2.1-or-later
// The library's front: its boards with their ids and settings, and what the
// calls share. What a board does, and the state it needs for that, is its
// backend's (backend.h): the simulated board (sim/) or a real one through
// comedi (comedi/).
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "backend.h"
#include "error_text.h"
#include "qandex.h"

// A board's calls, and its simulated output thread, hold its lock: what is
// done on one board never waits for another. Its id is written under both
// its lock and the library's, so either lock suffices to read it.
struct Board {
    std::mutex lock;
    std::string name;
    uint16_t id = 0;  // 0 while the board is not open
    std::unique_ptr<Backend> backend;
    bool onDemand = false;  // a real board: its backend exists while it is open

    Settings settings;
    // Stream memory's queue: QAN_AO_MEMORY_SAMPLES, or less by a test control until QanSimReset.
    size_t queueCapacity = QAN_AO_MEMORY_SAMPLES;

    // Where its messages go, as the settings name it.
    EventTarget Events() const { return {id, settings.eventWindow, settings.eventMask}; }
};

// What the calls share, under the library's lock: the list of boards, the
// ids, the call log and injected failures. It is held only briefly, and
// never while a board's lock is taken: a board's lock comes first.
struct Library {
    std::mutex lock;
    std::vector<std::unique_ptr<Board>> boards;
    uint16_t nextId = 1;

    std::map<std::string, int32_t> failNext;
    std::deque<std::string> calls;

    Library();
    ~Library();
};

// An entry of QANDEX_BOARDS: NAME, or NAME:N for a simulated board of N
// channels; false if it is neither.
constexpr int kMostSimulatedChannels = 64;
bool ParseBoardEntry(const std::string &entry, std::string &name, int &channels);

// The one library state; created on first use (library.cpp).
Library &TheLibrary();

// The open board with this id, or null; call with the library's lock held.
Board *FindOpenBoard(Library &lib, uint16_t id);

// The open board with this id, with its lock held by `hold`; null if there is none.
Board *LockOpenBoard(Library &lib, uint16_t id, std::unique_lock<std::mutex> &hold);
// Every board, for the test controls and the library's end; call without any lock held.
std::vector<Board *> AllBoards(Library &lib);

// Opens the board of that name and writes its id; call without any lock held.
int32_t OpenBoard(Library &lib, const char *deviceName, uint16_t *id);
// Makes the board's id invalid; call with the board's lock held.
void ReleaseId(Library &lib, Board &board);

// Returns the settings to their defaults, and the board's output to the
// default range's zero; output must be stopped. Call with the board's lock held.
int32_t Defaults(Board &board);

// Reads the board's analog input channel in the range of that code (analog_input.cpp).
int32_t ReadInput(Board &board, int16_t channel, int16_t range, double &value);
