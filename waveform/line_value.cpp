// SPDX-License-Identifier: GPL-3.0-or-later
#include "line_value.h"

#include "text_reader.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

namespace {

constexpr int64_t kExponentLimit = 1000000000;  // far past any float; keeps sums from overflowing

// White space that may come before a number. Not the line feed: it ends the
// line, and no scan of a line may run on into the next.
bool IsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool IsExponentMark(char c)
{
    return c == 'e' || c == 'E' || c == 'd' || c == 'D';
}

// Powers of ten that a double holds exactly.
constexpr double kExact[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15, 1e16,
    1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// A short number: at most 15 digits, and an exponent only where the
// scanner was asked for one and the power of ten is exact in a double.
struct ShortNumber {
    uint64_t mantissa;
    int digits;
    int fractionDigits;  // less the written exponent
    bool negative;
};

// The exponent whose mark is at p, its digits taken off fractionDigits;
// where it ends, or null when no digit follows the mark or the power of ten
// is not exact in a double. Each byte is read only after one that is not
// NUL, so never beyond a sentinel. Apart, to keep it out of the common path.
[[gnu::noinline]] const char *ScanExponent(const char *p, ptrdiff_t &fractionDigits)
{
    const char *q = p + 1;
    bool exponentNegative = *q == '-';
    if (*q == '+' || *q == '-')
        ++q;
    if (!IsDigit(*q))
        return nullptr;
    int64_t exponent = 0;
    for (p = q; IsDigit(*p); ++p)
        if (exponent < kExponentLimit)
            exponent = exponent * 10 + (*p - '0');
    fractionDigits -= exponentNegative ? -exponent : exponent;
    return fractionDigits < -22 || fractionDigits > 22 ? nullptr : p;
}

// The common case in one tight pass: a short number that ends inside the
// text or, if lineEnds, with it. Returns where it ends, or null when the text
// needs the general scanner. With a sentinel (a byte after the text that is
// no part of a number), the text's end need not be watched, and an exponent
// of its digits is taken too: its mark, sign and first digit are each read
// at most one byte past the one before, so never beyond the sentinel.
template <bool kSentinel>
const char *ScanShort(const char *p, const char *end, bool lineEnds, ShortNumber &number)
{
    auto inside = [&p, end] { return kSentinel || p < end; };
    while (inside() && IsSpace(*p))
        ++p;
    number.negative = false;
    if (inside() && (*p == '+' || *p == '-'))
        number.negative = *p++ == '-';
    // Digits go into the mantissa as they come; more than 15 are left to the
    // general scanner, so a wrapped mantissa is never used.
    uint64_t mantissa = 0, digit;  // a byte below '0' wraps far above 9
    const char *integer = p;
    for (; inside() && (digit = static_cast<unsigned char>(*p) - uint64_t('0')) <= 9; ++p)
        mantissa = mantissa * 10 + digit;
    ptrdiff_t digits = p - integer, fractionDigits = 0;
    if (inside() && *p == '.') {
        const char *fraction = ++p;
        for (; inside() && (digit = static_cast<unsigned char>(*p) - uint64_t('0')) <= 9; ++p)
            mantissa = mantissa * 10 + digit;
        fractionDigits = p - fraction;
        digits += fractionDigits;
    }
    // Too many digits, or the text ending where the number might go on.
    if (digits > 15 || (p >= end && !lineEnds))
        return nullptr;
    if (p < end && digits > 0 && IsExponentMark(*p)) [[unlikely]] {
        // Only with a sentinel, and only an exponent with a digit: a mark
        // without one is left to the general scanner, as is a power of ten
        // that a double does not hold.
        if constexpr (!kSentinel)
            return nullptr;
        p = ScanExponent(p, fractionDigits);
        if (!p || p >= end)
            return nullptr;
    }
    number.mantissa = mantissa;
    number.digits = static_cast<int>(digits);
    number.fractionDigits = static_cast<int>(fractionDigits);
    return p;
}

// Its value: exact operands, so one correctly rounded division (or, for a
// positive power of ten, product), then the float.
float ShortValue(const ShortNumber &number)
{
    double exact = static_cast<double>(static_cast<int64_t>(number.mantissa));
    double value =
        number.fractionDigits >= 0 ? exact / kExact[number.fractionDigits] : exact * kExact[-number.fractionDigits];
    float rounded = static_cast<float>(value);
    return number.negative ? -rounded : rounded;
}

// The value of a line that holds a short number, or none.
float ShortLineValue(const ShortNumber &number)
{
    return number.digits > 0 ? ShortValue(number) : 0.0f;
}

// Powers of ten that 64 bits hold.
constexpr uint64_t kWhole[] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000, 1000000000, 10000000000,
    100000000000, 1000000000000, 10000000000000, 100000000000000, 1000000000000000, 10000000000000000,
    100000000000000000, 1000000000000000000, 10000000000000000000u};

// The correctly rounded double of a whole number of 20 to 38 digits in
// [begin, end), perhaps with a full stop among them and an exponent after
// them that cancels the digits after it: exact in 128 bits, as its first
// 19 digits times a power of ten plus the rest. Above 64 bits, the bits
// beyond the top 64 go into the lowest one, far below the double's last,
// so that the one rounding to 53 bits still sees whether they were zero.
double WholeValue(const char *begin, const char *end)
{
    uint64_t high = 0, low = 0;
    int highDigits = 0, lowDigits = 0;
    for (const char *d = begin; d < end && !IsExponentMark(*d); ++d) {
        if (!IsDigit(*d))
            continue;
        unsigned digit = static_cast<unsigned>(*d - '0');
        if (highDigits < 19) {
            high = high * 10 + digit;
            ++highDigits;
        } else {
            low = low * 10 + digit;
            ++lowDigits;
        }
    }
    unsigned __int128 whole = static_cast<unsigned __int128>(high) * kWhole[lowDigits] + low;
    uint64_t top = static_cast<uint64_t>(whole >> 64);
    if (top == 0)
        return static_cast<double>(static_cast<uint64_t>(whole));
    int shift = 64 - __builtin_clzll(top);
    uint64_t bits = static_cast<uint64_t>(whole >> shift);
    bits |= (static_cast<uint64_t>(whole) & ((uint64_t(1) << shift) - 1)) != 0;
    return std::ldexp(static_cast<double>(bits), shift);
}

// The value of a line that lies whole in the buffer and is not a short
// number, converted where it lies: with at most 15 digits and a power of ten
// that a double holds exactly, in one correctly rounded operation; otherwise
// through the library's correctly rounded conversion to double. The forms
// that the library does not take (d exponents, numbers beyond the double's
// range) go to the scanner.
//
// *numberEnd is where the number ends, or null when the line has none.
float LongLineValue(const char *begin, const char *end, const char **numberEnd)
{
    const char *p = begin;
    while (p < end && IsSpace(*p))
        ++p;
    bool negative = p < end && *p == '-';
    if (p < end && (*p == '+' || *p == '-'))
        ++p;
    const char *number = p;
    uint64_t mantissa = 0;  // only used for up to 15 digits
    int64_t digits = 0, fractionDigits = 0;
    for (; p < end && IsDigit(*p); ++p, ++digits)
        mantissa = mantissa * 10 + (*p - '0');
    if (p < end && *p == '.')
        for (++p; p < end && IsDigit(*p); ++p, ++digits, ++fractionDigits)
            mantissa = mantissa * 10 + (*p - '0');
    *numberEnd = nullptr;
    if (digits == 0)
        return 0.0f;
    int64_t exponent = 0;
    bool dExponent = false;
    if (p < end && IsExponentMark(*p)) {
        const char *q = p + 1;
        bool exponentNegative = q < end && *q == '-';
        if (q < end && (*q == '+' || *q == '-'))
            ++q;
        if (q < end && IsDigit(*q)) {
            dExponent = *p == 'd' || *p == 'D';
            for (p = q; p < end && IsDigit(*p); ++p)
                if (exponent < kExponentLimit)
                    exponent = exponent * 10 + (*p - '0');
            exponent = exponentNegative ? -exponent : exponent;
        }
    }
    *numberEnd = p;
    if (dExponent)
        return LineValue({begin, static_cast<size_t>(end - begin)});
    exponent -= fractionDigits;
    double value;
    if (digits <= 15 && exponent >= -22 && exponent <= 22) {
        double exact = static_cast<double>(static_cast<int64_t>(mantissa));
        value = exponent < 0 ? exact / kExact[-exponent] : exact * kExact[exponent];
    } else if (exponent == 0 && digits <= 19) {
        value = static_cast<double>(mantissa);  // exact in 64 bits, and the conversion correctly rounded
    } else if (exponent == 0 && digits <= 38) {
        value = WholeValue(number, p);
    } else {
        auto [stop, error] = std::from_chars(number, p, value);
        if (error != std::errc() || stop != p)
            return LineValue({begin, static_cast<size_t>(end - begin)});
    }
    float rounded = static_cast<float>(value);  // the double first, then the float
    return negative ? -rounded : rounded;
}

// The value of the next line, the general way: in pieces, of any length.
// False when no line is left.
// Adds what the line held to census as its line.
bool ReadLineValueInPieces(CTextReader &text, float &value, LineCensus &census, int64_t line)
{
    LineValueScanner scanner;
    UnitTail tail;
    bool wanted = true, tailWanted = true, lineEnd = false, any = false;
    const char *piece;
    ptrdiff_t length;
    while (!lineEnd && (length = text.ReadLinePiece(&piece, &lineEnd)) >= 0) {
        any = true;
        std::string_view part(piece, static_cast<size_t>(length));
        if (wanted) {
            size_t used = 0;
            wanted = scanner.Feed(part, lineEnd, &used);
            if (!wanted) {
                tail.Feed(scanner.TailBefore());
                tailWanted = tail.Feed(part.substr(used));
            }
        } else if (tailWanted) {
            tailWanted = tail.Feed(part);
        }
    }
    if (wanted)
        tail.Feed(scanner.TailBefore());  // the line ended where an exponent might have begun
    value = scanner.Value();
    if (!scanner.HasNumber())
        census.NotNumber(line);
    else if (!tail.Plain())
        census.TrailingText(line);
    return any;
}

// Whether [p, end) is no more than white space and a unit.
bool PlainTail(const char *p, const char *end)
{
    UnitTail tail;
    return tail.Feed({p, static_cast<size_t>(end - p)}) && tail.Plain();
}

// Past the ASCII letters from p on, eight at a time: where the first
// other byte is, or near it, never beyond it or end.
const char *PastLetters(const char *p, const char *end)
{
    constexpr uint64_t kHigh = 0x8080808080808080;
    for (; end - p >= 8; p += 8) {
        uint64_t word;
        std::memcpy(&word, p, 8);
        // Each byte, lower-cased, from 'a' to 'z': at least 0x61 and below 0x7B,
        // told by the high bit of its sums, where no byte of 0x80 or more is.
        uint64_t lower = word | 0x2020202020202020;
        uint64_t fromA = lower + 0x1F1F1F1F1F1F1F1F, pastZ = lower + 0x0505050505050505;
        if ((fromA & ~pastZ & ~lower & kHigh) != kHigh)
            break;
    }
    return p;
}

}  // namespace

