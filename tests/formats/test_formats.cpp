// SPDX-License-Identifier: GPL-3.0-or-later
// The readers of waveform files against files written by other tools: numpy
// (.npy, raw samples), Python's wave module and a header of its own (WAV),
// Python's csv module (CSV). The tool also writes every value it put in the
// file, as float32 bits, and each must come back exactly.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>
#include <bit>
#include <cstring>
#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "format_files.h"
#include "waveform_formats.h"

// Has the writing tool fill one temporary directory, then reads those files back and compares
// outcome, counts, names and sample bits. The tool's tables readable.txt and refused.txt become
// the rows of two tests, so a file added to a table is tested with no change here. Read is the
// common path from a file name to a filled FormatData, a reason and a detail; cannotOpen calls the
// reader directly, as one of its paths lies outside the directory. The directory is shared by the
// tests, and initTestCase has to fill it first.
Q_DECLARE_METATYPE(WaveFormat)
Q_DECLARE_METATYPE(Reason)

namespace {

// Drops, for the calling thread and while it lives, the capabilities that
// let root read any file (capabilities are a thread's own), so that a file
// one may not read is one here too.
class WithoutReadingAnyFile {
public:
    // With drop false no system call is made, so an object can stand in every pass of a loop and
    // act in just the one that needs it.
    explicit WithoutReadingAnyFile(bool drop)
    {
        // The set as it was goes into m_saved before anything is lowered. If this call fails,
        // m_dropped stays false and the destructor restores nothing.
        if (drop && syscall(SYS_capget, &m_header, m_saved) == 0) {
            // Version 3 of the interface carries 64 capability bits in two 32-bit halves, so two
            // structs are read and two written back. Both capabilities dropped here have numbers
            // below 32 and lie in the first.
            __user_cap_data_struct lowered[2] = {m_saved[0], m_saved[1]};
            // Just the effective set is lowered. The permitted set keeps the bits, and that is
            // what lets the destructor raise them again.
            lowered[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
            m_dropped = syscall(SYS_capset, &m_header, lowered) == 0;
        }
    }
    ~WithoutReadingAnyFile()
    {
        // This also runs when a failing QCOMPARE returns from the middle of the test, so the tests
        // after it get their capabilities back.
        if (m_dropped)
            syscall(SYS_capset, &m_header, m_saved);
    }

private:
    // The 0 is the process id field, and stands for the calling thread.
    __user_cap_header_struct m_header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct m_saved[2] = {};
    bool m_dropped = false;
};

// Turns a format name from the tool's tables into its value. A name that the parser does not know
// ends the whole run, since the table could not be tested as written.
WaveFormat Format(const QString &name)
{
    WaveFormat format = WaveFormat::Auto;
    if (!ParseFormatName(name.toStdString(), format))
        qFatal("no format %s", qPrintable(name));
    return format;
}

}  // namespace

// Qt Test calls a slot ending in _data first and then runs the slot of the same name once for each
// row it added.
class TestFormats : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;

    QString Path(const QString &name) const { return m_dir.filePath(name); }

    // The rows of one of the tool's tables, its fields tab separated.
    QList<QStringList> Table(const QString &name) const
    {
        QFile file(Path(name));
        // A failure here is fatal rather than a QVERIFY, because that macro leaves with a bare
        // return and this method returns a value.
        if (!file.open(QIODevice::ReadOnly))
            qFatal("no %s", qPrintable(name));
        QList<QStringList> rows;
        for (const QByteArray &line : file.readAll().split('\n')) {
            // A text that ends in a line feed splits into one last empty piece, which is no row:
            // "a\tb\n" gives "a\tb" and "".
            if (!line.isEmpty())
                rows << QString::fromUtf8(line).split('\t');
        }
        return rows;
    }

    // The reason, and its detail in error.
    Reason Read(const QString &name, WaveFormat format, FormatData &data, std::string &error, double gain = 1.0) const
    {
        FormatOptions options;
        options.format = format;
        options.gain = gain;
        Outcome outcome = ReadFormatFile(Path(name).toLocal8Bit().constData(), options, data);
        // Assigned on success too, so a caller that passes the same string again does not see the
        // detail of an earlier read.
        error = outcome.detail;
        return outcome.reason;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // When a check fails here Qt Test runs none of the other tests, so they can take the files
        // as written.
        QCOMPARE(WriteFormatFiles(m_dir.path()), 0);
    }

