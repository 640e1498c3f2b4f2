// SPDX-License-Identifier: GPL-3.0-or-later
// The viewer opens the other formats as it opens the console's text: its
// real window on the offscreen platform and the program itself, on files
// that numpy and Python's wave and csv modules wrote. It shows a file's first
// channel, value for value as the tool wrote it.
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>
#include <cstring>

#include "format_files.h"
#include "label_text.h"
#include "plot_view.h"
#include "viewer_window.h"
#include "waveform.h"
#include "waveform_formats.h"

Q_DECLARE_METATYPE(WaveFormat)

class TestViewerFormats : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;

    // A channel of the tool's values for a file, as read with gain 1.
    std::vector<uint32_t> Expected(const QString &name, int channel = 0) const
    {
        QFile file(m_dir.filePath(name + ".1.0.expected"));
        if (!file.open(QIODevice::ReadOnly))
            qFatal("no values for %s", qPrintable(name));
        QList<QByteArray> lines = file.readAll().split('\n');
        int count = lines.takeFirst().split(' ')[1].toInt();
        std::vector<uint32_t> bits;
        bits.reserve(size_t(count));
        for (int i = 0; i < count; ++i)
            bits.push_back(qFromLittleEndian<uint32_t>(QByteArray::fromHex(lines[i].split(' ')[channel]).constData()));
        return bits;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        QCOMPARE(WriteFormatFiles(m_dir.path()), 0);
    }

    void opensTheFormats_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<WaveFormat>("format");   // as --format asks for it
        QTest::addColumn<QStringList>("header");  // the names of the columns, where they have them
        for (const char *name :
            {"one_f8.npy", "two_i2.npy", "pcm24_2ch.wav", "float64.wav", "raw.f32", "raw.i16", "one_column.csv"})
            QTest::newRow(name) << name << WaveFormat::Auto << QStringList();
        for (const char *name : {"comma.csv", "semicolon.csv", "tab.txt"})
            QTest::newRow(name) << name << WaveFormat::Csv << QStringList{"time, s", "out \"A\"", "out B"};
        QTest::newRow("no_header.csv") << "no_header.csv" << WaveFormat::Csv << QStringList();
    }

    // Every channel a trace of its own, named in the legend, each value as
    // the tool wrote it.
    void opensTheFormats()
    {
        QFETCH(QString, name);
        QFETCH(WaveFormat, format);
        QFETCH(QStringList, header);
        ViewerWindow window;
        window.show();
        window.SetFormat(format);
        QVERIFY2(window.OpenFiles({m_dir.filePath(name)}), qPrintable(window.Message()));
        QFile expectedFile(m_dir.filePath(name + ".1.0.expected"));
        QVERIFY(expectedFile.open(QIODevice::ReadOnly));
        int channels = expectedFile.readLine().split(' ')[0].toInt();
        QCOMPARE(window.FileCount(), channels);
        QStringList legend;
        for (int i = 0; i < window.Plot()->legend->itemCount(); ++i)
            if (auto *item = qobject_cast<QCPPlottableLegendItem *>(window.Plot()->legend->item(i)))
                legend << item->plottable()->name();
        for (int c = 0; c < channels; ++c) {
            const Waveform *w = window.WaveformAt(c);
            std::vector<uint32_t> expected = Expected(name, c);
            QCOMPARE(w->count, int32_t(expected.size()));
            QCOMPARE(std::memcmp(w->samples.get(), expected.data(), expected.size() * sizeof(float)), 0);
            QString trace = channels == 1 ? name
                : header.isEmpty()        ? QStringLiteral("%1: column %2").arg(name).arg(c + 1)
                                          : name + QStringLiteral(": ") + header[c];
            QCOMPARE(w->name, trace);
            QVERIFY2(legend.contains(trace), qPrintable(legend.join(", ")));
        }
        QCOMPARE(window.Current(), window.WaveformAt(0));
        QCOMPARE(LabelText(window, "name"), window.WaveformAt(0)->name);
        QCOMPARE(LabelText(window, "samples").toInt(), window.Current()->count);
    }

    // A file that holds no waveform of its format is named with the reason,
    // in the window and for a script, and what was shown stays.
    void namesWhatItCannotLoad_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("format");   // as --format asks for it, or empty
        QTest::addColumn<QString>("message");  // in the window
        QTest::addColumn<int>("status");       // the script's
        QTest::newRow("a truncated .npy") << "truncated.npy"
                                          << ""
                                          << "Cannot load truncated.npy: a truncated .npy file: its header gives "
                                             "4000 bytes of data, it holds 3997."
                                          << 65;
        QTest::newRow("a decimal comma") << "decimal_comma.csv"
                                         << "csv"
                                         << "Cannot load decimal_comma.csv: line 1 column 1 reads \"1,5\": a "
                                            "decimal comma is not read, write a full stop."
                                         << 65;
        QTest::newRow("8-bit PCM") << "pcm8.wav"
                                   << ""
                                   << "Cannot load pcm8.wav: a WAV file of 8-bit PCM, which is not read: integer "
                                      "PCM of 16, 24 or 32 bits or float of 32 or 64 bits are."
                                   << 65;
        QTest::newRow("a WAV read as CSV") << "pcm16_2ch.wav"
                                           << "csv"
                                           << "Cannot load pcm16_2ch.wav: is not text (it holds NUL or control "
                                              "bytes): give its format."
                                           << 65;
        QTest::newRow("a missing .wav") << "missing.wav"
                                        << ""
                                        << "Cannot open missing.wav: no such file." << 66;
    }

    void namesWhatItCannotLoad()
    {
        QFETCH(QString, name);
        QFETCH(QString, format);
        QFETCH(QString, message);
        QFETCH(int, status);
        ViewerWindow window;
        window.show();
        QVERIFY(window.OpenFiles({m_dir.filePath("raw.f32")}));
        WaveFormat asked = WaveFormat::Auto;
        QVERIFY(format.isEmpty() || ParseFormatName(format.toStdString(), asked));
        window.SetFormat(asked);
        QVERIFY(!window.OpenFiles({m_dir.filePath(name)}));
        QCOMPARE(window.Message(), message);
        QCOMPARE(window.FileCount(), 1);
        QCOMPARE(LabelText(window, "name"), QStringLiteral("raw.f32"));

        QProcess viewer;
        QStringList arguments{QStringLiteral("--stats"), m_dir.filePath(name)};
        if (!format.isEmpty())
            arguments << "--format" << format;
        viewer.start(TANDREL_VIEW, arguments);
        QVERIFY(viewer.waitForFinished(60000));
        QCOMPARE(viewer.exitCode(), status);
        // The script's message names the path as given, then the reason.
        QString reason = message.section(name + ": ", 1).chopped(1);
        QCOMPARE(QString::fromUtf8(viewer.readAllStandardError()).trimmed(),
            "tandrel-view: " + m_dir.filePath(name) + ": " + reason);
        QCOMPARE(viewer.readAllStandardOutput(), QByteArray());
    }

    // By default a .csv of columns reads as the console reads it: the header
    // as 0, each line's first number; its columns when CSV is asked for.
    void readsACsvAsTheConsoleUnlessAsked()
    {
        ViewerWindow window;
        window.show();
        QVERIFY(window.OpenFiles({m_dir.filePath("comma.csv")}));
        QCOMPARE(window.Current()->count, int32_t(Expected("comma.csv").size()) + 1);
        QCOMPARE(window.Current()->samples[0], 0.0f);
        QCOMPARE(window.Current()->census.notNumbers, 1);
    }

    void statsOfAWavFile()
    {
        QProcess viewer;
        viewer.start(TANDREL_VIEW, {QStringLiteral("--stats"), m_dir.filePath("pcm16_1ch.wav")});
        QVERIFY(viewer.waitForFinished(60000));
        QCOMPARE(viewer.exitCode(), 0);
        QVERIFY(viewer.readAllStandardOutput().startsWith(
            "file: " + m_dir.filePath("pcm16_1ch.wav").toUtf8() + "\nsamples: 500\nmin: -1\n"));
    }
};

QTEST_MAIN(TestViewerFormats)
#include "test_viewer_formats.moc"