bool UnitTail::Feed(std::string_view piece)
{
    const char *p = piece.data(), *end = p + piece.size();
    while (p < end) {
        if (m_state == State::Other)
            return false;
        if (m_state == State::Unit && !m_lead) {
            p = PastLetters(p, end);  // a long unit's letters, eight at a time
            if (p == end)
                break;
        }
        char ch = *p++;
        unsigned char c = static_cast<unsigned char>(ch);
        bool letter = (c | 0x20) >= 'a' && (c | 0x20) <= 'z';
        if (m_lead) {
            letter = (m_lead == 0xC2 && c == 0xB5) || (m_lead == 0xCE && c == 0xBC);  // µ, μ
            m_lead = 0;
            if (!letter) {
                m_state = State::Other;
                return false;
            }
        } else if (IsSpace(ch)) {
            if (m_state == State::Unit)
                m_state = State::After;
            continue;
        } else if (!letter && (c == 0xC2 || c == 0xCE) && m_state != State::After) {
            m_lead = c;
            continue;
        }
        m_state = letter && m_state != State::After ? State::Unit : State::Other;
    }
    return m_state != State::Other;
}

int64_t ReadLineValues(CTextReader &text, float *values, int64_t count, LineCensus &census)
{
    int64_t i = 0;
    const char *begin, *end;
    while (i < count && text.Peek(&begin, &end)) {
        // Lines whole in the buffer are read in place, one after the other:
        // most are a short number (or nothing) and their line end; any other
        // is converted where it lies.
        const char *p = begin;
        for (; i < count; ++i) {
            ShortNumber number;
            const char *stop = ScanShort<true>(p, end, false, number);
            const char *next = !stop                                   ? nullptr
                : stop[0] == '\n'                                      ? stop + 1
                : stop[0] == '\r' && stop + 1 < end && stop[1] == '\n' ? stop + 2
                                                                       : nullptr;
            if (!next) {
                // Text after a short number does not count; anything else is read whole.
                const char *from = stop ? stop : p;
                const char *lf = static_cast<const char *>(std::memchr(from, '\n', end - from));
                if (!lf)
                    break;
                const char *lineEnd = lf > p && lf[-1] == '\r' ? lf - 1 : lf;
                const char *numberEnd = stop;
                if (stop)
                    values[i] = ShortLineValue(number);
                else
                    values[i] = LongLineValue(p, lineEnd, &numberEnd);
                if (!numberEnd || (stop && number.digits == 0))
                    census.NotNumber(i);
                else if (!PlainTail(numberEnd, lineEnd))
                    census.TrailingText(i);
                p = lf + 1;
                continue;
            }
            if (number.digits == 0)
                census.NotNumber(i);
            values[i] = ShortLineValue(number);
            p = next;
        }
        text.Advance(p - begin);
        if (i == count)
            break;
        // Only a line that reaches past the buffer goes in pieces.
        if (!ReadLineValueInPieces(text, values[i], census, i))
            break;
        ++i;
    }
    std::fill(values + i, values + count, 0.0f);  // lines the text no longer has
    return i;
}