    void readsWhatTheToolWrote_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<WaveFormat>("format");
        QTest::addColumn<double>("gain");
        QTest::addColumn<QString>("expected");
        // A row holds the file, the name of its format, the gain and the file of expected values.
        // The first three make the row's tag, so a failure tells which reading went wrong.
        for (const QStringList &row : Table(QStringLiteral("readable.txt"))) {
            QTest::addRow("%s %s gain %s", qPrintable(row[0]), qPrintable(row[1]), qPrintable(row[2]))
                << row[0] << Format(row[1]) << row[2].toDouble() << row[3];
        }
    }

    void readsWhatTheToolWrote()
    {
        QFETCH(QString, name);
        QFETCH(WaveFormat, format);
        QFETCH(double, gain);
        QFETCH(QString, expected);
        FormatData data;
        std::string error;
        QCOMPARE(Read(name, format, data, error, gain), Reason::None);
        QVERIFY2(error.empty(), error.c_str());
        // Where the row asks for Auto, the reader has to put the format it settled on into the
        // data.
        QVERIFY(data.format != WaveFormat::Auto);

        QFile file(Path(expected));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QList<QByteArray> lines = file.readAll().split('\n');
        // The first line holds the number of channels and of samples, such as "2 500". Taking it
        // off leaves sample i on lines[i], with one hex field for each channel.
        QList<QByteArray> size = lines.takeFirst().split(' ');
        QCOMPARE(data.channels.size(), size_t(size[0].toInt()));
        QCOMPARE(data.count, size[1].toInt());
        for (int32_t i = 0; i < data.count; ++i) {
            QList<QByteArray> row = lines[i].split(' ');
            for (size_t c = 0; c < data.channels.size(); ++c) {
                QVERIFY(data.channels[c].samples);
                uint32_t got;
                // Bits are compared, not floats: as floats -0 would pass for 0, and a NaN would
                // differ from itself.
                std::memcpy(&got, &data.channels[c].samples[i], sizeof got);
                // The tool writes the little-endian bytes.
                uint32_t want = qFromLittleEndian<uint32_t>(QByteArray::fromHex(row[qsizetype(c)]).constData());
                // A plain comparison leaves room for a message with the place, counted from 1, and
                // both values. Nine digits are enough to tell any two floats apart.
                if (got != want)
                    QFAIL(qPrintable(QStringLiteral("sample %1 of channel %2: %3, the tool wrote %4")
                                         .arg(i + 1)
                                         .arg(c + 1)
                                         .arg(double(data.channels[c].samples[i]), 0, 'g', 9)
                                         .arg(double(std::bit_cast<float>(want)), 0, 'g', 9)));
            }
        }
    }

    void refusesWithTheReason_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<WaveFormat>("format");
        QTest::addColumn<QString>("words");
        // The third field is a part of the detail, not the whole of it: the test looks for it
        // inside the message.
        for (const QStringList &row : Table(QStringLiteral("refused.txt")))
            QTest::addRow("%s", qPrintable(row[0])) << row[0] << Format(row[1]) << row[2];
    }

    // A format error is an outcome of its own, and its detail says why in one line, without the file's name.
    void refusesWithTheReason()
    {
        QFETCH(QString, name);
        QFETCH(WaveFormat, format);
        QFETCH(QString, words);
        FormatData data;
        std::string error;
        QCOMPARE(Read(name, format, data, error), Reason::BadFormat);
        QString line = QString::fromStdString(error);
        QVERIFY2(!line.contains(name), qPrintable(line));
        QVERIFY2(line.contains(words), qPrintable(line));
        QVERIFY(!line.contains('\n'));
        // A refused file leaves nothing half read: neither channels nor a count that a caller
        // might go on to use.
        QVERIFY(data.channels.empty());
        QCOMPARE(data.count, 0);
    }

    void detectsTheFormat_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<WaveFormat>("format");
        QTest::newRow("a .csv of one number a line") << "one_column.csv" << WaveFormat::Text;
        // Columns are read as CSV only when asked for: by default a .csv reads as the console reads it.
        QTest::newRow("a .csv of columns") << "comma.csv" << WaveFormat::Text;
        QTest::newRow("a .txt of tab separated columns") << "tab.txt" << WaveFormat::Text;
        QTest::newRow(".wav") << "pcm16_1ch.wav" << WaveFormat::Wav;
        QTest::newRow(".npy") << "one_f4.npy" << WaveFormat::Npy;
        // The ending .data names no format, so Npy can come only from what the file holds.
        QTest::newRow(".npy by its signature") << "signature.data" << WaveFormat::Npy;
        QTest::newRow(".f32") << "raw.f32" << WaveFormat::F32;
        QTest::newRow(".i16") << "raw.i16" << WaveFormat::I16;
        QTest::newRow("raw samples by no name of theirs") << "raw_i16.bin" << WaveFormat::Text;
        // DetectFormat returns a format and nothing else, so a file that is not there gets Text,
        // and the reading that follows is what reports it.
        QTest::newRow("a missing file") << "missing.csv" << WaveFormat::Text;
    }

    void detectsTheFormat()
    {
        QFETCH(QString, name);
        QFETCH(WaveFormat, format);
        QCOMPARE(DetectFormat(Path(name).toLocal8Bit().constData()), format);
    }

    // The console's text comes from the console's own reader, with what it
    // found beside the numbers.
    void readsTheConsolesTextWithItsReader()
    {
        FormatData data;
        std::string error;
        QCOMPARE(Read(QStringLiteral("one_column.csv"), WaveFormat::Auto, data, error), Reason::None);
        std::unique_ptr<float[]> console;
        int32_t count = 0;
        WaveformCensus census;
        QCOMPARE(
            ReadWaveformFile(Path(QStringLiteral("one_column.csv")).toLocal8Bit().constData(), console, count, &census)
                .reason,
            Reason::None);
        QCOMPARE(data.format, WaveFormat::Text);
        QCOMPARE(data.count, count);
        // The counts were found equal just above, so the comparison covers both arrays to their
        // ends.
        QCOMPARE(std::memcmp(data.channels[0].samples.get(), console.get(), sizeof(float) * size_t(count)), 0);
        QCOMPARE(data.skipped.census.notNumbers, 2);
        QCOMPARE(data.skipped.census.firstNotNumberLine, 1);
        QCOMPARE(data.skipped.census.trailingText, 1);
    }

    void countsWhatItPassesOver()
    {
        FormatData data;
        std::string error;
        QCOMPARE(Read(QStringLiteral("capture.csv"), WaveFormat::Csv, data, error), Reason::None);
        QCOMPARE(data.skipped.lines, 1);  // the gap mark
        QCOMPARE(data.skipped.firstLine, 2);
        // The same data is passed again on purpose: the count has to be replaced, not added to, so
        // it is 2 here and not 1 + 2.
        QCOMPARE(Read(QStringLiteral("one_column_as_csv.csv"), WaveFormat::Csv, data, error), Reason::None);
        QCOMPARE(data.skipped.lines, 2);  // the header and a blank line
        QCOMPARE(data.skipped.firstLine, 1);
        QCOMPARE(data.channels[0].name, "Voltage");
        QCOMPARE(Read(QStringLiteral("pcm24_2ch.wav"), WaveFormat::Auto, data, error), Reason::None);
        QCOMPARE(data.sampleRateHz, 48000.0);
    }

    void findsTheColumn_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("column");
        // The index counts from 0 while the numbers a user gives count from 1: "2" finds index 1.
        // A column not found is -1.
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("error");
        QTest::newRow("by name") << "comma.csv"
                                 << "out B" << 2 << "";
        QTest::newRow("by a name with a comma") << "semicolon.csv"
                                                << "time, s" << 0 << "";
        QTest::newRow("by a name with a quote") << "tab.txt"
                                                << "out \"A\"" << 1 << "";
        QTest::newRow("by number") << "comma.csv"
                                   << "2" << 1 << "";
        QTest::newRow("a WAV channel") << "pcm16_2ch.wav"
                                       << "2" << 1 << "";
        QTest::newRow("a missing name") << "comma.csv"
                                        << "out C" << -1
                                        << "no column out C: the file has 3 columns, time, s, out \"A\", out B, "
                                           "or their numbers from 1";
        // Without names to list, the message gives just the range of numbers.
        QTest::newRow("number 0") << "no_header.csv"
                                  << "0" << -1 << "no column 0: the file has 3 columns, numbered from 1";
        QTest::newRow("beyond the last") << "two_f4.npy"
                                         << "4" << -1 << "no column 4: the file has 3 columns, numbered from 1";
    }

    void findsTheColumn()
    {
        QFETCH(QString, name);
        QFETCH(QString, column);
        QFETCH(int, index);
        QFETCH(QString, error);
        FormatData data;
        std::string why;
        // CSV has to be asked for, as a .csv or .txt left to detection reads as the console's
        // text, with no columns to find.
        WaveFormat format = name.endsWith(".wav") || name.endsWith(".npy") ? WaveFormat::Auto : WaveFormat::Csv;
        QCOMPARE(Read(name, format, data, why), Reason::None);
        QCOMPARE(FindChannel(data, column.toStdString(), why), index);
        // The read left why empty, so the rows without an error also check that a column found
        // adds no message.
        QCOMPARE(QString::fromStdString(why), error);
    }

    // What cannot be opened is told apart from what holds no waveform, in
    // every format, with the exact reason; a FIFO is refused at once rather
    // than waited on.
    void cannotOpen_data()
    {
        QTest::addColumn<WaveFormat>("format");
        for (WaveFormat f :
            {WaveFormat::Text, WaveFormat::Csv, WaveFormat::Wav, WaveFormat::Npy, WaveFormat::F32, WaveFormat::I16})
            QTest::addRow("%s", FormatName(f)) << f;
    }

    void cannotOpen()
    {
        QFETCH(WaveFormat, format);
        QString fifo = Path(QStringLiteral("fifo")), locked = Path(QStringLiteral("locked"));
        // The first row makes the files and the later rows find them, as the directory outlives a
        // row. Making the FIFO a second time would fail.
        if (!QFile::exists(fifo)) {
            QCOMPARE(mkfifo(fifo.toLocal8Bit().constData(), 0600), 0);
            QVERIFY(QDir(m_dir.path()).mkdir(QStringLiteral("folder")));
            QFile file(locked);
            QVERIFY(file.open(QIODevice::WriteOnly) && file.write("1\n") == 2);
            file.close();
            // Taken away last, since the file could not be opened for writing after it.
            QVERIFY(QFile::setPermissions(locked, {}));
        }
        // The path raw.f32/x goes through a regular file as if it were a folder. The system
        // reports that with another error than a missing name (ENOTDIR, not ENOENT), and the
        // reason has to be the same. /dev/zero has no end, so it must be refused before it is
        // read.
        const struct {
            QString path;
            Reason reason;
            const char *words;
        } cases[] = {
            {Path(QStringLiteral("missing")), Reason::NoSuchFile, "no such file"},
            {Path(QStringLiteral("gone/missing")), Reason::NoSuchFile, "no such file"},
            {Path(QStringLiteral("raw.f32/x")), Reason::NoSuchFile, "no such file"},
            {Path(QStringLiteral("folder")), Reason::IsAFolder, "is a folder"},
            {fifo, Reason::NotRegular, "is not a regular file"},
            {QStringLiteral("/dev/zero"), Reason::NotRegular, "is not a regular file"},
            {locked, Reason::PermissionDenied, "permission denied"},
        };
        for (const auto &c : cases) {
            // Root reads any file: without its capability to, as any user.
            WithoutReadingAnyFile plain(c.reason == Reason::PermissionDenied);
            FormatData data;
            FormatOptions options;
            options.format = format;
            Outcome outcome = ReadFormatFile(c.path.toLocal8Bit().constData(), options, data);
            QCOMPARE(outcome.reason, c.reason);
            QCOMPARE(OutcomeWords(outcome), std::string(c.words));
            QVERIFY(data.channels.empty());
        }
    }

    void namesTheFormats()
    {
        // Runs over the values from 0 up to I16, so a format added after I16 is tested only once
        // this bound is moved.
        for (int i = 0; i <= int(WaveFormat::I16); ++i) {
            WaveFormat f = WaveFormat::Auto;
            QVERIFY(ParseFormatName(FormatName(WaveFormat(i)), f));
            QCOMPARE(f, WaveFormat(i));
        }
        WaveFormat f = WaveFormat::Auto;
        // Names are matched by case: "csv" is a format, "CSV" is none.
        QVERIFY(!ParseFormatName("CSV", f));
        QVERIFY(!ParseFormatName("", f));
    }
};

// Nothing here draws, so the tests run without a GUI application. The class with Q_OBJECT stands
// in a .cpp file, which is why its moc output is included below.
QTEST_GUILESS_MAIN(TestFormats)
#include "test_formats.moc"
