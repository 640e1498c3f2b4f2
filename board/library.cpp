// SPDX-License-Identifier: LGPL-2.1-or-later
// The library's own state: the boards present (QANDEX_BOARDS), opening them
// by name, and the ids it issues.
#include <cstdlib>

#include "board.h"
#include "comedi/comedi_board.h"
#include "sim/sim_board.h"

namespace {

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

// Opens the real board /dev/comedi<minor>, under one name for both of its forms.
int32_t OpenComedi(Library &lib, int minor, uint16_t *id)
{
    std::string name = "comedi" + std::to_string(minor);
    Board *board = nullptr;
    for (auto &b : lib.boards)
        if (b->name == name)
            board = b.get();
    if (!board) {
        lib.boards.push_back(std::make_unique<Board>());
        board = lib.boards.back().get();
        board->name = name;
        board->onDemand = true;
    }
    if (!board->id) {
        std::unique_ptr<ComediBoard> opened;
        if (int32_t status = ComediBoard::Open(minor, opened))
            return status;
        board->backend = std::move(opened);
        if (int32_t status = Defaults(*board)) {
            board->backend.reset();
            return status;
        }
        board->id = IssueId(lib);
    }
    *id = board->id;
    return QAN_SUCCESS;
}

}  // namespace

Library::Library()
{
    // QANDEX_BOARDS lists the boards present, by name, separated by commas.
    const char *list = std::getenv("QANDEX_BOARDS");
    std::string names = list && *list ? list : "QAN000";
    size_t start = 0;
    while (start <= names.size()) {
        size_t end = names.find(',', start);
        if (end == std::string::npos)
            end = names.size();
        std::string name = names.substr(start, end - start);
        if (!name.empty()) {
            boards.push_back(std::make_unique<Board>());
            boards.back()->name = name;
            boards.back()->backend = std::make_unique<SimBoard>(lock);
        }
        start = end + 1;
    }
}

Library::~Library()
{
    std::unique_lock<std::mutex> hold(lock);
    for (auto &b : boards)
        if (b->backend)
            b->backend->Stop(hold);
}

Library &TheLibrary()
{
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

int32_t OpenBoard(Library &lib, const char *deviceName, uint16_t *id)
{
    if (int minor = ComediMinor(deviceName); minor >= 0)
        return OpenComedi(lib, minor, id);
    for (auto &b : lib.boards) {
        if (b->name != deviceName || b->onDemand)
            continue;
        if (!b->id) {
            b->id = IssueId(lib);
            Defaults(*b);
        }
        *id = b->id;
        return QAN_SUCCESS;
    }
    return QAN_ERR_DEVICE_NAME;
}

int32_t Defaults(Board &board)
{
    board.channels = 1;
    board.memoryType = 0;
    board.eventTimes = 1;
    board.eventWindow = nullptr;
    board.eventMask = 0;
    board.range = FindRange(0);
    board.repeatTimes = 1;
    board.clockUs = 1000.0f;
    board.memory.clear();
    board.memory.shrink_to_fit();
    board.enabled = false;
    return board.backend->Reset(*board.range);
}
