// SPDX-License-Identifier: GPL-3.0-or-later
#include "static_figures.h"

#include <cmath>
#include <stdexcept>

namespace {

// Keeps the value of larger magnitude, with its code.
void Worse(WorstCode &worst, double lsb, int64_t code)
{
    // A negative code marks a record that holds nothing yet, so the first value is kept even when
    // it is 0. The comparison is strict: of two equal magnitudes the earlier code stays.
    if (worst.code < 0 || std::fabs(lsb) > std::fabs(worst.lsb))
        worst = {lsb, code};
}

// The least-squares line value = a + b * code through the readings.
void BestFitLine(const std::vector<CodeReading> &readings, double &a, double &b)
{
    // About the mean code, so that the sums keep their precision.
    double n = static_cast<double>(readings.size()), meanCode = 0, meanValue = 0;
    for (const CodeReading &r : readings) {
        meanCode += static_cast<double>(r.code) / n;
        meanValue += r.mean / n;
    }
    double sxy = 0, sxx = 0;
    for (const CodeReading &r : readings) {
        double dx = static_cast<double>(r.code) - meanCode;
        sxy += dx * (r.mean - meanValue);
        sxx += dx * dx;
    }
    // sxx is above zero because the caller has already refused fewer than two codes and codes that
    // do not rise.
    b = sxy / sxx;
    // The fitted line passes through the two means, so a is its value carried back to code 0,
    // which the sweep need not contain.
    a = meanValue - b * meanCode;
}

}  // namespace

CodeReading ReadingOf(int64_t code, const std::vector<double> &values)
{
    CodeReading r;
    r.code = code;
    r.count = static_cast<int64_t>(values.size());
    for (double v : values)
        r.mean += v / static_cast<double>(values.size());
    // With no values neither loop runs, and mean, rms and count all stay 0.
    double sum = 0;
    for (double v : values)
        sum += (v - r.mean) * (v - r.mean);
    // K - 1: the mean was taken from the same readings.
    r.rms = values.size() < 2 ? 0 : std::sqrt(sum / static_cast<double>(values.size() - 1));
    return r;
}

StaticFigures ComputeStaticFigures(const std::vector<CodeReading> &readings, const CodeRange &range)
{
    if (readings.size() < 2)
        throw std::invalid_argument("a sweep needs two codes at least");
    // Strictly rising codes keep the divisors below above zero: the code span, the fit's sum of
    // squares and each step's width of at least 1.
    for (size_t i = 1; i < readings.size(); ++i)
        if (readings[i].code <= readings[i - 1].code)
            throw std::invalid_argument("the sweep's codes must rise");

    StaticFigures f;
    const double span = range.high - range.low;
    f.idealLsb = span / static_cast<double>(range.steps);
    const CodeReading &first = readings.front(), &last = readings.back();
    const double codes = static_cast<double>(last.code - first.code);
    // The slope of the line through the two end readings. End-point INL and DNL are counted in
    // this LSB, but offset, gain and noise in the ideal one.
    const double actualLsb = (last.mean - first.mean) / codes;

    // The end-point line, at the code whose ideal value is the range's zero.
    double zeroCode = (range.zero - range.low) / f.idealLsb;
    f.offsetCode = zeroCode;
    // Read off the line rather than from a reading, since the zero's code may be unswept or fall
    // between two codes.
    double atZero = first.mean + (zeroCode - static_cast<double>(first.code)) * actualLsb;
    f.offsetLsb = (atZero - range.zero) / f.idealLsb;
    f.offsetPctFs = 100.0 * (atZero - range.zero) / span;

    double idealSpan = codes * f.idealLsb;
    double gain = ((last.mean - first.mean) - idealSpan) / idealSpan;
    f.gainErrorPctFs = 100.0 * gain;
    // The relative error times the codes spanned is the error built up at the last code: a span
    // 0.01% too long over 65535 codes is about 6.55 LSB.
    f.gainErrorLsb = gain * codes;

    double a = 0, b = 0;
    BestFitLine(readings, a, b);
    f.adjacent = true;
    double pooled = 0;
    int64_t count = 0;
    for (size_t i = 0; i < readings.size(); ++i) {
        const CodeReading &r = readings[i];
        double k = static_cast<double>(r.code);
        // Apart from rounding this is 0 at the first and last code, as the line is drawn through
        // both.
        double endPoint = (r.mean - (first.mean + (k - static_cast<double>(first.code)) * actualLsb)) / actualLsb;
        double bestFit = (r.mean - (a + b * k)) / b;
        f.codes.push_back(r.code);
        f.inlEndPointLsb.push_back(endPoint);
        f.inlBestFitLsb.push_back(bestFit);
        Worse(f.inlEndPoint, endPoint, r.code);
        Worse(f.inlBestFit, bestFit, r.code);
        if (r.count > 1) {
            // Multiplying by count - 1 turns the rms back into a sum of squares, so codes weigh by
            // their readings. Four readings of rms 2 and two of rms 1 give (3 * 4 + 1 * 1) / 4 =
            // 3.25, a pooled rms of about 1.80.
            pooled += static_cast<double>(r.count - 1) * r.rms * r.rms;
            count += r.count - 1;
        }
        if (i + 1 == readings.size())
            break;
        const CodeReading &next = readings[i + 1];
        int64_t width = next.code - r.code;
        // A step over 4 codes that rises by 4.5 actual LSB has a DNL of 0.5. The figure belongs to
        // the lower code of the pair, which is also the one listed as missing.
        double dnl = (next.mean - r.mean) / actualLsb - static_cast<double>(width);
        f.adjacent &= width == 1;
        f.dnlLsb.push_back(dnl);
        Worse(f.dnl, dnl, r.code);
        // Equal means still count as monotonic; one fall clears the flag for the rest of the
        // sweep.
        f.monotonic &= next.mean >= r.mean;
        // A step of no width: an output level that never appears (with a
        // margin for the rounding of the means).
        if (width == 1 && dnl <= -1.0 + 1e-6)
            f.missingCodes.push_back(r.code);
    }
    f.noiseKnown = count > 0;
    f.noiseLsb = f.noiseKnown ? std::sqrt(pooled / static_cast<double>(count)) / f.idealLsb : std::nan("");
    return f;
}
