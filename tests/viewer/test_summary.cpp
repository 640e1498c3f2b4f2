// SPDX-License-Identifier: GPL-3.0-or-later
// The min/max summary against a plain scan of the samples, on lengths about
// its bucket size and on random spans, with infinities and NaN among them.
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <cmath>
#include <cstring>
#include <fstream>
#include <limits>
#include <vector>

#include "finite_extremes.h"
#include "min_max_pyramid.h"
#include "ordered_sum.h"
#include "ranges.h"
#include "waveform.h"
#include "waveform_reader.h"

namespace {

// The extremes of [begin, end) by looking at every sample; NaN takes no part.
Extremes Scan(const std::vector<float> &v, int64_t begin, int64_t end)
{
    Extremes e{INFINITY, -INFINITY};
    for (int64_t i = begin; i < end; ++i) {
        if (std::isnan(v[i]))
            continue;
        e.min = std::min(e.min, v[i]);
        e.max = std::max(e.max, v[i]);
    }
    return e;
}

bool Same(const Extremes &a, const Extremes &b)
{
    return a.min == b.min && a.max == b.max;
}

template <class T>
bool SameBits(const T &a, const T &b)
{
    // The bits are what is compared: -0 apart from +0, a NaN by its payload.
    // NOLINTNEXTLINE(bugprone-suspicious-memory-comparison)
    return std::memcmp(&a, &b, sizeof a) == 0;
}

}  // namespace

class TestSummary : public QObject {
    Q_OBJECT

private slots:
    void spansMatchAScan_data()
    {
        QTest::addColumn<int>("count");
        for (int n : {0, 1, 2, 63, 64, 65, 127, 128, 129, 64 * 3 + 1, 4096, 4097, 100003})
            QTest::newRow(qPrintable(QString::number(n))) << n;
    }

    void spansMatchAScan()
    {
        QFETCH(int, count);
        QRandomGenerator random(count);
        std::vector<float> v(count);
        for (float &x : v)
            x = float(random.bounded(2000.0) - 1000);
        if (count > 10) {
            v[count / 3] = INFINITY;
            v[count / 2] = NAN;
            v[count - 1] = -INFINITY;
        }
        MinMaxPyramid summary;
        QVERIFY(summary.Build(v.data(), count));

        QVERIFY(Same(summary.Span(0, count), Scan(v, 0, count)));
        for (int k = 0; k < 3000; ++k) {
            int64_t a = random.bounded(count + 1), b = random.bounded(count + 1);
            if (a > b)
                std::swap(a, b);
            QVERIFY2(Same(summary.Span(a, b), Scan(v, a, b)), qPrintable(QString("[%1, %2)").arg(a).arg(b)));
        }
        // Every span that starts or ends at a bucket's edge or next to one.
        for (int64_t a = 0; a <= count; a += std::max<int64_t>(1, count / 50))
            for (int64_t b : {a, a + 1, a + 63, a + 64, a + 65, int64_t(count)})
                if (b <= count)
                    QVERIFY(Same(summary.Span(a, b), Scan(v, a, b)));

        std::vector<Extremes> columns;
        for (int width : {1, 7, 1000}) {
            int64_t a = count / 5, b = count - count / 7;
            summary.Columns(a, b, width, columns);
            QCOMPARE(int(columns.size()), width);
            double step = double(b - a) / width;
            for (int c = 0; c < width; ++c) {
                int64_t from = a + int64_t(c * step), to = c + 1 == width ? b : a + int64_t((c + 1) * step);
                QVERIFY(Same(columns[c], Scan(v, from, to)));
            }
        }
    }

    // Each bucket's extremes bit for bit as a pass in order finds them, the
    // sign of a zero too, however the bucket is taken apart to be summed up:
    // zeros of both signs in either order, among NaN and on their own.
    void bucketsKeepTheZeroOfAPassInOrder_data()
    {
        QTest::addColumn<QVector<float>>("pattern");  // repeated over three buckets and a part
        QTest::newRow("+0 first") << QVector<float>{0.0f, -0.0f};
        QTest::newRow("-0 first") << QVector<float>{-0.0f, 0.0f};
        QTest::newRow("-0 after positives") << QVector<float>{3, 2, 1, 5, 7, 1, 1, 1, -0.0f, 0.0f, 4};
        QTest::newRow("+0 after negatives") << QVector<float>{-3, -2, -1, -5, -7, -1, -1, -1, 0.0f, -0.0f};
        QTest::newRow("zeros among NaN") << QVector<float>{NAN, NAN, NAN, -0.0f, NAN, 0.0f, NAN};
        QTest::newRow("NaN alone but once") << QVector<float>{NAN, NAN, NAN, NAN, NAN, NAN, NAN, 0.0f};
        QTest::newRow("infinities and zeros") << QVector<float>{INFINITY, -0.0f, -INFINITY, 0.0f, 1, -1};
    }

