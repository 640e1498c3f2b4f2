// SPDX-License-Identifier: GPL-3.0-or-later
#include "instrument.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "converter.h"
#include "qandex.h"
#include "range_choice.h"
#include "scpi_errors.h"

namespace {

// Status bits. The event status register (IEEE 488.2):
constexpr uint8_t kEsrOperationComplete = 0x01, kEsrQueryError = 0x04, kEsrDeviceError = 0x08,
                  kEsrExecutionError = 0x10, kEsrCommandError = 0x20;
// SCPI's questionable status: the time (clock) and voltage (conversion) bits.
constexpr uint32_t kQuesVoltage = 0x0001, kQuesTime = 0x0004;
// The operation status: waiting for a trigger, and the output running (a bit the standard leaves to the device).
constexpr uint32_t kOperWaitingForTrigger = 0x0020, kOperOutputRunning = 0x0100;

// A rate is the inverse of a period in microseconds, so the shortest period gives the highest
// rate: 1 us gives 1e6 samples a second, 10 s gives 0.1.
constexpr double kMostSampleRate = 1e6 / QAN_AO_CLOCK_MIN_US;
constexpr double kLeastSampleRate = 1e6 / QAN_AO_CLOCK_MAX_US;

std::string Upper(std::string_view s)
{
    std::string u(s);
    // The cast to unsigned char matters: toupper is undefined for a negative char, which a byte
    // above 127 can be.
    for (char &c : u)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return u;
}

// A mnemonic against a node of a pattern: its short form (the capitals) or
// its long form, in any case, with an optional numeric suffix of 1.
bool Matches(std::string_view sent, std::string_view node)
{
    std::string s = Upper(sent);
    // SOUR1 is compared as SOUR. The 1 stays when the node's own name ends in a digit, and when it
    // is all that was sent.
    if (s.size() > 1 && s.back() == '1' && !std::isdigit(static_cast<unsigned char>(node.back())))
        s.pop_back();
    // For SOURce this collects SOUR. Only the whole short or the whole long form matches, so SOURC
    // is refused.
    std::string shortForm;
    for (char c : node)
        if (std::isupper(static_cast<unsigned char>(c)) || std::isdigit(static_cast<unsigned char>(c)))
            shortForm += c;
    return s == shortForm || s == Upper(node);
}

// The name is a view into the pattern it was split from, so the pattern's text must outlive the
// node; the command table's patterns are string literals, which do.
struct PatternNode {
    std::string_view name;
    bool optional;
};

// Cuts a pattern at its colons and takes the brackets off optional nodes: SYSTem:ERRor:[NEXT]
// gives SYSTem, ERRor and an optional NEXT.
std::vector<PatternNode> SplitPattern(std::string_view pattern)
{
    std::vector<PatternNode> nodes;
    size_t start = 0;
    while (start <= pattern.size()) {
        size_t end = pattern.find(':', start);
        if (end == pattern.npos)
            end = pattern.size();
        std::string_view node = pattern.substr(start, end - start);
        bool optional = node.size() > 2 && node.front() == '[';
        nodes.push_back({optional ? node.substr(1, node.size() - 2) : node, optional});
        // After the last node end is the pattern's size, so start moves one past it and the loop
        // ends.
        start = end + 1;
    }
    return nodes;
}

// Matches the sent nodes from ni against the pattern's from pi, trying first to leave out an
// optional node and then to use it. FREQ against [SOURce]:FREQuency:[CW] skips SOURce, matches
// FREQuency, skips CW, and succeeds because both lists are used up. Each step moves pi on, so the
// depth is bounded by the pattern's length.
bool MatchFrom(const std::vector<PatternNode> &p, size_t pi, const std::vector<std::string> &n, size_t ni)
{
    if (pi == p.size())
        return ni == n.size();
    if (p[pi].optional && MatchFrom(p, pi + 1, n, ni))
        return true;
    return ni < n.size() && Matches(n[ni], p[pi].name) && MatchFrom(p, pi + 1, n, ni + 1);
}

// Ten significant digits at most, with no trailing zeros: 0.1 reads 0.1 and 1000 reads 1000.
// Rounding here also hides the last-digit noise of the double arithmetic behind many answers.
std::string Number(double v)
{
    char text[40];
    std::snprintf(text, sizeof text, "%.10g", v);
    return text;
}

// A word parameter in upper case, or empty for any other kind.
std::string Word(const ScpiMessage &m, const ScpiParam &p)
{
    return p.kind == ScpiParam::Kind::Word ? Upper(m.Text(p)) : std::string();
}

bool IsWord(const std::string &sent, std::string_view longForm)
{
    return Matches(sent, longForm);
}

// A number with its unit's prefix applied, or MINimum, MAXimum, DEFault.
int NumberOf(const ScpiMessage &m, const ScpiParam &p, std::string_view unit, double least, double most, double def,
    double &value)
{
    // The limits and the default serve only these words. A number sent as digits is not held to
    // least and most, so each caller must check the range itself.
    if (p.kind == ScpiParam::Kind::Word) {
        std::string w = Word(m, p);
        if (IsWord(w, "MINimum"))
            value = least;
        else if (IsWord(w, "MAXimum"))
            value = most;
        else if (IsWord(w, "DEFault"))
            value = def;
        else
            return kErrDataType;
        return 0;
    }
    if (p.kind != ScpiParam::Kind::Number)
        return kErrDataType;
    // Copied into a string because strtod needs a terminating null, which a string_view does not
    // promise.
    std::string text(m.Text(p));
    char *end = nullptr;
    value = std::strtod(text.c_str(), &end);
    // The whole text must have been read as a number, and one too large for a double, such as
    // 1e999, comes back infinite and is refused here.
    if (end != text.c_str() + text.size() || !std::isfinite(value))
        return kErrNumericData;
    std::string suffix = Upper(m.Suffix(p));
    if (!suffix.empty()) {
        std::string u = Upper(unit);
        // The suffix must end in the unit. A parameter with an empty unit takes no suffix at all.
        if (u.empty() || suffix.size() < u.size() || suffix.compare(suffix.size() - u.size(), u.size(), u) != 0)
            return kErrInvalidSuffix;
        // What stands before the unit is the multiplier: 10KHZ leaves K and gives 10000, 50MV
        // leaves M and gives 0.05, 5MHZ gives 5000000.
        std::string prefix = suffix.substr(0, suffix.size() - u.size());
        double scale = 1;
        if (prefix == "K")
            scale = 1e3;
        else if (prefix == "M")
            scale = u == "HZ" ? 1e6 : 1e-3;  // SCPI's MHZ is megahertz, MV millivolts
        else if (prefix == "MA")
            scale = 1e6;
        else if (prefix == "U")
            scale = 1e-6;
        else if (prefix == "N")
            scale = 1e-9;
        else if (prefix == "G")
            scale = 1e9;
        else if (!prefix.empty())
            return kErrInvalidSuffix;
        value *= scale;
    }
    return 0;
}

int BoolOf(const ScpiMessage &m, const ScpiParam &p, bool &value)
{
    // Empty when the parameter is not a word, so the comparisons with ON and OFF below fail for
    // numbers and strings.
    std::string w = Word(m, p);
    if (w == "ON" || (p.kind == ScpiParam::Kind::Number && m.Text(p) == "1"))
        value = true;
    else if (w == "OFF" || (p.kind == ScpiParam::Kind::Number && m.Text(p) == "0"))
        value = false;
    else if (p.kind == ScpiParam::Kind::Number) {
        // Numbers other than a plain 0 or 1 are rounded first and are then true unless zero: 2 and
        // 0.7 are true, 0.4 is false.
        double v = 0;
        if (int e = NumberOf(m, p, "", 0, 1, 0, v))
            return e;
        value = std::nearbyint(v) != 0;
    } else
        return kErrDataType;
    return 0;
}

// A register's value, 0 to most.
int RegisterOf(const ScpiMessage &m, const ScpiParam &p, double most, uint32_t &value)
{
    double v = 0;
    if (int e = NumberOf(m, p, "", 0, most, 0, v))
        return e;
    // Rounding comes before the range check, so for a limit of 255 a 255.4 is taken as 255 while
    // 255.6 becomes 256 and is refused. On an error value is left untouched, which lets callers
    // pass a member directly.
    v = std::nearbyint(v);
    if (v < 0 || v > most)
        return kErrOutOfRange;
    value = static_cast<uint32_t>(v);
    return 0;
}

// A waveform's name: a letter, then letters, digits or underscores, 12 at most.
bool NameOf(const ScpiMessage &m, const ScpiParam &p, std::string &name)
{
    // The name keeps the case it was sent in. Callers use Upper of it as the key, so names that
    // differ only in case mean the same waveform.
    if (p.kind == ScpiParam::Kind::Word)
        name = std::string(m.Text(p));
    else if (p.kind == ScpiParam::Kind::String)
        name = m.StringValue(p);
    else
        return false;
    if (name.empty() || name.size() > 12 || !std::isalpha(static_cast<unsigned char>(name[0])))
        return false;
    for (char c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_')
            return false;
    return true;
}

const char *ShapeName(Shape s)
{
    switch (s) {
    case Shape::Sine: return "SIN";
    case Shape::Square: return "SQU";
    case Shape::Ramp: return "RAMP";
    case Shape::Dc: return "DC";
    case Shape::Arb: return "ARB";
    }
    // Reached only by a value outside the enumeration; the function must return something on that
    // path too.
    return "SIN";
}

// The clock period the board is given for a sample rate, and the rate it gives back.
float PeriodOf(double rate)
{
    // 40000 samples a second is 25 us. The board is given this float, so the queries compute rates
    // back from it and not from the rate that was asked for.
    return static_cast<float>(1e6 / rate);
}

}  // namespace

// One row of the command table. Run matches the pattern, checks the parameter count and then calls
// the handler.
struct Instrument::Command {
    const char *pattern;  // nodes separated by ':', optional ones in brackets; a '?' at the end for a query
    // Returns 0 or the error code that Execute will queue. A handler whose board call failed has
    // already queued that failure and may return 0 too.
    int (Instrument::*run)(const ScpiMessage &, const ScpiCommand &, std::string &);
    int least, most;  // how many parameters it takes
};

namespace {

using C = Instrument::Command;

}  // namespace

// Looks the command up in the table from the top and runs the first row that matches in form and
// name, returning the handler's result. The parameter count is checked only after a match, so an
// unknown header is reported as undefined however many parameters it has.
int Instrument::Run(const ScpiMessage &m, const ScpiCommand &c, std::string &answer)
{
    static const C kCommands[] = {
        {"*IDN?", &Instrument::Idn, 0, 0},
        {"*RST", &Instrument::Rst, 0, 0},
        {"*CLS", &Instrument::Cls, 0, 0},
        {"*OPC", &Instrument::Opc, 0, 0},
        {"*OPC?", &Instrument::OpcQuery, 0, 0},
        {"*WAI", &Instrument::Wai, 0, 0},
        {"*ESR?", &Instrument::EsrQuery, 0, 0},
        {"*ESE", &Instrument::Ese, 1, 1},
        {"*ESE?", &Instrument::EseQuery, 0, 0},
        {"*STB?", &Instrument::StbQuery, 0, 0},
        {"*SRE", &Instrument::Sre, 1, 1},
        {"*SRE?", &Instrument::SreQuery, 0, 0},
        {"*TST?", &Instrument::TstQuery, 0, 0},
        {"*TRG", &Instrument::Trg, 0, 0},
        {"SYSTem:ERRor:[NEXT]?", &Instrument::ErrorQuery, 0, 0},
        {"SYSTem:ERRor:COUNt?", &Instrument::ErrorCountQuery, 0, 0},
        {"SYSTem:VERSion?", &Instrument::VersionQuery, 0, 0},
        {"STATus:OPERation:[EVENt]?", &Instrument::OperEventQuery, 0, 0},
        {"STATus:OPERation:CONDition?", &Instrument::OperConditionQuery, 0, 0},
        {"STATus:OPERation:ENABle", &Instrument::OperEnable, 1, 1},
        {"STATus:OPERation:ENABle?", &Instrument::OperEnableQuery, 0, 0},
        {"STATus:QUEStionable:[EVENt]?", &Instrument::QuesEventQuery, 0, 0},
        {"STATus:QUEStionable:CONDition?", &Instrument::QuesConditionQuery, 0, 0},
        {"STATus:QUEStionable:ENABle", &Instrument::QuesEnable, 1, 1},
        {"STATus:QUEStionable:ENABle?", &Instrument::QuesEnableQuery, 0, 0},
        {"STATus:PRESet", &Instrument::StatusPreset, 0, 0},
        {"[SOURce]:FUNCtion:[SHAPe]", &Instrument::Function, 1, 1},
        {"[SOURce]:FUNCtion:[SHAPe]?", &Instrument::FunctionQuery, 0, 0},
        {"[SOURce]:FREQuency:[CW]", &Instrument::Frequency, 1, 1},
        {"[SOURce]:FREQuency:[CW]?", &Instrument::FrequencyQuery, 0, 0},
        {"[SOURce]:VOLTage:[LEVel]:[IMMediate]:[AMPLitude]", &Instrument::Amplitude, 1, 1},
        {"[SOURce]:VOLTage:[LEVel]:[IMMediate]:[AMPLitude]?", &Instrument::AmplitudeQuery, 0, 0},
        {"[SOURce]:VOLTage:[LEVel]:[IMMediate]:OFFSet", &Instrument::Offset, 1, 1},
        {"[SOURce]:VOLTage:[LEVel]:[IMMediate]:OFFSet?", &Instrument::OffsetQuery, 0, 0},
        {"[SOURce]:VOLTage:[LEVel]:[IMMediate]:HIGH", &Instrument::High, 1, 1},
        {"[SOURce]:VOLTage:[LEVel]:[IMMediate]:HIGH?", &Instrument::HighQuery, 0, 0},
        {"[SOURce]:VOLTage:[LEVel]:[IMMediate]:LOW", &Instrument::Low, 1, 1},
        {"[SOURce]:VOLTage:[LEVel]:[IMMediate]:LOW?", &Instrument::LowQuery, 0, 0},
        {"[SOURce]:VOLTage:RANGe:AUTO", &Instrument::RangeAuto, 1, 1},
        {"[SOURce]:VOLTage:RANGe:AUTO?", &Instrument::RangeAutoQuery, 0, 0},
        {"[SOURce]:VOLTage:RANGe:CODE", &Instrument::RangeCode, 1, 1},
        {"[SOURce]:VOLTage:RANGe:CODE?", &Instrument::RangeCodeQuery, 0, 0},
        {"[SOURce]:FUNCtion:ARBitrary", &Instrument::ArbSelect, 1, 1},
        {"[SOURce]:FUNCtion:ARBitrary?", &Instrument::ArbSelectQuery, 0, 0},
        {"[SOURce]:FUNCtion:ARBitrary:SRATe", &Instrument::ArbRate, 1, 1},
        {"[SOURce]:FUNCtion:ARBitrary:SRATe?", &Instrument::ArbRateQuery, 0, 0},
        {"[SOURce]:FUNCtion:ARBitrary:POINts?", &Instrument::ArbPointsQuery, 0, 0},
        {"[SOURce]:DATA:ARBitrary", &Instrument::DataArb, 2, QAN_AO_MEMORY_SAMPLES + 1},
        {"[SOURce]:DATA:ARBitrary:DAC", &Instrument::DataArbDac, 2, QAN_AO_MEMORY_SAMPLES + 1},
        {"[SOURce]:DATA:VOLatile:CLEar", &Instrument::DataClear, 0, 0},
        {"[SOURce]:DATA:VOLatile:CATalog?", &Instrument::DataCatalogQuery, 0, 0},
        {"OUTPut:[STATe]", &Instrument::Output, 1, 1},
        {"OUTPut:[STATe]?", &Instrument::OutputQuery, 0, 0},
        {"TRIGger:[SEQuence]:SOURce", &Instrument::TriggerSource, 1, 1},
        {"TRIGger:[SEQuence]:SOURce?", &Instrument::TriggerSourceQuery, 0, 0},
        {"[SOURce]:BURSt:STATe", &Instrument::BurstState, 1, 1},
        {"[SOURce]:BURSt:STATe?", &Instrument::BurstStateQuery, 0, 0},
        {"[SOURce]:BURSt:NCYCles", &Instrument::BurstCycles, 1, 1},
        {"[SOURce]:BURSt:NCYCles?", &Instrument::BurstCyclesQuery, 0, 0},
        {"FORMat:BORDer", &Instrument::ByteOrder, 1, 1},
        {"FORMat:BORDer?", &Instrument::ByteOrderQuery, 0, 0},
    };
    // Each pattern split once into its nodes, without the query's '?'.
    static const std::vector<std::vector<PatternNode>> kNodes = [] {
        // Built on the first call and kept. Its order must follow kCommands, since the search
        // below uses one index for both.
        std::vector<std::vector<PatternNode>> all;
        for (const C &entry : kCommands) {
            std::string_view pattern = entry.pattern;
            if (pattern.back() == '?')
                pattern.remove_suffix(1);
            all.push_back(SplitPattern(pattern));
        }
        return all;
    }();
    for (size_t i = 0; i < std::size(kCommands); ++i) {
        const C &entry = kCommands[i];
        std::string_view pattern = entry.pattern;
        bool query = pattern.back() == '?';
        if (query)
            pattern.remove_suffix(1);
        // A query and a setting of the same name are separate rows, so the question mark has to
        // agree before the names are compared.
        if (query != c.query || (pattern.front() == '*') != c.common)
            continue;
        // Common commands have no short form and no optional nodes: the name must equal the text
        // after the asterisk, in any case of letters.
        if (c.common ? Upper(c.nodes[0]) != pattern.substr(1) : !MatchFrom(kNodes[i], 0, c.nodes, 0))
            continue;
        // Because of these two checks the handlers read c.params[0], and StoreArb c.params[1],
        // without testing the size; lowering a row's least would break that.
        if (static_cast<int>(c.params.size()) < entry.least)
            return kErrMissingParameter;
        if (static_cast<int>(c.params.size()) > entry.most)
            return kErrParameterNotAllowed;
        return (this->*entry.run)(m, c, answer);
    }
    return kErrUndefinedHeader;
}

Instrument::Instrument(OutputBoard &board, std::string version) : m_board(board), m_version(std::move(version))
{
    // The error counts at this moment become the baseline, so Refresh reports only what the board
    // counts from here on.
    m_seen = m_board.Poll();
}

// Runs a message's commands in order and joins the answers of its queries into one line:
// *OPC?;SYST:VERS? answers 1;1999.0 and a line feed. A message without an answer gives an empty
// string, not an empty line.
std::string Instrument::Execute(const ScpiMessage &message)
{
    std::string line;
    bool any = false;
    for (const ScpiCommand &c : message.commands) {
        // Done before each command, so that a burst that ended or a board error that arrived since
        // the last one already shows in what this command sees.
        Refresh();
        std::string answer;
        int e = Run(message, c, answer);
        if (c.query && !e) {
            if (any)
                line += ';';
            line += answer;
            any = true;
        }
        // The first error ends the message: the commands after it are not run, but answers already
        // gathered are still sent.
        if (e) {
            PushError(e);
            return any ? line + '\n' : std::string();
        }
    }
    // The message's own error is queued after its commands have run, so the queue keeps the order
    // in which things went wrong.
    if (message.error)
        PushError(message.error);
    return any ? line + '\n' : std::string();
}

// Queues the error and sets the event status bit of its class: -100 to -199 command, -200 to -299
// execution, -400 to -499 query. Anything else, including the device library's positive statuses,
// counts as a device error. The bits stay until *ESR? or *CLS clears them, even after the queue
// has been read empty.
void Instrument::PushError(int code, const std::string &detail)
{
    m_errors.Push(code, detail);
    if (code <= -100 && code > -200)
        m_esr |= kEsrCommandError;
    else if (code <= -200 && code > -300)
        m_esr |= kEsrExecutionError;
    else if (code <= -400 && code > -500)
        m_esr |= kEsrQueryError;
    else
        m_esr |= kEsrDeviceError;
}

void Instrument::SetOperCondition(uint32_t bits, bool on)
{
    // The event register latches only bits that go from off to on, so this must come before the
    // condition is updated. With 0x20 already set, turning on 0x120 latches 0x100 alone. Turning a
    // bit off leaves its event in place.
    if (on && (m_operCondition & bits) != bits)
        m_operEvent |= bits & ~m_operCondition;
    m_operCondition = on ? m_operCondition | bits : m_operCondition & ~bits;
}

// Brings the instrument's state in line with the board's: queues errors counted since the last
// poll and notices an output that has ended by itself. Nothing calls back from the board here, so
// these changes come to light only when a command arrives.
void Instrument::Refresh()
{
    BoardState now = m_board.Poll();
    // The counts are running totals and only the growth is reported: 2 seen and 5 now gives "3
    // reported" in a single queue entry.
    if (now.clockErrors > m_seen.clockErrors) {
        PushError(kErrClockEvent, std::to_string(now.clockErrors - m_seen.clockErrors) + " reported");
        // The condition bit stays set until the next StartOutput clears it; the event bit stays
        // until it is read or *CLS.
        m_quesCondition |= kQuesTime;
        m_quesEvent |= kQuesTime;
    }
    if (now.conversionErrors > m_seen.conversionErrors) {
        PushError(kErrConversionEvent, std::to_string(now.conversionErrors - m_seen.conversionErrors) + " reported");
        m_quesCondition |= kQuesVoltage;
        m_quesEvent |= kQuesVoltage;
    }
    // Must follow the comparisons above, which need the old counts, or the same errors would be
    // reported again at each command.
    m_seen = now;
    // m_playing is what the instrument started and now.running is what the board says; the two
    // differ once after an output ends on its own.
    if (m_playing && !now.running) {
        // Ended (a burst's last cycle) or failed (a real board's clock or driver error): off, at zero.
        m_playing = false;
        SetOperCondition(kOperOutputRunning, false);
        BoardFailure failure;
        if (!m_board.StopAtZero(failure))
            PushError(failure.status, failure.function);
        // Minus one means no range is in use, and RangeCodeQuery and RangeAuto then work from the
        // settings.
        m_activeRange = -1;
        // A burst on the bus trigger waits for the next *TRG; anything else is off.
        if (!(m_settings.burst && m_settings.triggerBus))
            m_outputOn = false;
        SetOperCondition(kOperWaitingForTrigger, m_outputOn);
    }
}

// Turns the output off entirely, disarming a burst that waits for its trigger. EndOutput alone
// stops the board but leaves m_outputOn set, which Restart depends on.
void Instrument::StopOutput()
{
    EndOutput();
    m_outputOn = false;
    SetOperCondition(kOperWaitingForTrigger, false);
}

void Instrument::EndOutput()
{
    BoardFailure failure;
    // Also called when nothing is playing, as when a waiting burst is turned off. A failure is
    // queued, and the state below is still set to stopped.
    if (!m_board.StopAtZero(failure))
        PushError(failure.status, failure.function);
    // Polled after the stop, so the next Refresh compares with the board as the stop left it. With
    // m_playing cleared as well, it does not take this stop for an output that ended by itself.
    m_seen = m_board.Poll();
    m_playing = false;
    m_activeRange = -1;
    SetOperCondition(kOperOutputRunning, false);
}

// The range codes that can hold low to high, ends included. With auto off that is the held code or
// nothing; an empty result means the signal cannot be output as set.
std::vector<int> Instrument::Ranges(double low, double high) const
{
    if (m_settings.rangeAuto)
        return RangesHolding(low, high);
    const Range *r = FindRange(m_settings.rangeCode);
    if (r && r->low <= low && high <= r->high)
        return {m_settings.rangeCode};
    return {};
}

bool Instrument::Holds(Shape shape, double amplitude, double offset) const
{
    if (shape == Shape::Dc)
        return !Ranges(offset, offset).empty();
    // The amplitude is peak to peak around the offset: 4 V at an offset of 1 V spans -1 to 3 V. A
    // DC level has no swing, so above only its offset counts.
    return !Ranges(offset - amplitude / 2, offset + amplitude / 2).empty();
}

// Builds the samples from the settings and starts the board. Errors in the settings are returned
// before the board is touched. A board failure is queued here with its function's name and 0 is
// returned, so that Execute does not queue a second error; callers must therefore look at
// m_playing as well as the result.
int Instrument::StartOutput()
{
    const Settings &s = m_settings;
    Playback playback;
    if (s.shape == Shape::Arb) {
        auto it = m_waveforms.find(s.arb);
        if (it == m_waveforms.end())
            return kErrSettingsConflict;  // no waveform chosen
        for (float v : it->second.values)
            playback.samples.push_back(static_cast<float>(OutputValue(v, s.amplitude, s.offset)));
        playback.clockUs = PeriodOf(s.sampleRate);
    } else {
        SignalPlan plan;
        if (!PlanShape(s.shape, s.frequency, plan))
            return kErrOutOfRange;
        for (double v : plan.values)
            playback.samples.push_back(
                static_cast<float>(s.shape == Shape::Dc ? s.offset : OutputValue(v, s.amplitude, s.offset)));
        playback.clockUs = plan.clockUs;
    }
    // The range comes from the samples themselves, not from the nominal levels. The list must not
    // be empty, as both iterators are dereferenced; for an arbitrary waveform StoreArb sees to
    // that by refusing one with no values.
    auto [low, high] = std::minmax_element(playback.samples.begin(), playback.samples.end());
    playback.rangeCodes = Ranges(*low, *high);
    if (playback.rangeCodes.empty())
        return kErrOutOfRange;
    playback.passes = s.burst ? s.burstCycles : 0;
    m_quesCondition = 0;  // the condition is of the output now running
    BoardFailure failure;
    int range = -1;
    if (!m_board.Start(playback, range, failure)) {
        PushError(failure.status, failure.function);
        EndOutput();
        return 0;
    }
    m_seen.running = true;
    m_playing = true;
    // The board picks one of the candidate codes; it is kept because RangeCodeQuery reports it and
    // RangeAuto can hold it.
    m_activeRange = range;
    SetOperCondition(kOperOutputRunning, true);
    return 0;
}

// After a change of what is output: the output again, as it now is.
int Instrument::Restart()
{
    // With the output off there is nothing to redo: the stored setting takes effect at the next
    // start.
    if (!m_outputOn)
        return 0;
    EndOutput();
    if (m_settings.burst && m_settings.triggerBus)
        return 0;  // waits for *TRG again
    int e = StartOutput();
    // Either kind of failure, returned or already queued, leaves the output off. The setting that
    // led here was stored by the caller before and stays.
    if (e || !m_playing) {
        m_outputOn = false;
        SetOperCondition(kOperWaitingForTrigger, false);
    }
    return e;
}

// ---- IEEE 488.2 common commands ----------------------------------------

int Instrument::Idn(const ScpiMessage &, const ScpiCommand &, std::string &a)
{
    // IEEE 488.2 expects four fields separated by commas. The board's name takes the third, so a
    // comma within it would shift the version.
    a = "Tandrel,tandrel-scpi," + m_board.Name() + "," + m_version;
    return 0;
}

int Instrument::Rst(const ScpiMessage &, const ScpiCommand &, std::string &)
{
    // The output is stopped before the settings go back to their defaults. Stored waveforms, the
    // error queue and the status registers' enable masks are kept, though the choice of waveform
    // is a setting and is reset.
    StopOutput();
    m_settings = Settings();
    return 0;
}

int Instrument::Cls(const ScpiMessage &, const ScpiCommand &, std::string &)
{
    // Clears the queue and the event registers only; the enable masks and the condition registers
    // keep their values.
    m_errors.Clear();
    m_esr = 0;
    m_operEvent = m_quesEvent = 0;
    return 0;
}

int Instrument::Opc(const ScpiMessage &, const ScpiCommand &, std::string &)
{
    m_esr |= kEsrOperationComplete;  // every command is complete when the next is read
    return 0;
}

int Instrument::OpcQuery(const ScpiMessage &, const ScpiCommand &, std::string &a)
{
    // Answered at once, since commands run one after another. It does not wait for a burst: one
    // still playing also gets 1.
    a = "1";
    return 0;
}

int Instrument::Wai(const ScpiMessage &, const ScpiCommand &, std::string &)
{
    return 0;
}

int Instrument::EsrQuery(const ScpiMessage &, const ScpiCommand &, std::string &a)
{
    // Reading the register clears it, so each event is reported once.
    a = std::to_string(m_esr);
    m_esr = 0;
    return 0;
}

int Instrument::Ese(const ScpiMessage &m, const ScpiCommand &c, std::string &)
{
    uint32_t v = 0;
    if (int e = RegisterOf(m, c.params[0], 255, v))
        return e;
    m_ese = static_cast<uint8_t>(v);
    return 0;
}

int Instrument::EseQuery(const ScpiMessage &, const ScpiCommand &, std::string &a)
{
    a = std::to_string(m_ese);
    return 0;
}

// Builds the status byte afresh at each query and clears nothing: 0x04 for queued errors, and
// 0x08, 0x20 and 0x80 for the questionable, standard event and operation registers, each seen
// through its enable mask.
int Instrument::StbQuery(const ScpiMessage &, const ScpiCommand &, std::string &a)
{
    unsigned stb = 0;
    if (m_errors.Count())
        stb |= 0x04;
    if (m_quesEvent & m_quesEnable)
        stb |= 0x08;
    if (m_esr & m_ese)
        stb |= 0x20;
    if (m_operEvent & m_operEnable)
        stb |= 0x80;
    // Bit 0x40 sums up the other bits that *SRE enabled and must not feed itself. A command error
    // with *ESE 32 and *SRE 32 gives 0x04 and 0x20, then 0x40: 100 in all.
    if (stb & m_sre & ~0x40u)
        stb |= 0x40;
    a = std::to_string(stb);
    return 0;
}

int Instrument::Sre(const ScpiMessage &m, const ScpiCommand &c, std::string &)
{
    uint32_t v = 0;
    if (int e = RegisterOf(m, c.params[0], 255, v))
        return e;
    // Bit 0x40 cannot be enabled, being the summary itself: *SRE 255 reads back as 191.
    m_sre = static_cast<uint8_t>(v & ~0x40u);
    return 0;
}

int Instrument::SreQuery(const ScpiMessage &, const ScpiCommand &, std::string &a)
{
    a = std::to_string(m_sre);
    return 0;
}

int Instrument::TstQuery(const ScpiMessage &, const ScpiCommand &, std::string &a)
{
    a = "0";  // the board was opened and answers; there is nothing more to test without moving the output
    return 0;
}

int Instrument::Trg(const ScpiMessage &, const ScpiCommand &, std::string &)
{
    // A trigger counts only for an armed burst on the bus source. One that comes while the burst
    // plays is refused and does not start it over.
    if (!m_settings.triggerBus || !m_settings.burst || !m_outputOn || m_playing)
        return kErrTriggerIgnored;
    int e = StartOutput();
    // The board failed to start and the failure is already queued, so the burst is disarmed. An
    // error returned by StartOutput instead leaves it armed for another *TRG.
    if (!e && !m_playing) {
        m_outputOn = false;
        SetOperCondition(kOperWaitingForTrigger, false);
    }
    return e;
}

// ---- SCPI's mandatory commands --------------------------------------------

int Instrument::ErrorQuery(const ScpiMessage &, const ScpiCommand &, std::string &a)
{
    a = m_errors.Pop();
    return 0;
}

int Instrument::ErrorCountQuery(const ScpiMessage &, const ScpiCommand &, std::string &a)
{
    a = std::to_string(m_errors.Count());
    return 0;
}

int Instrument::VersionQuery(const ScpiMessage &, const ScpiCommand &, std::string &a)
{
    // The SCPI standard's version, written as year and revision; it is not the version that *IDN?
    // gives.
    a = "1999.0";
    return 0;
}

int Instrument::OperEventQuery(const ScpiMessage &, const ScpiCommand &, std::string &a)
{
    // Reading clears the events, unlike the condition query below, which leaves its register
    // alone.
    a = std::to_string(m_operEvent);
    m_operEvent = 0;
    return 0;
}

int Instrument::OperConditionQuery(const ScpiMessage &, const ScpiCommand &, std::string &a)
{
    a = std::to_string(m_operCondition);
    return 0;
}

int Instrument::OperEnable(const ScpiMessage &m, const ScpiCommand &c, std::string &)
{
    // A refused value leaves the mask as it was, because RegisterOf writes only on success.
    return RegisterOf(m, c.params[0], 65535, m_operEnable);
}

int Instrument::OperEnableQuery(const ScpiMessage &, const ScpiCommand &, std::string &a)
{
    a = std::to_string(m_operEnable);
    return 0;
}

int Instrument::QuesEventQuery(const ScpiMessage &, const ScpiCommand &, std::string &a)
{
    a = std::to_string(m_quesEvent);
    m_quesEvent = 0;
    return 0;
}

int Instrument::QuesConditionQuery(const ScpiMessage &, const ScpiCommand &, std::string &a)
{
    a = std::to_string(m_quesCondition);
    return 0;
}

int Instrument::QuesEnable(const ScpiMessage &m, const ScpiCommand &c, std::string &)
{
    return RegisterOf(m, c.params[0], 65535, m_quesEnable);
}

int Instrument::QuesEnableQuery(const ScpiMessage &, const ScpiCommand &, std::string &a)
{
    a = std::to_string(m_quesEnable);
    return 0;
}

int Instrument::StatusPreset(const ScpiMessage &, const ScpiCommand &, std::string &)
{
    // Only SCPI's two enable masks are reset; those of *ESE and *SRE, and the events already
    // latched, remain.
    m_operEnable = m_quesEnable = 0;
    return 0;
}

// ---- The waveform generator -------------------------------------------

int Instrument::SetShape(Shape shape)
{
    // Range and frequency are both checked before the shape is stored, so a refused shape leaves
    // the setting and a running output undisturbed.
    if (!Holds(shape, m_settings.amplitude, m_settings.offset))
        return kErrOutOfRange;
    SignalPlan plan;
    if (shape != Shape::Arb && !PlanShape(shape, m_settings.frequency, plan))
        return kErrOutOfRange;
    // Asking for the shape already set does not interrupt the output.
    if (shape == m_settings.shape)
        return 0;
    m_settings.shape = shape;
    return Restart();
}

int Instrument::Function(const ScpiMessage &m, const ScpiCommand &c, std::string &)
{
    std::string w = Word(m, c.params[0]);
    if (w.empty())
        return kErrDataType;
    if (IsWord(w, "SINusoid"))
        return SetShape(Shape::Sine);
    if (IsWord(w, "SQUare"))
        return SetShape(Shape::Square);
    if (IsWord(w, "RAMP"))
        return SetShape(Shape::Ramp);
    if (IsWord(w, "DC"))
        return SetShape(Shape::Dc);
    if (IsWord(w, "ARBitrary"))
        return SetShape(Shape::Arb);
    // A word that names no shape is an illegal value, while a parameter that is no word at all was
    // refused above as the wrong type.
    return kErrIllegalValue;
}

int Instrument::FunctionQuery(const ScpiMessage &, const ScpiCommand &, std::string &a)
{
    a = ShapeName(m_settings.shape);
    return 0;
}

int Instrument::Frequency(const ScpiMessage &m, const ScpiCommand &c, std::string &)
{
    double f = 0;
    if (int e = NumberOf(m, c.params[0], "HZ", 1e-6, 250e3, 1000, f))
        return e;
    SignalPlan plan;
    // The frequency is tried out before it is stored: as a square for the square shape, as a sine
    // for the others, including DC and arbitrary, which do not use it yet.
    if (!PlanShape(m_settings.shape == Shape::Square ? Shape::Square : Shape::Sine, f, plan))
        return kErrOutOfRange;
    if (f == m_settings.frequency)
        return 0;
    m_settings.frequency = f;
    // DC and arbitrary output do not depend on the frequency, so it is only stored for a later
    // shape and the output goes on.
    return m_settings.shape == Shape::Arb || m_settings.shape == Shape::Dc ? 0 : Restart();
}

int Instrument::FrequencyQuery(const ScpiMessage &, const ScpiCommand &, std::string &a)
{
    // What the board's clock makes of it: an arbitrary waveform's repetition,
    // or the shape's period in whole samples.
    if (m_settings.shape == Shape::Arb) {
        auto it = m_waveforms.find(m_settings.arb);
        double points = it == m_waveforms.end() ? 0 : static_cast<double>(it->second.values.size());
        // 100 points at 40000 samples a second take 100 times 25 us, which is 400 Hz. With no
        // waveform chosen the answer is 0.
        a = Number(points > 0 ? 1e6 / (points * PeriodOf(m_settings.sampleRate)) : 0);
        return 0;
    }
    SignalPlan plan;
    // DC has no period, so the answer is what a sine at the stored frequency would get.
    Shape shape = m_settings.shape == Shape::Dc ? Shape::Sine : m_settings.shape;
    a = Number(PlanShape(shape, m_settings.frequency, plan) ? plan.frequency : m_settings.frequency);
    return 0;
}

// The four level commands all end here, so the range check and the restart are in one place.
// Nothing is stored unless some range can hold the new levels.
int Instrument::SetLevels(double amplitude, double offset)
{
    if (!(amplitude >= 0) || !Holds(m_settings.shape, amplitude, offset))
        return kErrOutOfRange;
    if (amplitude == m_settings.amplitude && offset == m_settings.offset)
        return 0;  // the output goes on as it is
    m_settings.amplitude = amplitude;
    m_settings.offset = offset;
    return Restart();
}

int Instrument::Amplitude(const ScpiMessage &m, const ScpiCommand &c, std::string &)
{
    double v = 0;
    if (int e = NumberOf(m, c.params[0], "V", 0, 20, 0.1, v))
        return e;
    // The offset is kept, so a new amplitude moves the high and low levels by equal amounts in
    // opposite directions.
    return SetLevels(v, m_settings.offset);
}

int Instrument::AmplitudeQuery(const ScpiMessage &, const ScpiCommand &, std::string &a)
{
    a = Number(m_settings.amplitude);
    return 0;
}

int Instrument::Offset(const ScpiMessage &m, const ScpiCommand &c, std::string &)
{
    double v = 0;
    if (int e = NumberOf(m, c.params[0], "V", -10, 10, 0, v))
        return e;
    return SetLevels(m_settings.amplitude, v);
}

int Instrument::OffsetQuery(const ScpiMessage &, const ScpiCommand &, std::string &a)
{
    a = Number(m_settings.offset);
    return 0;
}

int Instrument::High(const ScpiMessage &m, const ScpiCommand &c, std::string &)
{
    // Only amplitude and offset are stored, so the low level is worked out from them and held
    // still while the high one moves. With low at -0.05, a high of 1 gives an amplitude of 1.05
    // and an offset of 0.475.
    double high = 0, low = m_settings.offset - m_settings.amplitude / 2;
    if (int e = NumberOf(m, c.params[0], "V", -10, 10, 0.05, high))
        return e;
    // Equal levels are allowed and give an amplitude of zero.
    if (high < low)
        return kErrSettingsConflict;
    return SetLevels(high - low, (high + low) / 2);
}

int Instrument::HighQuery(const ScpiMessage &, const ScpiCommand &, std::string &a)
{
    a = Number(m_settings.offset + m_settings.amplitude / 2);
    return 0;
}

int Instrument::Low(const ScpiMessage &m, const ScpiCommand &c, std::string &)
{
    // The mirror of High: the high level is held. With high at 1, a low of -3 gives an amplitude
    // of 4 and an offset of -1.
    double low = 0, high = m_settings.offset + m_settings.amplitude / 2;
    if (int e = NumberOf(m, c.params[0], "V", -10, 10, -0.05, low))
        return e;
    if (high < low)
        return kErrSettingsConflict;
    return SetLevels(high - low, (high + low) / 2);
}

int Instrument::LowQuery(const ScpiMessage &, const ScpiCommand &, std::string &a)
{
    a = Number(m_settings.offset - m_settings.amplitude / 2);
    return 0;
}

int Instrument::RangeAuto(const ScpiMessage &m, const ScpiCommand &c, std::string &)
{
    bool on = false;
    std::string w = Word(m, c.params[0]);
    if (IsWord(w, "ONCE")) {
        // ONCE ends like OFF, with the present range held.
        on = false;
    } else if (int e = BoolOf(m, c.params[0], on)) {
        return e;
    }
    if (on) {
        m_settings.rangeAuto = true;
        return Restart();
    }
    // Off holds the range the signal is in now.
    if (m_settings.rangeAuto) {
        const Settings &s = m_settings;
        double low = s.shape == Shape::Dc ? s.offset : s.offset - s.amplitude / 2;
        double high = s.shape == Shape::Dc ? s.offset : s.offset + s.amplitude / 2;
        std::vector<int> codes = RangesHolding(low, high);
        // The range in use comes first, so a running output stays where it is and needs no
        // restart. When idle, the first range that holds the nominal levels is taken, or code 0
        // when none does.
        m_settings.rangeCode = m_activeRange >= 0 ? m_activeRange : codes.empty() ? 0 : codes[0];
        m_settings.rangeAuto = false;
    }
    return 0;
}

int Instrument::RangeAutoQuery(const ScpiMessage &, const ScpiCommand &, std::string &a)
{
    a = m_settings.rangeAuto ? "1" : "0";
    return 0;
}

int Instrument::RangeCode(const ScpiMessage &m, const ScpiCommand &c, std::string &)
{
    double v = 0;
    if (int e = NumberOf(m, c.params[0], "", 0, 150, 0, v))
        return e;
    // The bounds are tested before the cast to int, which is undefined for a value that does not
    // fit. Fractions and codes that are not voltage ranges are refused as well.
    if (!(v >= 0 && v <= 150) || v != std::nearbyint(v) || !IsVoltageRange(static_cast<int>(v)))
        return kErrIllegalValue;
    // Holds judges by m_settings, so the new code is put in place first and the copy put back when
    // the signal does not fit.
    Settings was = m_settings;
    m_settings.rangeAuto = false;
    m_settings.rangeCode = static_cast<int>(v);
    if (!Holds(m_settings.shape, m_settings.amplitude, m_settings.offset)) {
        m_settings = was;
        return kErrOutOfRange;
    }
    return Restart();
}

int Instrument::RangeCodeQuery(const ScpiMessage &, const ScpiCommand &, std::string &a)
{
    // The range of the output running, else the one the next output would take.
    if (m_activeRange >= 0) {
        a = std::to_string(m_activeRange);
        return 0;
    }
    const Settings &s = m_settings;
    double low = s.shape == Shape::Dc ? s.offset : s.offset - s.amplitude / 2;
    double high = s.shape == Shape::Dc ? s.offset : s.offset + s.amplitude / 2;
    std::vector<int> codes = Ranges(low, high);
    // Minus one is the answer when no allowed range holds the levels.
    a = codes.empty() ? "-1" : std::to_string(codes[0]);
    return 0;
}

int Instrument::ArbSelect(const ScpiMessage &m, const ScpiCommand &c, std::string &)
{
    std::string name;
    // The name is looked up in upper case, so the waveform must be loaded before it can be chosen.
    if (!NameOf(m, c.params[0], name) || !m_waveforms.count(Upper(name)))
        return kErrIllegalValue;  // no waveform of that name
    m_settings.arb = Upper(name);
    // The choice is stored under any shape, but it affects the output only when the arbitrary
    // shape is set.
    return m_settings.shape == Shape::Arb ? Restart() : 0;
}

int Instrument::ArbSelectQuery(const ScpiMessage &, const ScpiCommand &, std::string &a)
{
    auto it = m_waveforms.find(m_settings.arb);
    // With nothing chosen the answer is a pair of quotes with nothing between them.
    a = "\"" + (it == m_waveforms.end() ? std::string() : it->second.name) + "\"";
    return 0;
}

int Instrument::ArbRate(const ScpiMessage &m, const ScpiCommand &c, std::string &)
{
    double rate = 0;
    if (int e = NumberOf(m, c.params[0], "SA/S", kLeastSampleRate, kMostSampleRate, 40000, rate))
        return e;
    // The rates the board's clock can keep: a period of 1 us to 10 s.
    if (!(rate >= kLeastSampleRate && rate <= kMostSampleRate))
        return kErrOutOfRange;
    m_settings.sampleRate = rate;
    return m_settings.shape == Shape::Arb ? Restart() : 0;
}

int Instrument::ArbRateQuery(const ScpiMessage &, const ScpiCommand &, std::string &a)
{
    // Computed from the period the board is given, so it can differ slightly from the rate that
    // was sent.
    a = Number(1e6 / PeriodOf(m_settings.sampleRate));
    return 0;
}

int Instrument::ArbPointsQuery(const ScpiMessage &, const ScpiCommand &, std::string &a)
{
    auto it = m_waveforms.find(m_settings.arb);
    a = std::to_string(it == m_waveforms.end() ? 0 : it->second.values.size());
    return 0;
}

// Reads a waveform from a binary block or from separate numbers, as fractions of full scale from
// -1 to 1 or, with dac, as codes from -32767 to 32767. The values are gathered in a local vector
// and stored only once all checks pass, so a failed load leaves a waveform of that name intact.
int Instrument::StoreArb(const ScpiMessage &m, const ScpiCommand &c, bool dac)
{
    std::string name;
    if (!NameOf(m, c.params[0], name))
        return kErrIllegalValue;
    std::vector<float> values;
    if (c.params[1].kind == ScpiParam::Kind::Block) {
        // A block carries the whole waveform, so nothing may follow it.
        if (c.params.size() != 2)
            return kErrParameterNotAllowed;
        std::string_view bytes = m.Text(c.params[1]);
        const size_t width = dac ? 2 : 4;
        // The length must be a whole number of values, 2 bytes each for codes and 4 for floats,
        // and at least one.
        if (bytes.empty() || bytes.size() % width)
            return kErrInvalidBlock;
        if (bytes.size() / width > QAN_AO_MEMORY_SAMPLES)
            return kErrTooMuchData;
        values.resize(bytes.size() / width);
        for (size_t i = 0; i < values.size(); ++i) {
            unsigned char b[4] = {};
            std::memcpy(b, bytes.data() + i * width, width);
            // The copies below take the bytes in the host's own order, so this counts on a
            // little-endian host. With the swapped setting the block already comes in that order.
            if (!m_settings.swapped)
                std::reverse(b, b + width);  // the block is most significant byte first: made little-endian
            if (dac) {
                int16_t code = 0;
                std::memcpy(&code, b, 2);
                // Refusing -32768 keeps the scale symmetric: 32767 becomes 1 and -32767 becomes
                // -1.
                if (code < -32767)
                    return kErrOutOfRange;
                values[i] = static_cast<float>(code / 32767.0);
            } else {
                std::memcpy(&values[i], b, 4);
                // Written as a negation so that a NaN, for which both comparisons are false, is
                // refused too.
                if (!(values[i] >= -1 && values[i] <= 1))
                    return kErrOutOfRange;
            }
        }
    } else {
        // One is taken off for the name. The command table asks for at least two parameters, so
        // the unsigned subtraction cannot wrap and at least one value follows.
        if (c.params.size() - 1 > QAN_AO_MEMORY_SAMPLES)
            return kErrTooMuchData;
        values.reserve(c.params.size() - 1);
        for (size_t i = 1; i < c.params.size(); ++i) {
            double v = 0;
            if (int e = NumberOf(m, c.params[i], "", dac ? -32767 : -1, dac ? 32767 : 1, 0, v))
                return e;
            // NumberOf does not check the range of typed numbers, so it is done here; a code must
            // also be whole.
            if (dac ? (v != std::nearbyint(v) || v < -32767 || v > 32767) : !(v >= -1 && v <= 1))
                return kErrOutOfRange;
            values.push_back(static_cast<float>(dac ? v / 32767.0 : v));
        }
    }
    std::string key = Upper(name);
    auto it = m_waveforms.find(key);
    // A waveform being replaced gives its points back first. With 3000 points stored, 1000 of them
    // under this name, a new one of 1500 makes 3500. m_storedPoints must stay the sum of the sizes
    // in m_waveforms.
    size_t held = m_storedPoints - (it == m_waveforms.end() ? 0 : it->second.values.size());
    if (held + values.size() > QAN_AO_MEMORY_SAMPLES)
        return kErrTooMuchData;  // the waveforms together are held to the board's memory
    m_storedPoints = held + values.size();
    // The key is in upper case; the name keeps the spelling of the latest load for the catalogue
    // and the ARBitrary query.
    m_waveforms[key] = Waveform{name, std::move(values)};
    // Reloading the waveform now in use starts the output again with the new values; loading any
    // other leaves it alone.
    return m_settings.shape == Shape::Arb && m_settings.arb == key ? Restart() : 0;
}

int Instrument::DataArb(const ScpiMessage &m, const ScpiCommand &c, std::string &)
{
    return StoreArb(m, c, false);
}

int Instrument::DataArbDac(const ScpiMessage &m, const ScpiCommand &c, std::string &)
{
    return StoreArb(m, c, true);
}

int Instrument::DataClear(const ScpiMessage &, const ScpiCommand &, std::string &)
{
    // m_outputOn is also set while a burst waits for its trigger, so the waveform it is about to
    // play is kept as well.
    if (m_outputOn && m_settings.shape == Shape::Arb)
        return kErrSettingsConflict;  // the waveform being output stays
    m_waveforms.clear();
    m_storedPoints = 0;
    // The choice would otherwise name a waveform that is gone. Starting the arbitrary shape now
    // gives a settings conflict until another is chosen.
    m_settings.arb.clear();
    return 0;
}

int Instrument::DataCatalogQuery(const ScpiMessage &, const ScpiCommand &, std::string &a)
{
    // Each name stands in its own quotes with commas between, as in "A","B". The answer must
    // arrive empty, since that decides where a comma goes; Execute passes a fresh string for each
    // command.
    for (const auto &[key, w] : m_waveforms)
        a += (a.empty() ? "\"" : ",\"") + w.name + "\"";
    if (a.empty())
        a = "\"\"";
    return 0;
}

int Instrument::Output(const ScpiMessage &m, const ScpiCommand &c, std::string &)
{
    bool on = false;
    if (int e = BoolOf(m, c.params[0], on))
        return e;
    if (!on) {
        // Done even when the output is already off, so OFF sends the board to zero each time.
        StopOutput();
        return 0;
    }
    // ON while already on, or armed, neither restarts the output nor triggers the burst.
    if (m_outputOn)
        return 0;
    if (m_settings.burst && m_settings.triggerBus) {
        m_outputOn = true;  // armed: *TRG plays the burst
        SetOperCondition(kOperWaitingForTrigger, true);
        return 0;
    }
    int e = StartOutput();
    // StartOutput also returns 0 when the board failed, so m_playing decides whether the output
    // counts as on.
    m_outputOn = !e && m_playing;
    return e;
}

int Instrument::OutputQuery(const ScpiMessage &, const ScpiCommand &, std::string &a)
{
    // Tells whether the board is playing, not whether the output was switched on: a burst waiting
    // for *TRG answers 0.
    a = m_playing ? "1" : "0";
    return 0;
}

int Instrument::TriggerSource(const ScpiMessage &m, const ScpiCommand &c, std::string &)
{
    std::string w = Word(m, c.params[0]);
    if (w.empty())
        return kErrDataType;
    if (IsWord(w, "IMMediate"))
        m_settings.triggerBus = false;
    else if (IsWord(w, "BUS"))
        m_settings.triggerBus = true;
    else
        return kErrIllegalValue;  // the board has no trigger input
    // With the output on this acts at once: a burst armed on the bus starts playing when the
    // source becomes IMMediate, and a running output stops to wait when burst is on and the source
    // becomes BUS.
    return Restart();
}

int Instrument::TriggerSourceQuery(const ScpiMessage &, const ScpiCommand &, std::string &a)
{
    a = m_settings.triggerBus ? "BUS" : "IMM";
    return 0;
}

int Instrument::BurstState(const ScpiMessage &m, const ScpiCommand &c, std::string &)
{
    bool on = false;
    if (int e = BoolOf(m, c.params[0], on))
        return e;
    m_settings.burst = on;
    // Switching burst on or off restarts an output that is on, since the number of passes is
    // handed to the board only at the start.
    return Restart();
}

int Instrument::BurstStateQuery(const ScpiMessage &, const ScpiCommand &, std::string &a)
{
    a = m_settings.burst ? "1" : "0";
    return 0;
}

int Instrument::BurstCycles(const ScpiMessage &m, const ScpiCommand &c, std::string &)
{
    double v = 0;
    if (int e = NumberOf(m, c.params[0], "", 1, 100000000, 1, v))
        return e;
    // Rounded before the check, so 0.6 is taken as 1 and 0.4 is refused. The upper limit also
    // keeps the value within an int32_t.
    v = std::nearbyint(v);
    if (!(v >= 1 && v <= 100000000))
        return kErrOutOfRange;
    m_settings.burstCycles = static_cast<int32_t>(v);
    // Without burst the count is not used, so a running continuous output is not interrupted.
    return m_settings.burst ? Restart() : 0;
}

int Instrument::BurstCyclesQuery(const ScpiMessage &, const ScpiCommand &, std::string &a)
{
    a = std::to_string(m_settings.burstCycles);
    return 0;
}

int Instrument::ByteOrder(const ScpiMessage &m, const ScpiCommand &c, std::string &)
{
    // The order applies to blocks loaded from now on; waveforms already stored were converted when
    // they came in and do not change.
    std::string w = Word(m, c.params[0]);
    if (w.empty())
        return kErrDataType;
    if (IsWord(w, "NORMal"))
        m_settings.swapped = false;
    else if (IsWord(w, "SWAPped"))
        m_settings.swapped = true;
    else
        return kErrIllegalValue;
    return 0;
}

int Instrument::ByteOrderQuery(const ScpiMessage &, const ScpiCommand &, std::string &a)
{
    a = m_settings.swapped ? "SWAP" : "NORM";
    return 0;
}
