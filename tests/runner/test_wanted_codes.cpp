// SPDX-License-Identifier: GPL-3.0-or-later
// The codes --verify expects, worked out by the runner on its own, against
// the codes the library's converter takes, for every range: random samples
// across the range and beyond it, samples at halfway between two codes
// (where either neighbour may be right), the ends, infinities and NaN.
#include <QtTest>

#include <cmath>
#include <limits>
#include <random>

#include "converter.h"
#include "output_ranges.h"
#include "wanted_codes.h"

class TestWantedCodes : public QObject {
    Q_OBJECT

private slots:
    void agreesWithTheConverter_data()
    {
        QTest::addColumn<int>("code");
        for (const OutputRange &range : kOutputRanges)
            QTest::newRow(range.label) << range.code;
    }
    void agreesWithTheConverter()
    {
        QFETCH(int, code);
        const Range &range = *FindRange(code);
        const double step = (range.high - range.low) / 65536.0;
        std::mt19937_64 random(static_cast<uint64_t>(code) + 1);
        std::uniform_real_distribution<double> across(range.low - 10 * step, range.high + 10 * step);
        std::uniform_int_distribution<int> anyCode(0, 65535);
        std::vector<float> samples = {float(range.low), float(range.high), float(range.zero),
            std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
            std::numeric_limits<float>::quiet_NaN()};
        for (int i = 0; i < 20000; ++i) {
            samples.push_back(static_cast<float>(across(random)));
            samples.push_back(static_cast<float>(range.low + (anyCode(random) + 0.5) * step));
        }
        int ambiguous = 0;
        for (size_t i = 0; i < samples.size(); ++i) {
            float sample = samples[i];
            WantedCode wanted = WantedCodeOf(range.low, range.high, 65536, range.zero, sample);
            uint16_t taken = Quantise(range, sample);
            if (wanted.ErrorOf(taken) != 0)
                QFAIL(qPrintable(QString("sample %1: the converter takes %2, the runner wants %3")
                                     .arg(double(sample), 0, 'g', 9)
                                     .arg(taken)
                                     .arg(wanted.code)));
            // Random samples (the even places from 6 on) are seldom in doubt: exact ties, where a float falls on one.
            if (i >= 6 && i % 2 == 0)
                ambiguous += wanted.code != wanted.other;
            QVERIFY(std::llabs(wanted.code - wanted.other) <= 1);
        }
        QVERIFY2(ambiguous < 200, qPrintable(QString::number(ambiguous)));
    }

    void endsAndFaults()
    {
        const Range &range = *FindRange(1);  // -5 to +5 V
        QCOMPARE(WantedCodeOf(range.low, range.high, 65536, range.zero, -7.0f).code, 0);
        QCOMPARE(WantedCodeOf(range.low, range.high, 65536, range.zero, 5.0f).code, 65535);
        QCOMPARE(WantedCodeOf(range.low, range.high, 65536, range.zero, std::nanf("")).code, 32768);
        // A 12-bit board of the same range: 4096 codes.
        QCOMPARE(WantedCodeOf(range.low, range.high, 4096, range.zero, 0.0f).code, 2048);
    }
};

QTEST_GUILESS_MAIN(TestWantedCodes)
#include "test_wanted_codes.moc"