float LineValue(std::string_view line)
{
    LineValueScanner scanner;
    scanner.Feed(line, true);
    return scanner.Value();
}

std::string_view LineValueScanner::TailBefore() const
{
    int bytes = m_state == State::ExponentMark ? 1 : m_state == State::ExponentSign ? 2 : m_tailBefore;
    return std::string_view("e+", static_cast<size_t>(bytes));
}

bool LineValueScanner::Feed(std::string_view piece, bool lineEnds, size_t *used)
{
    ShortNumber number;
    const char *stop;
    if (m_state == State::Space &&
        (stop = ScanShort<false>(piece.data(), piece.data() + piece.size(), lineEnds, number))) {
        if (used)
            *used = static_cast<size_t>(stop - piece.data());
        m_state = State::Done;
        m_negative = number.negative;
        m_anyDigit = number.digits > 0;
        m_digitCount = number.mantissa ? number.digits : 0;  // a count, not exact: only the exact path reads it
        m_mantissa = number.mantissa;
        m_pointShift = -number.fractionDigits;
        return false;
    }
    auto done = [&](size_t at) {
        if (m_state != State::Done)
            m_tailBefore = m_state == State::ExponentMark ? 1 : m_state == State::ExponentSign ? 2 : 0;
        m_state = State::Done;
        if (used)
            *used = at;
        return false;
    };
    for (size_t at = 0; at < piece.size(); ++at) {
        char c = piece[at];
        switch (m_state) {
        case State::Space:
            if (IsSpace(c))
                continue;
            m_state = State::Sign;
            [[fallthrough]];
        case State::Sign:
            m_state = State::Integer;
            if (c == '+' || c == '-') {
                m_negative = c == '-';
                continue;
            }
            [[fallthrough]];
        case State::Integer:
        case State::Fraction:
            if (IsDigit(c)) {
                m_anyDigit = true;
                if (m_digitCount == 0 && c == '0') {
                    if (m_state == State::Fraction)
                        --m_pointShift;  // a leading zero after the point
                } else if (m_digitCount < kMaxDigits) {
                    if (m_digitCount < 19)
                        m_mantissa = m_mantissa * 10 + (c - '0');
                    m_digits[m_digitCount++] = c;
                    if (m_state == State::Fraction)
                        --m_pointShift;
                } else {
                    m_sticky |= c != '0';
                    if (m_state == State::Integer)
                        ++m_pointShift;
                }
                continue;
            }
            if (c == '.' && m_state == State::Integer) {
                m_state = State::Fraction;
                continue;
            }
            if (m_anyDigit && IsExponentMark(c)) {
                m_state = State::ExponentMark;
                continue;
            }
            return done(at);
        case State::ExponentMark:
            if (c == '+' || c == '-') {
                m_exponentNegative = c == '-';
                m_state = State::ExponentSign;
                continue;
            }
            [[fallthrough]];
        case State::ExponentSign:
        case State::Exponent:
            if (IsDigit(c)) {
                m_state = State::Exponent;
                m_exponentDigit = true;
                if (m_exponent < kExponentLimit)
                    m_exponent = m_exponent * 10 + (c - '0');
                continue;
            }
            return done(at);
        case State::Done: return done(at);
        }
    }
    return m_state != State::Done;
}

