// SPDX-License-Identifier: LGPL-2.1-or-later
// The library's own state: the boards present (QANDEX_BOARDS), opening them
// by name, and the ids it issues.
#include <cstdio>
#include <cstdlib>

#include "board.h"
#include "board_name.h"
#include "comedi/comedi_board.h"
#include "sim/sim_board.h"

namespace {

// Takes the next free id from a counter that runs on, so a released id does not come back at once
// but only when the counter has wrapped round to it. 0 is skipped because it marks a board that is
// not open. The caller must hold the library's lock, which guards both the counter and the ids
// compared here.
uint16_t IssueId(Library &lib)
{
    for (;;) {
        uint16_t id = lib.nextId++;
        if (id == 0 || id == 0xFFFF)
            continue;
        bool inUse = false;
        for (auto &b : lib.boards)
            inUse |= b->id == id;
        if (!inUse)
            return id;
    }
}

// The board of that name, made on demand for a real one; call with the library's lock held.
Board *FindBoard(Library &lib, const char *deviceName, int minor)
{
    if (minor < 0) {
        // A name that is no real board's must match exactly, and boards made on demand are passed
        // over: they are reached only through their minor number.
        for (auto &b : lib.boards)
            if (b->name == deviceName && !b->onDemand)
                return b.get();
        return nullptr;
    }
    // One name for both forms of a real board's name.
    std::string name = "comedi" + std::to_string(minor);
    for (auto &b : lib.boards)
        if (b->name == name)
            return b.get();
    // Boards are held by pointer, so a Board stays at its address when the vector grows and
    // pointers already handed out remain good.
    lib.boards.push_back(std::make_unique<Board>());
    Board *board = lib.boards.back().get();
    board->name = name;
    board->onDemand = true;
    return board;
}

// QANDEX_ANALOG's models to the simulated boards they name.
void GiveAnalogModels(std::vector<std::unique_ptr<Board>> &boards)
{
    for (const NamedModel &m : ReadAnalogModels()) {
        Board *named = nullptr;
        for (auto &b : boards)
            if (b->name == m.name)
                named = b.get();
        if (!named) {
            std::fprintf(
                stderr, "qandex: QANDEX_ANALOG: \"%s\" names no simulated board (QANDEX_BOARDS)\n", m.name.c_str());
            continue;
        }
        static_cast<SimBoard &>(*named->backend).SetAnalogModel(m.model);
    }
}

}  // namespace

Library::Library()
{
    // QANDEX_BOARDS lists the boards present, by name, separated by commas;
    // NAME:N gives a board N channels.
    const char *list = std::getenv("QANDEX_BOARDS");
    std::string names = list && *list ? list : "QAN000";
    size_t start = 0;
    while (start <= names.size()) {
        size_t end = names.find(',', start);
        if (end == std::string::npos)
            end = names.size();
        std::string entry = names.substr(start, end - start);
        start = end + 1;
        if (entry.empty())
            continue;
        std::string name;
        int channels = 0;
        if (!ParseBoardEntry(entry, name, channels)) {
            std::fprintf(stderr,
                "qandex: QANDEX_BOARDS: \"%s\" is no board: a name, or a name and :N for N channels from 1 to %d\n",
                entry.c_str(), kMostSimulatedChannels);
            continue;
        }
        boards.push_back(std::make_unique<Board>());
        boards.back()->name = name;
        boards.back()->backend = std::make_unique<SimBoard>(boards.back()->lock, name, channels);
    }
    GiveAnalogModels(boards);
}

Library::~Library()
{
    for (Board *b : AllBoards(*this)) {
        std::unique_lock<std::mutex> hold(b->lock);
        // A board made on demand has no backend until an open succeeds.
        if (b->backend)
            b->backend->Stop(hold);
    }
}

Library &TheLibrary()
{
    // Built on the first call, so QANDEX_BOARDS is read once, at that moment.
    static Library lib;
    return lib;
}

Board *FindOpenBoard(Library &lib, uint16_t id)
{
    if (id == 0)
        return nullptr;  // the id of every board that is not open
    for (auto &b : lib.boards)
        if (b->id == id)
            return b.get();
    return nullptr;
}

// Splits "NAME:8" into the name and 8; without a colon, channels is QAN_AO_CHANNELS. Both outputs
// may have been changed even when the result is false.
bool ParseBoardEntry(const std::string &entry, std::string &name, int &channels)
{
    size_t colon = entry.find(':');
    name = entry.substr(0, colon);
    channels = QAN_AO_CHANNELS;
    if (name.empty())
        return false;
    if (colon == std::string::npos)
        return true;
    // Plain digits without a leading zero, 1 to kMostSimulatedChannels.
    std::string digits = entry.substr(colon + 1);
    // Two digits at most also keeps the sum below from overflowing: "16" goes 1, then 1 * 10 + 6.
    if (digits.empty() || digits.size() > 2 || digits[0] == '0')
        return false;
    channels = 0;
    for (char c : digits) {
        if (c < '0' || c > '9')
            return false;
        channels = channels * 10 + (c - '0');
    }
    return channels <= kMostSimulatedChannels;
}

// On success the caller's `hold` owns the board's lock. The library's lock is let go before the
// board's is taken, because OpenBoard takes them in the opposite nesting, board first; holding
// both here could deadlock.
Board *LockOpenBoard(Library &lib, uint16_t id, std::unique_lock<std::mutex> &hold)
{
    Board *board;
    {
        std::lock_guard<std::mutex> ids(lib.lock);
        board = FindOpenBoard(lib, id);
    }
    if (!board)
        return nullptr;
    // Another thread may have released the board before its lock was had.
    hold = std::unique_lock<std::mutex>(board->lock);
    if (board->id == id)
        return board;
    hold.unlock();
    return nullptr;
}

std::vector<Board *> AllBoards(Library &lib)
{
    std::lock_guard<std::mutex> hold(lib.lock);
    std::vector<Board *> all;
    for (auto &b : lib.boards)
        all.push_back(b.get());
    return all;
}

int32_t OpenBoard(Library &lib, const char *deviceName, uint16_t *id)
{
    int minor = ComediMinor(deviceName);
    Board *board;
    {
        std::lock_guard<std::mutex> names(lib.lock);
        board = FindBoard(lib, deviceName, minor);
    }
    if (!board)
        return ForgetErrorText(QAN_ERR_DEVICE_NAME);  // the text that lists the boards there are
    std::lock_guard<std::mutex> hold(board->lock);
    if (!board->id) {
        if (board->onDemand) {
            std::unique_ptr<ComediBoard> opened;
            if (int32_t status = ComediBoard::Open(minor, opened))
                return status;
            board->backend = std::move(opened);
            if (int32_t status = Defaults(*board)) {
                board->backend.reset();
                return status;
            }
        } else {
            Defaults(*board);
        }
        std::lock_guard<std::mutex> ids(lib.lock);
        board->id = IssueId(lib);
    }
    *id = board->id;
    return QAN_SUCCESS;
}

// Call with the board's lock held: LockOpenBoard checks the id a second time under that lock
// alone.
void ReleaseId(Library &lib, Board &board)
{
    std::lock_guard<std::mutex> ids(lib.lock);
    board.id = 0;
}

int32_t Defaults(Board &board)
{
    Settings &settings = board.settings;
    settings = Settings{};  // frees the output memory too
    settings.ranges.assign(static_cast<size_t>(board.backend->Channels()), settings.range);
    return board.backend->Reset(*settings.range);
}
