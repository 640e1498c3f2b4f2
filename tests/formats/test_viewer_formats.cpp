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

#include "viewer_window.h"
#include "waveform.h"

class TestViewerFormats : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;

    // The first channel of the tool's values for a file, as read with gain 1.
    std::vector<uint32_t> Expected(const QString &name) const
    {
        QFile file(m_dir.filePath(name + ".auto.1.0.expected"));
        if (!file.open(QIODevice::ReadOnly))
            qFatal("no values for %s", qPrintable(name));
        QList<QByteArray> lines = file.readAll().split('\n');
        int count = lines.takeFirst().split(' ')[1].toInt();
        std::vector<uint32_t> bits;
        bits.reserve(size_t(count));
        for (int i = 0; i < count; ++i)
            bits.push_back(qFromLittleEndian<uint32_t>(QByteArray::fromHex(lines[i].split(' ')[0]).constData()));
        return bits;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        QProcess tool;
        tool.setProcessChannelMode(QProcess::ForwardedChannels);
        tool.start(TANDREL_PYTHON, {QStringLiteral(FORMATS_TEST_DIR "/write_files.py"), m_dir.path()});
        QVERIFY(tool.waitForFinished(60000));
        QCOMPARE(tool.exitCode(), 0);
    }

    void opensTheFormats_data()
    {
        QTest::addColumn<QString>("name");
        for (const char *name : {"one_f8.npy", "two_i2.npy", "pcm24_2ch.wav", "float64.wav", "comma.csv",
                 "semicolon.csv", "tab.txt", "raw.f32", "raw.i16", "one_column.csv", "header_one_column.csv"})
            QTest::newRow(name) << name;
    }

    void opensTheFormats()
    {
        QFETCH(QString, name);
        ViewerWindow window;
        window.show();
        QVERIFY2(window.OpenFiles({m_dir.filePath(name)}), qPrintable(window.Message()));
        const Waveform *w = window.Current();
        QVERIFY(w);
        std::vector<uint32_t> expected = Expected(name);
        QCOMPARE(w->count, int32_t(expected.size()));
        QCOMPARE(std::memcmp(w->samples.get(), expected.data(), expected.size() * sizeof(float)), 0);
        QCOMPARE(window.Figure("name"), name);
        QCOMPARE(window.Figure("samples").toInt(), w->count);
    }

    // A file that holds no waveform of its format is named with the reason,
    // in the window and for a script, and what was shown stays.
    void namesWhatItCannotLoad_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("message");
        QTest::newRow("a truncated .npy") << "truncated.npy"
                                          << "Cannot load truncated.npy: a truncated .npy file: its header gives "
                                             "4000 bytes of data, it holds 3997.";
        QTest::newRow("a decimal comma") << "decimal_comma_header.csv"
                                         << "Cannot load decimal_comma_header.csv: line 3 column 2 reads \"4,5\": "
                                            "a decimal comma is not read, write a full stop.";
        QTest::newRow("8-bit PCM") << "pcm8.wav"
                                   << "Cannot load pcm8.wav: a WAV file of 8-bit PCM, which is not read: integer "
                                      "PCM of 16, 24 or 32 bits or float of 32 or 64 bits are.";
    }

    void namesWhatItCannotLoad()
    {
        QFETCH(QString, name);
        QFETCH(QString, message);
        ViewerWindow window;
        window.show();
        QVERIFY(window.OpenFiles({m_dir.filePath("raw.f32")}));
        QVERIFY(!window.OpenFiles({m_dir.filePath(name)}));
        QCOMPARE(window.Message(), message);
        QCOMPARE(window.FileCount(), 1);
        QCOMPARE(window.Figure("name"), QStringLiteral("raw.f32"));

        QProcess viewer;
        viewer.start(TANDREL_VIEW, {QStringLiteral("--stats"), m_dir.filePath(name)});
        QVERIFY(viewer.waitForFinished(60000));
        QCOMPARE(viewer.exitCode(), 1);
        QCOMPARE(QString::fromUtf8(viewer.readAllStandardError()).trimmed(),
            "tandrel-view: " + m_dir.filePath(name) + ": " + message);
        QCOMPARE(viewer.readAllStandardOutput(), QByteArray());
    }

    void statsOfAWavFile()
    {
        QProcess viewer;
        viewer.start(TANDREL_VIEW, {QStringLiteral("--stats"), m_dir.filePath("pcm16_1ch.wav")});
        QVERIFY(viewer.waitForFinished(60000));
        QCOMPARE(viewer.exitCode(), 0);
        QVERIFY(viewer.readAllStandardOutput().contains("\nsamples: 500\nmin: -1\n"));
    }
};

QTEST_MAIN(TestViewerFormats)
#include "test_viewer_formats.moc"