    void bucketsKeepTheZeroOfAPassInOrder()
    {
        QFETCH(QVector<float>, pattern);
        for (int shift = 0; shift < pattern.size(); ++shift) {
            std::vector<float> v(MinMaxPyramid::kBucket * 3 + 5);
            for (size_t i = 0; i < v.size(); ++i)
                v[i] = pattern[int((i + shift) % pattern.size())];
            MinMaxPyramid summary;
            QVERIFY(summary.Build(v.data(), int64_t(v.size())));
            for (int64_t b = 0; b < summary.BucketCount(); ++b) {
                int64_t end = std::min<int64_t>(int64_t(v.size()), (b + 1) * MinMaxPyramid::kBucket);
                QVERIFY2(SameBits(summary.Bucket(b), Scan(v, b * MinMaxPyramid::kBucket, end)),
                    qPrintable(QString("bucket %1, shift %2").arg(b).arg(shift)));
            }
        }
    }

    // The extremes of the finite samples of a stretch and its infinities, as
    // a plain scan finds them: stretches with and without infinities, of
    // positive and negative samples alone, whose extreme is then often a zero
    // (of either sign: the plot's scale is the same for both).
    void finiteExtremesMatchAScan_data()
    {
        QTest::addColumn<float>("offset");  // added to every sample, so that zeros are extremes or not
        QTest::addColumn<bool>("infinities");
        for (float offset : {0.0f, 1000.0f, -1000.0f})
            for (bool infinities : {false, true})
                QTest::newRow(qPrintable(QString("offset %1%2").arg(offset).arg(infinities ? ", infinities" : "")))
                    << offset << infinities;
    }

    void finiteExtremesMatchAScan()
    {
        QFETCH(float, offset);
        QFETCH(bool, infinities);
        const int count = 20000;
        Waveform w;
        w.samples = std::make_unique<float[]>(count);
        w.count = count;
        QRandomGenerator random(count + int(offset));
        for (int i = 0; i < count; ++i) {
            // Zeros of both signs at the ends of the positive and the negative stretches alike.
            float v = random.bounded(10) == 0 ? (random.bounded(2) ? 0.0f : -0.0f)
                                              : float(random.bounded(999.0)) * (offset < 0 ? -1.0f : 1.0f);
            w.samples[i] = offset == 0 ? float(random.bounded(2000.0) - 1000) : v;
        }
        if (infinities)
            for (int i = 3000; i < count; i += 4999)
                w.samples[i] = i % 2 ? INFINITY : -INFINITY;
        QVERIFY(w.summary.Build(w.samples.get(), count));
        for (int k = 0; k < 2000; ++k) {
            int64_t a = random.bounded(count + 1), b = random.bounded(count + 1);
            if (a > b)
                std::swap(a, b);
            FiniteExtremes plain;
            plain.extremes = {INFINITY, -INFINITY};
            for (int64_t i = a; i < b; ++i) {
                float v = w.samples[i];
                if (std::isinf(v))
                    ++(v < 0 ? plain.below : plain.above);
                else
                    plain.extremes = {std::min(plain.extremes.min, v), std::max(plain.extremes.max, v)};
            }
            FiniteExtremes f = FiniteExtremesOf(w, a, b);
            QVERIFY2(Same(f.extremes, plain.extremes) && f.below == plain.below && f.above == plain.above,
                qPrintable(QString("[%1, %2)").arg(a).arg(b)));
        }
    }

