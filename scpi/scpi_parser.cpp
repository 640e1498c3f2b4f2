// SPDX-License-Identifier: GPL-3.0-or-later
#include "scpi_parser.h"

#include <algorithm>

#include "scpi_errors.h"

namespace {

// Cuts a byte stream into messages and parses each one into commands. Feed is a state machine that
// keeps its place between calls and follows quotes and block lengths just far enough to tell which
// line feeds end a message. EndMessage then passes the collected bytes to ParseScpiMessage, where
// MessageParser walks them once, each step starting where the one before left m_pos. Parameters
// come out as offsets into the message's bytes, so those bytes must not change while the
// parameters are in use. A message over a limit is not parsed and carries just an error code.
constexpr size_t kMnemonicMax = 12;  // IEEE 488.2's longest program mnemonic

// Where char is signed, bytes from 0x80 up are negative; without the test for c >= 0 they would
// pass as white space.
bool IsSpace(char c)
{
    // 488.2 white space: any control or space character but the line feed.
    return (c >= 0 && c <= ' ' && c != '\n');
}
// Plain ASCII ranges do not depend on the locale, and a negative char simply fails them.
bool IsAlpha(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Reads one message from the start; each Parse step returns 0 or an error code.
class MessageParser {
public:
    // m_s is a view of m.bytes, so the message must outlive the parser and its bytes must be in
    // place before it is made.
    explicit MessageParser(ScpiMessage &m) : m_m(m), m_s(m.bytes) {}

    // Commands finished before an error stay in the message; the one that failed is not added. A
    // ';' at the very end is accepted, as the loop then finds nothing more to read, but an empty
    // unit before a ';' is a syntax error from Mnemonic.
    int Parse()
    {
        std::vector<std::string> path;
        for (;;) {
            SkipSpace();
            if (AtEnd())
                return 0;
            ScpiCommand command;
            bool absolute = false;
            if (int e = Header(command, absolute))
                return e;
            // Header has left the cursor at the end, at white space, at ';' or at ','. A comma
            // here means a separator came before the first parameter.
            if (!AtEnd() && m_s[m_pos] != ';') {
                if (!IsSpace(m_s[m_pos]))
                    return m_s[m_pos] == ',' ? kErrInvalidSeparator : kErrSyntax;
                SkipSpace();
                // White space followed by ';' or the end is a command without parameters. Params
                // must not be called for it, since it would report a parameter left out.
                if (!AtEnd() && m_s[m_pos] != ';')
                    if (int e = Params(command))
                        return e;
            }
            if (!command.common) {
                // The next unit's header goes on from this one's path unless it begins with ':'.
                if (!absolute)
                    command.nodes.insert(command.nodes.begin(), path.begin(), path.end());
                // Keeps all nodes but the last: after "SOUR:FREQ 1" the path is SOUR, so a
                // following "VOLT 2" becomes SOUR:VOLT. Common commands skip this step and leave
                // the path as it was. Header adds at least one node before it succeeds, so end() -
                // 1 is valid.
                path.assign(command.nodes.begin(), command.nodes.end() - 1);
            }
            m_m.commands.push_back(std::move(command));
            if (AtEnd())
                return 0;
            ++m_pos;  // the ';'
        }
    }

private:
    bool AtEnd() const { return m_pos >= m_s.size(); }
    void SkipSpace()
    {
        while (!AtEnd() && IsSpace(m_s[m_pos]))
            ++m_pos;
    }

    int Mnemonic(std::string &out)
    {
        size_t start = m_pos;
        // Where a name is simply absent, as in "A::B", the error is one of syntax; a byte that
        // cannot begin a name, as in "1AB", gives kErrCommand.
        if (AtEnd() || !IsAlpha(m_s[m_pos]))
            return AtEnd() || IsSpace(m_s[m_pos]) || m_s[m_pos] == ';' || m_s[m_pos] == ':' ? kErrSyntax : kErrCommand;
        while (!AtEnd() && (IsAlpha(m_s[m_pos]) || IsDigit(m_s[m_pos]) || m_s[m_pos] == '_'))
            ++m_pos;
        if (m_pos - start > kMnemonicMax)
            return kErrMnemonicTooLong;
        out.assign(m_s.substr(start, m_pos - start));
        return 0;
    }

    // The cursor must not be at the end, as the first byte is read without a check. nodes receives
    // what this header spells out; Parse puts the inherited path in front.
    int Header(ScpiCommand &command, bool &absolute)
    {
        if (m_s[m_pos] == '*') {
            ++m_pos;
            command.common = true;
            command.nodes.emplace_back();
            if (int e = Mnemonic(command.nodes.back()))
                return e;
        } else {
            if (m_s[m_pos] == ':') {
                absolute = true;
                ++m_pos;
            }
            for (;;) {
                command.nodes.emplace_back();
                if (int e = Mnemonic(command.nodes.back()))
                    return e;
                if (AtEnd() || m_s[m_pos] != ':')
                    break;
                ++m_pos;
            }
        }
        if (!AtEnd() && m_s[m_pos] == '?') {
            command.query = true;
            ++m_pos;
        }
        // A comma is let through so that Parse can report it as a wrong separator. "FREQ?1" is a
        // syntax error here and "FREQ$" gives kErrCommand.
        if (!AtEnd() && !IsSpace(m_s[m_pos]) && m_s[m_pos] != ';' && m_s[m_pos] != ',')
            return IsAlpha(m_s[m_pos]) || IsDigit(m_s[m_pos]) || m_s[m_pos] == '?' || m_s[m_pos] == ':' ? kErrSyntax
                                                                                                        : kErrCommand;
        return 0;
    }

    // Each round needs a parameter, so "1," fails on its second round: the comma has been consumed
    // and nothing follows it.
    int Params(ScpiCommand &command)
    {
        for (;;) {
            SkipSpace();
            if (AtEnd() || m_s[m_pos] == ',' || m_s[m_pos] == ';')
                return kErrSyntax;  // a parameter left out
            ScpiParam p;
            if (int e = Param(p))
                return e;
            command.params.push_back(p);
            SkipSpace();
            if (AtEnd() || m_s[m_pos] == ';')
                return 0;
            // Two values parted by white space alone, as in "1 2", end up here.
            if (m_s[m_pos] != ',')
                return kErrInvalidSeparator;
            ++m_pos;
        }
    }

    // Spans are 32 bits wide, so a message must stay below 4 GiB. The default limits allow 260 MiB
    // of text and blocks together.
    void Span(ScpiParam &p, size_t start, size_t end)
    {
        p.offset = static_cast<uint32_t>(start);
        p.length = static_cast<uint32_t>(end - start);
    }

    // The first byte alone decides the kind, and the cursor must be on it. On success the cursor
    // is just past the parameter.
    int Param(ScpiParam &p)
    {
        char c = m_s[m_pos];
        if (c == '"' || c == '\'')
            return String(p, c);
        if (c == '#')
            return Block(p);
        if (IsDigit(c) || c == '+' || c == '-' || c == '.')
            return Number(p);
        if (IsAlpha(c)) {
            size_t start = m_pos;
            while (!AtEnd() && (IsAlpha(m_s[m_pos]) || IsDigit(m_s[m_pos]) || m_s[m_pos] == '_'))
                ++m_pos;
            if (m_pos - start > kMnemonicMax)
                return kErrCharacterTooLong;
            p.kind = ScpiParam::Kind::Word;
            Span(p, start, m_pos);
            return 0;
        }
        return kErrDataType;
    }

    int String(ScpiParam &p, char quote)
    {
        // The span begins after the opening quote and ends before the closing one. StringValue
        // relies on this when it looks at the byte before the span to learn which quote was used.
        size_t start = ++m_pos;
        for (;;) {
            if (AtEnd())
                return kErrInvalidString;
            if (m_s[m_pos] == quote) {
                if (m_pos + 1 < m_s.size() && m_s[m_pos + 1] == quote) {
                    m_pos += 2;
                    continue;
                }
                break;
            }
            ++m_pos;
        }
        p.kind = ScpiParam::Kind::String;
        Span(p, start, m_pos);
        ++m_pos;
        return 0;
    }

    // For "#15hello" the 1 says that one length digit follows, the 5 is the length, and the span
    // covers "hello".
    int Block(ScpiParam &p)
    {
        ++m_pos;
        if (AtEnd() || !IsDigit(m_s[m_pos]))
            return kErrInvalidBlock;
        int digits = m_s[m_pos++] - '0';
        p.kind = ScpiParam::Kind::Block;
        if (digits == 0) {
            // An indefinite block runs to the end of the message.
            Span(p, m_pos, m_s.size());
            m_pos = m_s.size();
            return 0;
        }
        uint64_t length = 0;
        for (int i = 0; i < digits; ++i, ++m_pos) {
            if (AtEnd() || !IsDigit(m_s[m_pos]))
                return kErrInvalidBlock;
            length = length * 10 + static_cast<uint64_t>(m_s[m_pos] - '0');
        }
        // Comparing with what is left, instead of adding length to m_pos, cannot wrap: m_pos is at
        // most the size here.
        if (length > m_s.size() - m_pos)
            return kErrInvalidBlock;
        Span(p, m_pos, m_pos + length);
        m_pos += length;
        return 0;
    }

    // Finds where the number and its unit lie without converting either.
    int Number(ScpiParam &p)
    {
        size_t start = m_pos;
        if (m_s[m_pos] == '+' || m_s[m_pos] == '-')
            ++m_pos;
        size_t digits = 0;
        while (!AtEnd() && IsDigit(m_s[m_pos]))
            ++m_pos, ++digits;
        if (!AtEnd() && m_s[m_pos] == '.') {
            ++m_pos;
            while (!AtEnd() && IsDigit(m_s[m_pos]))
                ++m_pos, ++digits;
        }
        // Digits on both sides of the point are counted together, so "5." and ".5" pass while "+"
        // and "." do not.
        if (digits == 0)
            return kErrNumericData;
        if (!AtEnd() && (m_s[m_pos] == 'e' || m_s[m_pos] == 'E')) {
            size_t e = m_pos + 1;
            if (e < m_s.size() && (m_s[e] == '+' || m_s[e] == '-'))
                ++e;
            // An exponent is taken when it has a digit. Otherwise the cursor stays on the 'e',
            // which is then read as the start of a suffix: "3eV" is 3 with the suffix "eV".
            if (e < m_s.size() && IsDigit(m_s[e])) {
                while (e < m_s.size() && IsDigit(m_s[e]))
                    ++e;
                m_pos = e;
            }
        }
        p.kind = ScpiParam::Kind::Number;
        Span(p, start, m_pos);
        size_t afterNumber = m_pos;
        SkipSpace();
        if (!AtEnd() && IsAlpha(m_s[m_pos])) {
            size_t suffix = m_pos;
            while (!AtEnd() && (IsAlpha(m_s[m_pos]) || m_s[m_pos] == '/'))
                ++m_pos;
            if (m_pos - suffix > kMnemonicMax)
                return kErrInvalidSuffix;
            p.suffixOffset = static_cast<uint32_t>(suffix);
            p.suffixLength = static_cast<uint32_t>(m_pos - suffix);
        } else {
            // Gives back the white space when no suffix follows. For "1 2" the check below then
            // sees the space and passes, and Params reports the missing comma.
            m_pos = afterNumber;
        }
        if (!AtEnd() && !IsSpace(m_s[m_pos]) && m_s[m_pos] != ',' && m_s[m_pos] != ';')
            return kErrNumericData;
        return 0;
    }

    ScpiMessage &m_m;
    std::string_view m_s;
    // The next byte to read; it never goes beyond m_s.size().
    size_t m_pos = 0;
};

}  // namespace

// p must be a String parameter of this same message. The text a""b sent between double quotes
// comes out as a"b: the first of the pair is copied and the second skipped.
std::string ScpiMessage::StringValue(const ScpiParam &p) const
{
    std::string_view raw = Text(p);
    // Only the quote that delimits the string is doubled in it: '' in "..." is two quotes.
    char quote = bytes[p.offset - 1];
    std::string value;
    for (size_t i = 0; i < raw.size(); ++i) {
        value += raw[i];
        if (raw[i] == quote && i + 1 < raw.size() && raw[i + 1] == quote)
            ++i;
    }
    return value;
}

ScpiMessage ParseScpiMessage(std::string bytes)
{
    ScpiMessage m;
    // The bytes go to their final place before the parser takes its view of them. Offsets stay
    // right when the message is moved later, which views into a short std::string would not.
    m.bytes = std::move(bytes);
    MessageParser parser(m);
    m.error = parser.Parse();
    return m;
}

// Counts a byte against the text limit. Quotes, string contents, '#' and length digits come
// through here; block contents do not.
void ScpiParser::Store(char c)
{
    if (m_overrun || m_tooMuch)
        return;
    if (++m_textBytes > m_limits.lineBytes) {
        m_overrun = true;
        // Swapping with an empty string gives the memory back, where clear() could keep the
        // capacity.
        std::string().swap(m_bytes);
        return;
    }
    m_bytes += c;
}

// The states go on changing after a limit is passed, though nothing more is stored. Otherwise a
// line feed inside a dropped block would be taken for the end of the message.
void ScpiParser::Feed(std::string_view data, std::vector<ScpiMessage> &out)
{
    size_t i = 0;
    while (i < data.size()) {
        char c = data[i];
        switch (m_state) {
        case State::Text:
            ++i;
            // An empty line also yields a message, with no commands and no error.
            if (c == '\n') {
                EndMessage(out);
                break;
            }
            Store(c);
            if (c == '"' || c == '\'') {
                m_quote = c;
                m_state = State::String;
            } else if (c == '#') {
                m_state = State::Hash;
            }
            break;
        case State::String:
            ++i;
            if (c == '\n') {
                EndMessage(out);  // an unended string, which the parse reports
                break;
            }
            Store(c);
            // A doubled quote needs no look ahead: the first one ends the string and the second at
            // once begins another.
            if (c == m_quote)
                m_state = State::Text;
            break;
        case State::Hash:
            if (c >= '1' && c <= '9') {
                ++i;
                Store(c);
                m_digits = c - '0';
                m_remaining = 0;
                m_state = State::BlockDigits;
            } else if (c == '0') {
                ++i;
                Store(c);
                m_state = State::Indefinite;
            } else {
                m_state = State::Text;  // not a block: the byte is read as text
            }
            break;
        case State::BlockDigits:
            if (!IsDigit(c)) {
                m_state = State::Text;  // a malformed block, which the parse reports
                break;
            }
            ++i;
            Store(c);
            // Nine digits at most, so the length cannot overflow.
            m_remaining = m_remaining * 10 + static_cast<uint64_t>(c - '0');
            if (--m_digits == 0) {
                // The announced length is checked before its data arrives, so an oversized block
                // is refused without reserving memory for it. m_blockBytes adds up the earlier
                // blocks of the message.
                if (m_blockBytes + m_remaining > m_limits.blockBytes && !m_overrun) {
                    m_tooMuch = true;
                    std::string().swap(m_bytes);
                }
                m_blockBytes += m_remaining;
                if (!m_overrun && !m_tooMuch)
                    m_bytes.reserve(m_bytes.size() + m_remaining);  // within the limit: grown once, not doubled
                m_state = m_remaining ? State::BlockData : State::Text;
            }
            break;
        case State::BlockData: {
            // Takes whatever part of the block this piece of data holds, line feeds included.
            // Dropped bytes are still counted off m_remaining, so the block's end is found.
            size_t n = static_cast<size_t>(std::min<uint64_t>(m_remaining, data.size() - i));
            if (!m_overrun && !m_tooMuch)
                m_bytes.append(data.substr(i, n));
            i += n;
            m_remaining -= n;
            if (m_remaining == 0)
                m_state = State::Text;
            break;
        }
        case State::Indefinite:
            ++i;
            if (c == '\n') {
                EndMessage(out);
                break;
            }
            // With no length announced, the bytes are counted one by one against the block limit.
            if (!m_overrun && !m_tooMuch) {
                if (++m_blockBytes > m_limits.blockBytes) {
                    m_tooMuch = true;
                    std::string().swap(m_bytes);
                } else {
                    m_bytes += c;
                }
            }
            break;
        }
    }
}

// Appends exactly one message for each line feed that ends one, then resets for the next. If both
// flags are set, the text overrun is the error reported.
void ScpiParser::EndMessage(std::vector<ScpiMessage> &out)
{
    if (m_overrun || m_tooMuch) {
        ScpiMessage m;
        m.error = m_overrun ? kErrInputOverrun : kErrTooMuchData;
        out.push_back(std::move(m));
    } else {
        out.push_back(ParseScpiMessage(std::move(m_bytes)));
    }
    Reset();
}

// m_quote needs no reset, because it is set whenever the String state is entered.
void ScpiParser::Reset()
{
    m_state = State::Text;
    m_digits = 0;
    m_remaining = 0;
    m_textBytes = m_blockBytes = 0;
    m_overrun = m_tooMuch = false;
    std::string().swap(m_bytes);
}
