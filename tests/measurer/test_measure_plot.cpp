// SPDX-License-Identifier: GPL-3.0-or-later
// tandrel-measure's picture against its data: in each pixel column of a
// panel, the trace reaches the least and the greatest value of the codes that
// fall in it, as a scan of the figures here finds them, and nothing of it
// lies outside the panel's frame; the PNG the program writes holds the same
// pixels, and its SVG is an SVG.
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <map>

#include "measure_plot.h"

namespace {

// A board with a bow of 1.5 LSB and one code 0.8 LSB wide, every code read once.
MeasureReport Report(int64_t codes)
{
    std::vector<CodeReading> readings;
    const double lsb = 20.0 / 65536;
    for (int64_t k = 0; k < 65536; k += 65536 / codes) {
        double x = k / 65535.0;
        double v = -10 + k * lsb + 1.5 * 4 * x * (1 - x) * lsb + (k > 20000 ? 0.8 * lsb : 0);
        readings.push_back({k, v, 0, 1});
    }
    if (readings.back().code != 65535)
        readings.push_back({65535, -10 + 65535 * lsb + 0.8 * lsb, 0, 1});
    MeasureReport r;
    r.device = "QAN000";
    r.rangeLabel = "-10 - +10V";
    r.low = -10;
    r.high = 10;
    r.statics = ComputeStaticFigures(readings, {-10, 10, 0, 65536});
    return r;
}

QImage Render(const MeasureReport &r, QSize size, std::vector<PlotPanel> &panels)
{
    panels = LayOutPlot(r, size);
    QImage image(size, QImage::Format_RGB32);
    QPainter painter(&image);
    DrawPlot(painter, panels, size, PlotCaption(r));
    painter.end();
    return image;
}

// The rows of the trace's colour in pixel column x, within the frame.
std::vector<int> TraceRows(const QImage &image, const QRect &frame, int x)
{
    std::vector<int> rows;
    for (int y = frame.top(); y <= frame.bottom(); ++y)
        if (image.pixelColor(x, y) == kPlotTrace)
            rows.push_back(y);
    return rows;
}

}  // namespace

class TestMeasurePlot : public QObject {
    Q_OBJECT
private slots:
    void eachColumnReachesItsCodesLeastAndGreatest_data()
    {
        QTest::addColumn<int>("codes");
        QTest::newRow("every code, many to a column") << 65536;
        QTest::newRow("1024 codes") << 1024;
        QTest::newRow("64 codes, columns apart") << 64;
    }
    void eachColumnReachesItsCodesLeastAndGreatest()
    {
        QFETCH(int, codes);
        MeasureReport r = Report(codes);
        std::vector<PlotPanel> panels;
        QImage image = Render(r, QSize(1000, 720), panels);
        QCOMPARE(panels.size(), size_t(2));
        const std::vector<double> *series[2] = {&r.statics->inlEndPointLsb, &r.statics->dnlLsb};
        for (size_t p = 0; p < 2; ++p) {
            const PlotPanel &panel = panels[p];
            // The reference: each column's least, greatest, first and last value.
            struct Column {
                double least, greatest, first, last;
            };
            std::map<int, Column> columns;
            for (size_t i = 0; i < series[p]->size(); ++i) {
                double code = static_cast<double>(r.statics->codes[i]);
                int x = static_cast<int>(std::lround(
                    panel.frame.left() + (code - panel.xMin) / (panel.xMax - panel.xMin) * (panel.frame.width() - 1)));
                double v = (*series[p])[i];
                auto [it, fresh] = columns.try_emplace(x, Column{v, v, v, v});
                it->second.least = std::min(it->second.least, v);
                it->second.greatest = std::max(it->second.greatest, v);
                it->second.last = v;
            }
            auto row = [&](double v) {
                return panel.frame.bottom() - (v - panel.yMin) / (panel.yMax - panel.yMin) * (panel.frame.height() - 1);
            };
            auto near = [](const std::vector<int> &rows, double y) {
                return std::any_of(rows.begin(), rows.end(), [y](int at) { return std::fabs(at - y) <= 1.0; });
            };
            for (auto it = columns.begin(); it != columns.end(); ++it) {
                const auto &[x, c] = *it;
                std::vector<int> rows = TraceRows(image, panel.frame, x);
                QString where = QStringLiteral("panel %1 column %2").arg(p).arg(x);
                // It reaches its least and greatest value...
                QVERIFY2(near(rows, row(c.least)) && near(rows, row(c.greatest)), qPrintable(where));
                // ...and goes no further than the joins to the columns beside it.
                double low = c.least, high = c.greatest;
                if (it != columns.begin()) {
                    low = std::min(low, std::prev(it)->second.last);
                    high = std::max(high, std::prev(it)->second.last);
                }
                if (std::next(it) != columns.end()) {
                    low = std::min(low, std::next(it)->second.first);
                    high = std::max(high, std::next(it)->second.first);
                }
                QVERIFY2(rows.front() >= row(high) - 1 && rows.back() <= row(low) + 1, qPrintable(where));
            }
            // The wide code stands out in the DNL: its column reaches 0.8 LSB.
            if (p == 1 && codes == 65536)
                QVERIFY(!TraceRows(image, panel.frame, static_cast<int>(std::lround(panel.PixelX(20000)))).empty() &&
                    TraceRows(image, panel.frame, static_cast<int>(std::lround(panel.PixelX(20000)))).front() <=
                        std::lround(row(0.79)));
        }
        // Nothing of the trace outside the frames.
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (image.pixelColor(x, y) == kPlotTrace)
                    QVERIFY2(panels[0].frame.contains(x, y) || panels[1].frame.contains(x, y),
                        qPrintable(QStringLiteral("%1,%2").arg(x).arg(y)));
    }

    void theFilesHoldThePicture()
    {
        QTemporaryDir dir;
        MeasureReport r = Report(1024);
        std::string error;
        QString png = dir.filePath("plot.png"), svg = dir.filePath("plot.svg");
        QVERIFY(WritePlot(png.toStdString(), r, error));
        QVERIFY(WritePlot(svg.toStdString(), r, error));
        QImage written(png);
        std::vector<PlotPanel> panels;
        QImage drawn = Render(r, written.size(), panels);
        QCOMPARE(written.convertToFormat(QImage::Format_RGB32), drawn);
        QFile file(svg);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QByteArray text = file.readAll();
        QVERIFY(text.contains("<svg") && text.contains("INL (end point), LSB"));
        QVERIFY(!WritePlot(dir.filePath("no/such/folder/plot.png").toStdString(), r, error));
    }
};

QTEST_MAIN(TestMeasurePlot)
#include "test_measure_plot.moc"
