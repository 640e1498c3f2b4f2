// SPDX-License-Identifier: GPL-3.0-or-later
// The SCPI parser: bytes in, program messages out, with no I/O of its own.
// A message ends at a line feed outside a block; units within it are split
// at ';', a header's path carries on to the next unit as IEEE 488.2 says,
// and definite-length blocks (#<n><length><bytes>) may hold any byte. What
// one client can make it hold is bounded: the text of a line and the bytes
// of the blocks in one message.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// A parameter, as a span of its message's bytes.
struct ScpiParam {
    enum class Kind { Number, Word, String, Block };
    Kind kind = Kind::Word;
    uint32_t offset = 0, length = 0;              // a string's bytes still hold its doubled quotes
    uint32_t suffixOffset = 0, suffixLength = 0;  // a number's unit, if any
};

struct ScpiCommand {
    bool common = false;             // *IDN? and the like
    bool query = false;              // ended by '?'
    std::vector<std::string> nodes;  // the whole path, as sent (for a common command, its name without '*')
    std::vector<ScpiParam> params;
};

struct ScpiMessage {
    std::string bytes;  // what the parameters' spans point into
    std::vector<ScpiCommand> commands;
    int error = 0;  // an SCPI error code that ended the message after its commands, or 0

    std::string_view Text(const ScpiParam &p) const { return std::string_view(bytes).substr(p.offset, p.length); }
    std::string_view Suffix(const ScpiParam &p) const
    {
        return std::string_view(bytes).substr(p.suffixOffset, p.suffixLength);
    }
    // A string parameter's contents, its doubled quotes made single.
    std::string StringValue(const ScpiParam &p) const;
};

struct ScpiLimits {
    size_t lineBytes = 4u << 20;     // the text of one message, blocks not counted
    size_t blockBytes = 256u << 20;  // all blocks of one message together
};

class ScpiParser {
public:
    explicit ScpiParser(ScpiLimits limits = {}) : m_limits(limits) {}

    // Takes the bytes and appends each message they complete to out.
    void Feed(std::string_view data, std::vector<ScpiMessage> &out);
    // Forgets a message begun but not ended (a client that went away).
    void Reset();
    // What is held of the message begun: for checks of the limits.
    size_t HeldBytes() const { return m_bytes.size(); }
    bool InMessage() const { return !m_bytes.empty() || m_state != State::Text || m_overrun || m_tooMuch; }

private:
    enum class State { Text, String, Hash, BlockDigits, BlockData, Indefinite };
    void Store(char c);
    void EndMessage(std::vector<ScpiMessage> &out);

    ScpiLimits m_limits;
    State m_state = State::Text;
    char m_quote = 0;
    int m_digits = 0;          // length digits still to come
    uint64_t m_remaining = 0;  // block bytes still to come, or the length being read
    size_t m_textBytes = 0, m_blockBytes = 0;
    bool m_overrun = false;  // the text was longer than the limit: the rest of the line is dropped
    bool m_tooMuch = false;  // the blocks were larger than the limit: their bytes are dropped
    std::string m_bytes;
};

// Parses one whole message (without its line feed) into commands.
ScpiMessage ParseScpiMessage(std::string bytes);
