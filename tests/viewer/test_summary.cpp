// SPDX-License-Identifier: GPL-3.0-or-later
// The min/max summary against a plain scan of the samples, on lengths about
// its bucket size and on random spans, with infinities and NaN among them.
#include <QRandomGenerator>
#include <QTest>
#include <cmath>
#include <vector>

#include "min_max_pyramid.h"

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
};

QTEST_MAIN(TestSummary)
#include "test_summary.moc"