float LineValueScanner::Value() const
{
    if (!m_anyDigit)
        return 0.0f;
    if (m_digitCount == 0)
        return m_negative ? -0.0f : 0.0f;
    int64_t exponent = m_pointShift + (m_exponentDigit ? (m_exponentNegative ? -m_exponent : m_exponent) : 0);
    if (m_digitCount > 15 || m_sticky || exponent < -22 || exponent > 22)
        return ValueInGeneral();
    // Both operands exact, so one correctly rounded operation.
    double digits = static_cast<double>(static_cast<int64_t>(m_mantissa));
    double value = exponent < 0 ? digits / kExact[-exponent] : digits * kExact[exponent];
    float rounded = static_cast<float>(value);
    return m_negative ? -rounded : rounded;
}

// Any other number: its digits, as many as can matter, through the library's
// correctly rounded conversion.
float LineValueScanner::ValueInGeneral() const
{
    int64_t exponent = m_pointShift + (m_exponentDigit ? (m_exponentNegative ? -m_exponent : m_exponent) : 0);
    double value;
    // The kept digits, a sticky 1 for any non-zero digit cut off, and the exponent.
    char text[kMaxDigits + 32];
    int length = m_digitCount;
    if (m_digitCount <= 19)
        std::to_chars(text, text + 20, m_mantissa);  // the digits, all of them
    else
        std::copy(m_digits, m_digits + m_digitCount, text);
    if (m_sticky) {
        text[length++] = '1';
        --exponent;
    }
    exponent = std::clamp<int64_t>(exponent, -2 * kExponentLimit, 2 * kExponentLimit);
    length += std::snprintf(text + length, sizeof text - length, "e%lld", static_cast<long long>(exponent));
    auto [end, error] = std::from_chars(text, text + length, value, std::chars_format::scientific);
    if (error == std::errc::result_out_of_range) {
        // from_chars leaves value alone on overflow and underflow: decide by the magnitude.
        value = exponent + m_digitCount > 0 ? std::numeric_limits<double>::infinity() : 0.0;
    }
    float rounded = static_cast<float>(value);
    return m_negative ? -rounded : rounded;
}