    // The sum of samples in their order, taken a block at a time where no
    // addition would round, against the plain loop, bit for bit: samples as
    // files hold them, magnitudes far apart, zeros of both signs, sums that
    // cancel and that cross a power of two, subnormals, infinities and NaN,
    // from sums of every kind so far, on random stretches. A NaN is any NaN.
    void sumsInOrderMatchThePlainLoop_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<double>("start");
        const char *kinds[] = {"six decimals", "magnitudes far apart", "zeros of both signs", "cancelling",
            "across powers of two", "subnormals", "infinities and NaN", "whole numbers", "-0 but for a few +0"};
        for (int kind = 0; kind < int(std::size(kinds)); ++kind)
            for (double start : {0.0, -0.0, 4095.99, 1e16, -3.0e-300, 1.0 / 3})
                QTest::newRow(qPrintable(QString("%1, from %2").arg(kinds[kind]).arg(start))) << kind << start;
    }

    void sumsInOrderMatchThePlainLoop()
    {
        QFETCH(int, kind);
        QFETCH(double, start);
        QRandomGenerator random(uint32_t(kind * 7919) + uint32_t(std::fabs(start)));
        std::vector<float> v(5000);
        for (size_t i = 0; i < v.size(); ++i) {
            double r = random.generateDouble();
            switch (kind) {
            case 0: v[i] = float(std::round((r * 10 - 5) * 1e6) / 1e6); break;
            case 1: v[i] = float((r < 0.5 ? -1 : 1) * std::pow(10.0, random.bounded(60.0) - 30)); break;
            case 2: v[i] = r < 0.45 ? -0.0f : r < 0.9 ? 0.0f : float(r - 0.95); break;
            case 3: v[i] = i % 2 ? -v[i - 1] : float(r * 1000); break;
            case 4: v[i] = float(r < 0.02 ? 2048 * (r < 0.01 ? -1 : 1) : 0.01 + r * 0.001); break;
            case 5:
                v[i] = r < 0.1 ? std::numeric_limits<float>::denorm_min() * float(random.bounded(1, 1000)) : float(r);
                break;
            case 6: v[i] = r < 0.002 ? INFINITY : r < 0.004 ? -INFINITY : r < 0.006 ? NAN : float(r * 8 - 4); break;
            case 7: v[i] = float(random.bounded(-100000, 100000)); break;
            default: v[i] = r < 0.002 ? 0.0f : -0.0f; break;
            }
        }
        std::vector<SampleBlock> blocks;
        for (int k = 0; k < 300; ++k) {
            int64_t from = random.bounded(int(v.size())), count = random.bounded(int(v.size() - from) + 1);
            if (k == 0)
                from = 0, count = int64_t(v.size());
            double plain = start;
            for (int64_t i = from; i < from + count; ++i)
                plain += v[i];
            SumBlocks(v.data() + from, count, blocks);
            double sum = AddInOrder(start, v.data() + from, count, blocks);
            // A NaN's payload is whichever operand's the processor keeps, which the compiler may
            // swap; any NaN shows as none.
            QVERIFY2(SameBits(sum, plain) || (std::isnan(sum) && std::isnan(plain)),
                qPrintable(QString("[%1, %2): %3, one by one %4")
                               .arg(from)
                               .arg(from + count)
                               .arg(sum, 0, 'g', 17)
                               .arg(plain, 0, 'g', 17)));
        }
    }

    // A file opened in many pieces on several threads, its summary and mean
    // built as the pieces load, has the figures of one pass over the
    // samples after the load, bit for bit: zeros of both signs, which a
    // minimum in another order could swap, infinities, and a sum whose
    // rounding would show another order.
    void buildsAsItLoadsWhatOnePassBuilds_data()
    {
        QTest::addColumn<int>("lines");
        QTest::addColumn<int>("pieceBytes");
        QTest::addColumn<bool>("infinities");  // which make the mean no number
        for (int lines : {0, 1, 64, 65, 5000, 100003})
            for (int piece : {0, 97, 4000})
                for (bool infinities : {false, true})
                    QTest::newRow(qPrintable(QString("%1 lines, pieces of %2%3")
                                                 .arg(lines)
                                                 .arg(piece)
                                                 .arg(infinities ? ", infinities" : "")))
                        << lines << piece << infinities;
    }

    void buildsAsItLoadsWhatOnePassBuilds()
    {
        QFETCH(int, lines);
        QFETCH(int, pieceBytes);
        QFETCH(bool, infinities);
        QTemporaryDir dir;
        QString path = dir.filePath("w.csv");
        {
            QRandomGenerator random(lines);
            std::ofstream out(path.toStdString(), std::ios::binary);
            out.precision(17);
            const char *special[] = {"0", "-0", "x", "1e-30", "12345678.9", "1e999", "-1e999"};
            for (int i = 0; i < lines; ++i) {
                if (random.bounded(10) == 0)
                    out << special[random.bounded(infinities ? 7 : 5)] << "\n";
                else
                    out << random.bounded(2000.0) - 1000 << "\n";
            }
        }
        WaveformReader::SetParallelism(pieceBytes ? 3 : 0, pieceBytes);
        Outcome error;
        std::unique_ptr<Waveform> w = OpenWaveform(path, error);
        WaveformReader::SetParallelism(0, 0);
        QVERIFY2(w, ReasonCode(error.reason));
        QCOMPARE(w->count, lines);

        MinMaxPyramid plain;
        QVERIFY(plain.Build(w->samples.get(), w->count));
        QCOMPARE(w->summary.BucketCount(), plain.BucketCount());
        for (int64_t b = 0; b < plain.BucketCount(); ++b)
            QVERIFY2(SameBits(w->summary.Bucket(b), plain.Bucket(b)), qPrintable(QString("bucket %1").arg(b)));
        for (int64_t a : {int64_t(0), int64_t(lines / 3)})
            QVERIFY(SameBits(w->summary.Span(a, lines), plain.Span(a, lines)));
        double sum = 0;
        for (int32_t i = 0; i < w->count; ++i)
            sum += w->samples[i];
        double mean = lines ? sum / lines : std::nan("");
        QVERIFY2(SameBits(w->mean, mean) || (std::isnan(w->mean) && std::isnan(mean)),
            qPrintable(QString("mean %1, one pass %2").arg(w->mean, 0, 'g', 17).arg(mean, 0, 'g', 17)));
    }

    // The samples outside a range counted as the file loads are those that a
    // plain count finds, as doubles against the range's limits: samples just
    // inside and just outside every range's two limits, whose float is not
    // the limit itself, on several threads in small pieces.
    void countsOutsideAsItLoads_data()
    {
        QTest::addColumn<int>("rangeIndex");
        for (int i = 0; i < kOutputRangeCount; ++i)
            QTest::newRow(kOutputRanges[i].label) << i;
    }

    void countsOutsideAsItLoads()
    {
        QFETCH(int, rangeIndex);
        const Range &range = RangeAt(rangeIndex);
        QTemporaryDir dir;
        QString path = dir.filePath("w.csv");
        {
            std::ofstream out(path.toStdString(), std::ios::binary);
            out.precision(9);
            QRandomGenerator random(rangeIndex);
            for (int k = 0; k < kOutputRangeCount; ++k)
                for (double limit : {RangeAt(k).low, RangeAt(k).high}) {
                    float near = float(limit);
                    for (float v : {std::nextafter(near, -INFINITY), near, std::nextafter(near, INFINITY)})
                        for (int copies = 0; copies < 5; ++copies)
                            out << v << "\n" << random.bounded(50.0) - 25 << "\n";
                }
        }
        WaveformReader::SetParallelism(3, 97);
        Outcome error;
        std::unique_ptr<Waveform> w = OpenWaveform(path, error, WaveFormat::Auto, &range);
        std::unique_ptr<Waveform> plain = OpenWaveform(path, error);
        WaveformReader::SetParallelism(0, 0);
        QVERIFY2(w && plain, ReasonCode(error.reason));
        int64_t outside = 0;
        for (int32_t i = 0; i < w->count; ++i)
            outside += double(w->samples[i]) < range.low || double(w->samples[i]) > range.high;
        QVERIFY(outside > 0);
        QCOMPARE(w->outsideCount, outside);
        QCOMPARE(StatsOf(*w, 1000, range).outside, outside);
        QCOMPARE(StatsOf(*plain, 1000, range).outside, outside);
        // Another range than the one counted for is counted anew.
        const Range &other = RangeAt((rangeIndex + 1) % kOutputRangeCount);
        QCOMPARE(StatsOf(*w, 1000, other).outside, StatsOf(*plain, 1000, other).outside);
    }
};

QTEST_MAIN(TestSummary)
#include "test_summary.moc"
