// SPDX-License-Identifier: GPL-3.0-or-later
// Renders the viewer headless into the folder given first, with the
// waveform examples from the folder given second: the file view, its
// cursors and measurements, and the
// live view beside the operator console while it outputs with the capture
// on (QANDEX_CAPTURE, set here to the file given third, else a temporary one).
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <cmath>
#include <cstdio>

#include "follow_window.h"
#include "plot_view.h"
#include "qandex_sim.h"
#include "tandrel_dlg.h"
#include "viewer_window.h"

namespace {

class Console : public CTandrelDlg {
public:
    using CTandrelDlg::LoadWaveformFile;
};

QDir out;
bool allSaved = true;

void Save(const QImage &image, const char *name)
{
    bool saved = image.save(out.filePath(name));
    std::printf("%s %s\n", saved ? "wrote" : "could not write", qPrintable(out.filePath(name)));
    allSaved &= saved;
}

// The sine and the ramp, the sine current, in the ±2.5 V range: both clip.
void FileView(const QString &examples)
{
    ViewerWindow window;
    window.resize(1200, 650);
    window.show();
    window.SetTimeAxis(true);
    window.SetRangeIndex(2);
    window.OpenFiles({QDir(examples).filePath("ramp.csv"), QDir(examples).filePath("sine.csv")});
    QTest::qWait(200);
    Save(window.grab().toImage(), "viewer-file.png");
}

// Cursors A and B a period apart on the sine, the crosshair on the ramp,
// and the measurements beside the plot.
void MeasureView(const QString &examples)
{
    // Four periods of a sine of 100 samples, beside the example ramp.
    QTemporaryDir dir;
    QString sine = dir.filePath("sine-4.csv");
    QFile file(sine);
    file.open(QIODevice::WriteOnly);
    for (int i = 0; i < 400; ++i)
        file.write(QByteArray::number(4 * std::sin(2 * M_PI * i / 100), 'f', 6) + '\n');
    file.close();
    ViewerWindow window;
    window.resize(1300, 720);
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        allSaved = false;
    window.SetTimeAxis(true);
    window.SetClockUs(100);
    window.OpenFiles({QDir(examples).filePath("ramp.csv"), sine});
    PlotView *plot = window.Plot();
    plot->SetCursor(0, 125);
    plot->SetCursor(1, 225);
    QTest::qWait(100);
    QPoint at(int(plot->xAxis->coordToPixel(plot->XOfIndex(60.5))), int(plot->yAxis->coordToPixel(0.3)));
    QTest::mouseMove(plot, at);
    QTest::qWait(200);
    Save(window.grab().toImage(), "viewer-measure.png");
}

// The console outputs the sine repeatedly at 100 µs a sample, 5.44 s of it
// on the hand-driven clock, so that each run shows the same; the live view
// follows its capture. The two side by side.
void LiveView(Console &console, const QString &examples, const QString &capture)
{
    auto click = [&](int id) { QTest::mouseClick(console.GetDlgItemWidget(id), Qt::LeftButton); };
    click(IDC_INITIALIZE);
    console.LoadWaveformFile(QDir(examples).filePath("sine.csv").toLocal8Bit().constData());
    static_cast<QLineEdit *>(console.GetDlgItemWidget(IDC_CLOCK_PERIOD))->setText("100");
    QTest::mouseClick(console.GetDlgItemWidget(IDC_REPEAT_OUTPUT), Qt::LeftButton, {}, QPoint(8, 8));
    QanSimUseManualClock(1);
    click(IDC_START_OUTPUT);
    QanSimAdvanceClock(5440000);
    QanSimWaitForCaptures(30000);

    FollowWindow follow(capture);
    follow.SetPassLength(100);
    follow.resize(900, 480);
    follow.show();
    // The board writes its capture out a buffer at a time.
    for (int i = 0; i < 300 && follow.RunSamples() < 54400; ++i)
        QTest::qWait(100);
    QTest::qWait(300);
    follow.Tick();

    QImage left = console.Widget()->grab().toImage(), right = follow.grab().toImage();
    QImage both(left.width() + right.width() + 16, std::max(left.height(), right.height()), QImage::Format_RGB32);
    both.fill(QColor(90, 90, 90));
    QPainter painter(&both);
    painter.drawImage(0, 0, left);
    painter.drawImage(left.width() + 16, 0, right);
    painter.end();
    Save(both, "viewer-live.png");
    click(IDC_STOP_OUTPUT);
    click(IDC_EXIT);
}

}  // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // The capture's path shows in the picture: the caller names a lasting one.
    QTemporaryDir temporary;
    QString capture = argc > 3 ? QString::fromLocal8Bit(argv[3]) : temporary.filePath("capture.csv");
    qputenv("QANDEX_CAPTURE", capture.toLocal8Bit());
    QApplication app(argc, argv);
    AfxInitPlatform();
    out.setPath(argc > 1 ? argv[1] : "docs");
    out.mkpath(".");
    QString examples = argc > 2 ? argv[2] : "examples";

    FileView(examples);
    MeasureView(examples);
    Console console;
    QTimer::singleShot(200, [&] { LiveView(console, examples, capture); });
    console.DoModal();
    delete[] console.m_pSamples;
    return allSaved ? 0 : 1;
}
