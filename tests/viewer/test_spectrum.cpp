// SPDX-License-Identifier: GPL-3.0-or-later
// The viewer's spectrum: of a capture of tandrel-measure's own sine, the
// measure panel gives the program's SNR, SINAD, THD, SFDR and ENOB for the
// same samples; a window tames a sine that is not sampled coherently as
// theory says; and the spectrum view below the plot shows the tone where it
// lies, in dBFS against the range's full scale.
#include <QApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <cmath>
#include <cstdio>
#include <vector>

#include "files.h"
#include "label_text.h"
#include "measure_panel.h"
#include "plot_view.h"
#include "spectrum_view.h"
#include "viewer_window.h"

class TestSpectrum : public QObject {
    Q_OBJECT

private slots:
    void theSameNumbersAsTandrelMeasure_data()
    {
        QTest::addColumn<QString>("model");
        QTest::newRow("ideal") << "";
        QTest::newRow("noise and a bow") << "QAN000:noise=0.7:inl=6:seed=11";
    }
    void theSameNumbersAsTandrelMeasure()
    {
        QFETCH(QString, model);
        QTemporaryDir dir;
        QString capture = dir.filePath(QStringLiteral("capture.csv"));
        QProcess measure;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QANDEX_BOARDS"), QStringLiteral("QAN000"));
        env.insert(QStringLiteral("QANDEX_CAPTURE"), capture);
        env.insert(QStringLiteral("QANDEX_ANALOG"), model);
        env.insert(QStringLiteral("TMPDIR"), dir.path());
        measure.setProcessEnvironment(env);
        measure.start(QStringLiteral(TANDREL_MEASURE),
            {"--device", "QAN000", "--range", "0", "--dynamic", "--samples", "4096", "--json"});
        QVERIFY(measure.waitForFinished(60000));
        QCOMPARE(measure.exitCode(), 0);
        QJsonObject figures = QJsonDocument::fromJson(measure.readAllStandardOutput()).object()["figures"].toObject();

        ViewerWindow window;
        window.resize(1200, 800);
        window.show();
        QVERIFY(window.OpenFiles({capture}));
        int64_t begin = 0, end = 0;
        window.Plot()->VisibleSamples(begin, end);
        QCOMPARE(end - begin, int64_t(4096));
        const std::pair<const char *, const char *> pairs[] = {
            {"snr", "snr_db"}, {"sinad", "sinad_db"}, {"thd", "thd_db"}, {"sfdr", "sfdr_db"}, {"enob", "enob"}};
        for (const auto &[panel, key] : pairs) {
            double program = figures[QLatin1String(key)].toObject()["value"].toDouble();
            // The capture's values as the viewer holds them, as floats: within their rounding.
            QVERIFY2(std::fabs(LabelValue(window, panel) - program) < (QLatin1String(key) == "enob" ? 0.002 : 0.01),
                qPrintable(QStringLiteral("%1: %2 against %3").arg(key).arg(LabelText(window, panel)).arg(program)));
        }
    }

    // A sine of 100.37 cycles in 4096 samples leaks over the whole spectrum
    // with no window; Hann keeps its far leakage down, and Blackman-Harris,
    // whose sidelobes lie 92 dB down, to about 90 dB.
    void windowsTameLeakage()
    {
        std::vector<float> v(4096);
        for (size_t i = 0; i < v.size(); ++i)
            v[i] = float(9 * std::sin(2 * M_PI * 100.37 * double(i) / 4096.0));
        QTemporaryDir dir;
        ViewerWindow window;
        window.resize(1200, 800);
        window.show();
        QVERIFY(window.OpenFiles({WriteSamples(dir, "wave.csv", v)}));
        double sinad[3];
        const SpectrumWindow windows[] = {SpectrumWindow::None, SpectrumWindow::Hann, SpectrumWindow::BlackmanHarris};
        for (int i = 0; i < 3; ++i) {
            window.Measures()->SetWindow(windows[i]);
            sinad[i] = LabelValue(window, "sinad");
        }
        QVERIFY2(sinad[0] < 20 && sinad[1] > sinad[0] + 30 && sinad[2] > 85,
            qPrintable(QStringLiteral("%1 %2 %3").arg(sinad[0]).arg(sinad[1]).arg(sinad[2])));
        // 9 V of the +-10 V range's 10: 0.92 dB below full scale, which ENOB adds.
        double enob = LabelValue(window, "enob");
        QVERIFY2(std::fabs(enob - (sinad[2] - 1.76 + 20 * std::log10(10.0 / 9)) / 6.02) < 0.01,
            qPrintable(LabelText(window, "enob")));
    }

    void theViewShowsTheToneWhereItLies()
    {
        std::vector<float> v(2048);
        for (size_t i = 0; i < v.size(); ++i)
            v[i] = float(5 * std::sin(2 * M_PI * 97 * double(i) / 2048.0));
        QTemporaryDir dir;
        ViewerWindow window;
        window.resize(1200, 800);
        window.show();
        QVERIFY(window.OpenFiles({WriteSamples(dir, "wave.csv", v)}));
        window.SetClockUs(100);
        QVERIFY(!window.Spectrum()->isVisible());
        QAction *toggle = nullptr;
        for (QAction *a : window.findChildren<QAction *>())
            if (a->text() == QStringLiteral("&Spectrum"))
                toggle = a;
        QVERIFY(toggle);
        toggle->trigger();
        QVERIFY(window.Spectrum()->isVisible());
        QCPGraph *trace = window.Spectrum()->Trace();
        QCOMPARE(trace->dataCount(), 1024);
        double peakHz = 0, peak = -1e9;
        for (auto it = trace->data()->constBegin(); it != trace->data()->constEnd(); ++it)
            if (it->value > peak) {
                peak = it->value;
                peakHz = it->key;
            }
        // Bin 97 at 10 kS/s: 97 / 2048 of it; 5 V of the range's 10 V is -6.02 dBFS.
        QVERIFY2(std::fabs(peakHz - 97 * 1e4 / 2048) < 1e-6, qPrintable(QString::number(peakHz)));
        QVERIFY2(std::fabs(peak - 20 * std::log10(0.5)) < 0.01, qPrintable(QString::number(peak)));
    }
};

QTEST_MAIN(TestSpectrum)
#include "test_spectrum.moc"
