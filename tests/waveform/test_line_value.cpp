// SPDX-License-Identifier: GPL-3.0-or-later
// The value of a line: the leading decimal number, correctly rounded to a
// double and then to a float, whatever the locale; the same when the line
// comes in pieces.
#include <QTest>
#include <clocale>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "line_value.h"

namespace {

const float kInf = std::numeric_limits<float>::infinity();

struct Case {
    std::string line;
    float value;
};

// Bit-exact comparison, so that -0 and 0 differ and NaN would show.
bool Same(float a, float b)
{
    // The bits are what is compared: -0 apart from +0, a NaN by its payload.
    // NOLINTNEXTLINE(bugprone-suspicious-memory-comparison)
    return std::memcmp(&a, &b, sizeof a) == 0;
}

const Case kCases[] = {
    // Numbers: white space, a sign, digits with or without a point, an exponent.
    {"1", 1.0f},
    {"-3.141593", -3.141593f},
    {"+2", 2.0f},
    {"5.", 5.0f},
    {".5", 0.5f},
    {"-.5", -0.5f},
    {"12.5e-1", 1.25f},
    {"1E3", 1000.0f},
    {"1e+3", 1000.0f},
    {"0.1", 0.1f},
    {"0.001,1.5", 0.001f},
    {"1,5", 1.0f},
    {"3.5V", 3.5f},
    {" \t2", 2.0f},
    {"\r\v\f 7", 7.0f},
    {"-0", -0.0f},
    {"-0.000", -0.0f},
    {"000123.4500", 123.45f},
    // No number: 0.
    {"", 0.0f},
    {"   ", 0.0f},
    {".", 0.0f},
    {"-", 0.0f},
    {"+.", 0.0f},
    {"-x", 0.0f},
    {"time,value", 0.0f},
    {"\"1.5\"", 0.0f},
    {"inf", 0.0f},
    {"-infinity", 0.0f},
    {"nan", 0.0f},
    {"e5", 0.0f},
    {"\xEF\xBB\xBF"
     "1.5",
        0.0f},               // a byte-order mark
    {"\xEF\xBC\x91", 0.0f},  // a full-width 1
    {"\xE3\x80\x80"
     "1",
        0.0f},  // a full-width space
    {"\xEF\xBC\x8D"
     "1",
        0.0f},  // a full-width minus
    // Only the decimal prefix.
    {"0x10", 0.0f},
    {"0X1p3", 0.0f},
    {"1e", 1.0f},
    {"1e+", 1.0f},
    {"1e-x", 1.0f},
    {"2.5e3.7", 2500.0f},
    {"1..5", 1.0f},
    {"1 2", 1.0f},
    {"1.5\r", 1.5f},
    {"- 1", 0.0f},
    {"+-1", 0.0f},
    // d and D as exponent letters.
    {"1.5d3", 1500.0f},
    {"1.5D-1", 0.15f},
    {"5dB", 5.0f},
    // Range: overflow to infinity, underflow to subnormal or zero.
    {"1e39", kInf},
    {"-1e39", -kInf},
    {"3.4028235e38", 3.4028235e38f},
    {"3.40282356e38", 3.4028235e38f},  // below the halfway point to 2^128
    {"3.40282357e38", kInf},           // past it
    {"1e-50", 0.0f},
    {"-1e-50", -0.0f},
    {"1e-40", 1e-40f},      // subnormal
    {"1.4e-45", 1.4e-45f},  // the smallest subnormal
    {"1e-46", 0.0f},
    {"1e400", kInf},
    {"1e-400", 0.0f},
    {"1e99999999999999999999", kInf},
    {"0e99999999999999999999", 0.0f},
    {"1e-99999999999999999999", 0.0f},
    // Rounding: to the double first, then to the float (ties to even).
    {"16777217", 16777216.0f},            // a tie: to even
    {"16777219", 16777220.0f},            // a tie: to even, upwards
    {"16777217.000000001", 16777216.0f},  // the double is 16777217: a tie again
    {"16777217.00000001", 16777218.0f},
    {"0.100000001490116119384765625", 0.1f},
    {"9007199254740993", 9007199254740992.0f},
    {"1.00000005960464477539062500000000000000001", 1.0f},  // the double is 1 + 2^-24: a tie
    {"1.00000005960464489", 1.00000011920928955078125f},    // a double above the tie
    {"123456789012345678901234567890", 1.2345679e29f},
};

}  // namespace

