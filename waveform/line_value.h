// SPDX-License-Identifier: GPL-3.0-or-later
// The value of one line of a waveform file: its leading decimal number,
// rounded to a float, or 0 when the line has none.
//
// The number is: optional white space (space, tab, CR, VT, FF), an optional
// sign, decimal digits with an optional full stop (at least one digit), and
// an optional exponent, e/E/d/D with an optional sign and digits. Whatever
// follows the longest such prefix is ignored. Only ASCII counts: no hex, no
// inf or nan, no comma as a decimal point. The prefix is converted to the
// correctly rounded double, then rounded to the nearest float (ties to
// even); no locale takes part.
//
// d and D are taken as exponent letters, as in 1.5D3: files written by
// Fortran-style tools use them, and a line that reads 5dB still gives 5.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

float LineValue(std::string_view line);

// What a run of lines held beside their values: how many held no number at
// their start (and so read as 0), and how many had more than white space and
// a unit after their number, each with the index of the first such line (-1
// for none). A unit is a run of letters: ASCII letters and the micro sign
// (U+00B5, or the Greek mu U+03BC, in UTF-8), such as V, mV, mA, µA or dB,
// with white space (space, tab, CR, VT, FF) before and after it allowed.
// So `2.5 V` and `5dB` are plain numbers, while `2,5`, `1;2`, `1 2`, `3 V/div`
// and `1e+` (a number, then e and a sign) have text after their number.
struct LineCensus {
    int64_t notNumbers = 0;
    int64_t firstNotNumber = -1;
    int64_t trailingText = 0;
    int64_t firstTrailingText = -1;

    void NotNumber(int64_t line)
    {
        if (notNumbers++ == 0)
            firstNotNumber = line;
    }
    void TrailingText(int64_t line)
    {
        if (trailingText++ == 0)
            firstTrailingText = line;
    }
};

// Whether what follows a line's number is no more than white space and a
// unit, fed in pieces. Once it is not, the rest of the line does not matter.
class UnitTail {
public:
    // Takes the next piece; false once the text is known to be more.
    bool Feed(std::string_view piece);
    // Whether everything fed is white space and at most one unit.
    bool Plain() const { return m_state != State::Other && m_lead == 0; }

private:
    enum class State : uint8_t { Before, Unit, After, Other };
    State m_state = State::Before;
    unsigned char m_lead = 0;  // the first byte of a two-byte letter, awaiting its second
};

class CTextReader;

// Reads the next count lines of the text and puts their values in
// values[0, count): 0 for a line that the text no longer has. Returns how
// many lines there were. Adds what the lines held to census, lines counted
// from values[0].
int64_t ReadLineValues(CTextReader &text, float *values, int64_t count, LineCensus &census);

// LineValue, fed a line in pieces: for lines too long to hold whole.
class LineValueScanner {
public:
    // Takes the next piece of the line, lineEnds telling whether it is the
    // last; returns false once the number has ended, when the rest of the
    // line no longer matters to the value. Then *used, if given, is how many
    // bytes of this piece the number took.
    bool Feed(std::string_view piece, bool lineEnds = false, size_t *used = nullptr);
    // The value of everything fed so far, as a whole line.
    float Value() const;
    // Whether the line has a number at its start.
    bool HasNumber() const { return m_anyDigit; }
    // The text after the number that an earlier piece held: an exponent
    // mark, and its sign, that no exponent digit followed.
    std::string_view TailBefore() const;

private:
    enum class State : uint8_t { Space, Sign, Integer, Fraction, ExponentMark, ExponentSign, Exponent, Done };

    float ValueInGeneral() const;

    static constexpr int kMaxDigits = 800;  // beyond this many, digits only matter as "not zero"

    State m_state = State::Space;
    bool m_negative = false;
    bool m_anyDigit = false;  // the mantissa has a digit
    bool m_sticky = false;    // a non-zero digit beyond kMaxDigits
    bool m_exponentNegative = false;
    bool m_exponentDigit = false;
    uint8_t m_tailBefore = 0;  // bytes of a dangling exponent mark and sign where the number ended
    int m_digitCount = 0;      // significant digits kept, leading zeros dropped
    int64_t m_pointShift = 0;  // the decimal exponent of the kept digits' end
    int64_t m_exponent = 0;    // the written exponent, saturated
    uint64_t m_mantissa = 0;   // the first 19 significant digits
    char m_digits[kMaxDigits];
};
