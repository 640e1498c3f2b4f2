// SPDX-License-Identifier: GPL-3.0-or-later
// The SCPI parser against its own invariants, with limits small enough to
// be reached: the same bytes give the same messages whole, cut in two at a
// place the input chooses, and a byte at a time; it never holds more than
// its limits; a message without error, written out again in a plain form,
// parses to the same commands. Every message then goes to the instrument on
// a board that does nothing, whose answers are lines of 7-bit text.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "instrument.h"
#include "scpi_parser.h"

namespace {

constexpr ScpiLimits kLimits{96, 160};

class NullBoard : public OutputBoard {
public:
    std::string Name() const override { return "FUZZ"; }
    bool Start(const Playback &p, int &range, BoardFailure &) override
    {
        if (p.samples.empty() || p.rangeCodes.empty())
            std::abort();
        range = p.rangeCodes[0];
        m_running = true;
        return true;
    }
    bool StopAtZero(BoardFailure &) override
    {
        m_running = false;
        return true;
    }
    BoardState Poll() override
    {
        BoardState s;
        s.running = m_running;
        return s;
    }

private:
    bool m_running = false;
};

void Fail(const char *what)
{
    std::fprintf(stderr, "%s\n", what);
    std::abort();
}

std::string ParamText(const ScpiMessage &m, const ScpiParam &p)
{
    return p.kind == ScpiParam::Kind::String ? m.StringValue(p) : std::string(m.Text(p));
}

// What a message is, to compare: its commands and its error.
std::string Canonical(const ScpiMessage &m)
{
    std::string out = std::to_string(m.error) + "|";
    for (const ScpiCommand &c : m.commands) {
        out += c.common ? "*" : "";
        for (const std::string &n : c.nodes)
            out += n + ":";
        out += c.query ? "?" : "";
        for (const ScpiParam &p : c.params) {
            std::string text = ParamText(m, p);
            out += "(" + std::to_string(static_cast<int>(p.kind)) + "," + std::to_string(text.size()) + ":" + text +
                "," + std::string(m.Suffix(p)) + ")";
        }
        out += ";";
    }
    return out;
}

std::string Canonical(const std::vector<ScpiMessage> &messages)
{
    std::string out;
    for (const ScpiMessage &m : messages)
        out += Canonical(m) + "\n";
    return out;
}

// The message in a plain form: absolute headers, double quotes, definite blocks.
std::string Written(const ScpiMessage &m)
{
    std::string out;
    for (const ScpiCommand &c : m.commands) {
        if (!out.empty())
            out += ";";
        out += c.common ? "*" : ":";
        for (size_t i = 0; i < c.nodes.size(); ++i)
            out += (i ? ":" : "") + c.nodes[i];
        out += c.query ? "?" : "";
        for (size_t i = 0; i < c.params.size(); ++i) {
            const ScpiParam &p = c.params[i];
            out += i ? "," : " ";
            std::string text = ParamText(m, p);
            switch (p.kind) {
            case ScpiParam::Kind::String:
                out += '"';
                for (char ch : text)
                    out += ch == '"' ? std::string("\"\"") : std::string(1, ch);
                out += '"';
                break;
            case ScpiParam::Kind::Block: {
                std::string length = std::to_string(text.size());
                out += '#';
                out += std::to_string(length.size());
                out += length;
                out += text;
                break;
            }
            case ScpiParam::Kind::Number:
                out += text;
                if (p.suffixLength)
                    out += " " + std::string(m.Suffix(p));
                break;
            case ScpiParam::Kind::Word: out += text; break;
            }
        }
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    std::string_view in(reinterpret_cast<const char *>(data + 1), size - 1);
    size_t cut = data[0] % (in.size() + 1);

    std::vector<ScpiMessage> whole, halves, bytes;
    ScpiParser a(kLimits), b(kLimits), c(kLimits);
    a.Feed(in, whole);
    b.Feed(in.substr(0, cut), halves);
    b.Feed(in.substr(cut), halves);
    for (char ch : in) {
        c.Feed(std::string_view(&ch, 1), bytes);
        if (c.HeldBytes() > kLimits.lineBytes + kLimits.blockBytes)
            Fail("the parser holds more than its limits");
    }
    std::string expected = Canonical(whole);
    if (Canonical(halves) != expected)
        Fail("cut in two, the input parses otherwise");
    if (Canonical(bytes) != expected)
        Fail("a byte at a time, the input parses otherwise");

    NullBoard board;
    Instrument instrument(board, "0");
    for (const ScpiMessage &m : whole) {
        if (m.error == 0 && Canonical(ParseScpiMessage(Written(m))) != Canonical(m))
            Fail("written out again, the message parses otherwise");
        std::string answer = instrument.Execute(m);
        for (char ch : answer)
            if ((ch < ' ' || ch > '~') && ch != '\n')
                Fail("an answer holds a byte that is not 7-bit text");
        if (!answer.empty() && answer.find('\n') != answer.size() - 1)
            Fail("an answer is not one line");
    }
    return 0;
}