class TestLineValue : public QObject {
    Q_OBJECT
private slots:
    void readsTheLeadingNumber()
    {
        for (const Case &c : kCases) {
            float got = LineValue(c.line);
            QVERIFY2(Same(got, c.value),
                qPrintable(QString("\"%1\": %2, expected %3")
                               .arg(QString::fromLatin1(c.line.c_str()))
                               .arg(double(got), 0, 'g', 9)
                               .arg(double(c.value), 0, 'g', 9)));
        }
    }

    void givesTheSameInPieces()
    {
        for (const Case &c : kCases) {
            for (size_t cut = 0; cut <= c.line.size(); ++cut) {
                LineValueScanner scanner;
                if (scanner.Feed(std::string_view(c.line).substr(0, cut)))
                    scanner.Feed(std::string_view(c.line).substr(cut));
                QVERIFY2(Same(scanner.Value(), c.value),
                    qPrintable(QString("\"%1\" cut at %2").arg(QString::fromLatin1(c.line.c_str())).arg(cut)));
            }
        }
    }

    void keepsEveryDigitThatMatters()
    {
        // 1 + 2^-24 + 2^-53: half way between two doubles, whose even one is a
        // float tie that goes to 1; a non-zero digit far out tips the double
        // up, and the float with it.
        std::string tie = "1.00000005960464488641292746251565404236316680908203125";
        QVERIFY(Same(LineValue(tie), 1.0f));
        QVERIFY(Same(LineValue(tie + std::string(2000, '0') + "1"), 1.00000011920928955078125f));
        // The double is rounded first: a float tie reached through it stays a tie.
        QVERIFY(Same(LineValue("1.000000059604644775390625" + std::string(2000, '0') + "1"), 1.0f));
        // Many leading zeros, and a long run of integer digits.
        QVERIFY(Same(LineValue("0." + std::string(5000, '0') + "1e5010"), 1e9f));
        QVERIFY(Same(LineValue("1" + std::string(5000, '0') + "e-4999"), 10.0f));
        QVERIFY(Same(LineValue(std::string(100000, ' ') + "-2.5"), -2.5f));
    }

    void ignoresTheLocale()
    {
        const char *locales[] = {"de_DE.UTF-8", "fr_FR.UTF-8", "ja_JP.UTF-8", "C.UTF-8"};
        for (const char *name : locales) {
            if (!std::setlocale(LC_ALL, name))
                continue;
            QVERIFY(Same(LineValue("1.5"), 1.5f));
            QVERIFY(Same(LineValue("1,5"), 1.0f));
        }
        std::setlocale(LC_ALL, "C");
    }

    void agreesWithTheRunTimeOnOrdinaryNumbers()
    {
        // Random decimals of every magnitude, against strtod in the C locale.
        std::setlocale(LC_ALL, "C");
        uint64_t state = 12345;
        char text[64];
        for (int i = 0; i < 200000; ++i) {
            state = state * 6364136223846793005ULL + 1442695040888963407ULL;
            int digits = 1 + int(state >> 60);
            int exponent = int((state >> 40) % 90) - 50;
            unsigned long long mantissa = (state >> 4) % 10000000000000000ULL;
            std::snprintf(text, sizeof text, "%s%llu.%0*llue%d", (state & 1) ? "-" : "", mantissa % 1000, digits,
                mantissa % (unsigned long long)std::pow(10.0, digits), exponent);
            float expected = static_cast<float>(std::strtod(text, nullptr));
            QVERIFY2(Same(LineValue(text), expected), text);
        }
    }
};

QTEST_GUILESS_MAIN(TestLineValue)
#include "test_line_value.moc"
