// SPDX-License-Identifier: GPL-3.0-or-later
// Static message maps: each class that handles messages lists them in a
// table that names its base class's table, so that a lookup walks from the
// most derived class to the root.
#pragma once

#include <bit>

#include "win_user.h"

class CCmdTarget;
typedef void (CCmdTarget::*AFX_PMSG)();

// How a handler is called.
enum class MsgSig {
    End,     // closes a table
    Void,    // void handler()
    Cursor,  // HCURSOR handler()
};

struct MessageMapEntry {
    UINT message;  // WM_COMMAND for commands and notifications
    UINT code;     // notification code, for WM_COMMAND
    UINT id;       // control or command id, for WM_COMMAND
    MsgSig sig;
    AFX_PMSG handler;
};

struct MessageMap {
    const MessageMap *(*base)();
    const MessageMapEntry *entries;
};

// The root of every object that can receive commands.
class CCmdTarget {
public:
    virtual ~CCmdTarget() = default;

    // Looks for a handler of message (and, for WM_COMMAND, of code and id)
    // in this object's map and its bases' maps, and calls it.
    bool DispatchMessage(UINT message, UINT code, UINT id, LRESULT *result);

protected:
    static const MessageMap *GetThisMessageMap();
    virtual const MessageMap *GetMessageMap() const;
};

#define afx_msg

#define DECLARE_MESSAGE_MAP()                     \
protected:                                        \
    static const MessageMap *GetThisMessageMap(); \
    const MessageMap *GetMessageMap() const override;

#define BEGIN_MESSAGE_MAP(theClass, baseClass)        \
    const MessageMap *theClass::GetMessageMap() const \
    {                                                 \
        return GetThisMessageMap();                   \
    }                                                 \
    const MessageMap *theClass::GetThisMessageMap()   \
    {                                                 \
        using ThisClass [[maybe_unused]] = theClass;  \
        using TheBaseClass = baseClass;               \
        static const MessageMapEntry entries[] = {
#define END_MESSAGE_MAP()                                                      \
    {                                                                          \
        0, 0, 0, MsgSig::End, nullptr                                          \
    }                                                                          \
    }                                                                          \
    ;                                                                          \
    static const MessageMap map = {&TheBaseClass::GetThisMessageMap, entries}; \
    return &map;                                                               \
    }

#define ON_COMMAND(id, memberFxn) \
    {WM_COMMAND, 0, static_cast<UINT>(id), MsgSig::Void, static_cast<AFX_PMSG>(memberFxn)},
#define ON_BN_CLICKED(id, memberFxn) \
    {WM_COMMAND, BN_CLICKED, static_cast<UINT>(id), MsgSig::Void, static_cast<AFX_PMSG>(memberFxn)},
#define ON_CBN_SELCHANGE(id, memberFxn) \
    {WM_COMMAND, CBN_SELCHANGE, static_cast<UINT>(id), MsgSig::Void, static_cast<AFX_PMSG>(memberFxn)},
#define ON_WM_PAINT() {WM_PAINT, 0, 0, MsgSig::Void, static_cast<AFX_PMSG>(&ThisClass::OnPaint)},
#define ON_WM_QUERYDRAGICON()                \
    {WM_QUERYDRAGICON, 0, 0, MsgSig::Cursor, \
        std::bit_cast<AFX_PMSG>(static_cast<HCURSOR (CCmdTarget::*)()>(&ThisClass::OnQueryDragIcon))},
