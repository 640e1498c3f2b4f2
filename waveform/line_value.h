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

class CTextReader;

// Reads the next count lines of the text and puts their values in
// values[0, count): 0 for a line that the text no longer has. Returns how
// many lines there were.
int64_t ReadLineValues(CTextReader &text, float *values, int64_t count);

// LineValue, fed a line in pieces: for lines too long to hold whole.
class LineValueScanner {
public:
    // Takes the next piece of the line, lineEnds telling whether it is the
    // last; returns false once the number has ended, when the rest of the
    // line no longer matters.
    bool Feed(std::string_view piece, bool lineEnds = false);
    // The value of everything fed so far, as a whole line.
    float Value() const;

private:
    enum class State : uint8_t { Space, Sign, Integer, Fraction, ExponentMark, ExponentSign, Exponent, Done };

    float ValueInGeneral() const;

    static constexpr int kMaxDigits = 800;  // beyond this many, digits only matter as "not zero"

    State m_state = State::Space;
    bool m_negative = false;
    bool m_anyDigit = false;   // the mantissa has a digit
    bool m_sticky = false;     // a non-zero digit beyond kMaxDigits
    bool m_exponentNegative = false;
    bool m_exponentDigit = false;
    int m_digitCount = 0;      // significant digits kept, leading zeros dropped
    int64_t m_pointShift = 0;  // the decimal exponent of the kept digits' end
    int64_t m_exponent = 0;    // the written exponent, saturated
    uint64_t m_mantissa = 0;   // the first 19 significant digits
    char m_digits[kMaxDigits];
};
