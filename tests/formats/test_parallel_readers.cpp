// SPDX-License-Identifier: GPL-3.0-or-later
// The readers that share a file out among threads against themselves on
// one thread and against a plain reading of their own: random files of
// every layout, read in random piece sizes on random numbers of threads,
// give the same outcome, the same message and the same values bit for bit.
// WAV samples are checked against libsndfile itself, on every sample width;
// CSV against the one-thread reader and the CSV fuzz target's reference.
#include <QTemporaryDir>
#include <QTest>
#include <bit>
#include <cstring>
#include <fstream>
#include <random>
#include <sndfile.h>

#include "csv_reader.h"
#include "csv_reference.h"
#include "npy_reader.h"
#include "parallel_pieces.h"
#include "waveform_formats.h"

// Writes random files, hands each to SameInPieces and then compares the one-thread result with a
// second source of the same values. Since every reading in pieces has to equal the one-thread
// reading, that single comparison vouches for them all. The second source is NpyValue for .npy,
// the test's own arithmetic for raw samples, ParseCsv and a reference reader for CSV, and
// libsndfile for WAV. The tests draw from one generator, and SameInPieces sets the thread count
// and piece size before each read.
Q_DECLARE_METATYPE(Reason)

namespace {

// The samples as bit patterns, so that vectors of them compare exactly, with -0 told from 0 and a
// NaN equal to itself.
std::vector<uint32_t> Bits(const FormatChannel &channel, int32_t count)
{
    std::vector<uint32_t> bits(static_cast<size_t>(count));
    // With a count of 0 there may be no array behind either pointer, and memcpy must not be given
    // a null one.
    if (!bits.empty())
        std::memcpy(bits.data(), channel.samples.get(), bits.size() * sizeof(float));
    return bits;
}

void Write(const std::string &path, const std::string &bytes)
{
    // The stream is a temporary: it is flushed and closed at the end of this statement, before a
    // reader opens the path. An earlier file of that name is emptied first.
    std::ofstream(path, std::ios::binary) << bytes;
}

// A random value of a stored type: any bits, now and then a NaN or an infinity.
std::string RandomItems(std::mt19937_64 &random, int itemSize, size_t count, bool finite)
{
    std::string bytes(count * size_t(itemSize), '\0');
    for (size_t i = 0; i < count; ++i) {
        uint64_t v = random();
        // An exponent of all ones is a NaN or an infinity. Flipping its top bit makes the value
        // finite: 0x7f800000, infinity, becomes 0x3f800000, which is 1.0.
        if (itemSize == 4 && finite && (v & 0x7f800000u) == 0x7f800000u)
            v ^= 0x40000000u;
        // The same for a double, whose exponent is the 11 bits from bit 52: 0x7ff becomes 0x3ff.
        if (itemSize == 8 && finite && (v >> 52 & 0x7ff) == 0x7ff)
            v ^= uint64_t(1) << 62;
        // Three in four doubles are a float widened. The mask clears the top exponent bit, so
        // these stay below 2 in size. The fourth keeps its random bits and may be finite and still
        // too large for a float.
        if (itemSize == 8 && (v & 3) != 0)  // mostly values that a float holds
            v = std::bit_cast<uint64_t>(double(std::bit_cast<float>(uint32_t(v >> 32) & 0xbfffffffu)));
        std::memcpy(bytes.data() + i * size_t(itemSize), &v, size_t(itemSize));
    }
    return bytes;
}

// A random CSV text: a header or none, with quoted names that hold line
// feeds and quotes; numbers of every form, some quoted; blank and comment
// lines (with quotes in them); LF or CR LF; and now and then a fault.
std::string RandomCsv(std::mt19937_64 &random)
{
    // A number from 0 to n - 1, so pick(3) == 0 is a chance of one in three; n must not be 0.
    auto pick = [&](size_t n) { return size_t(random() % n); };
    const char sep = ",;\t"[pick(3)];
    const size_t width = 1 + pick(4);
    const char *eol = pick(3) == 0 ? "\r\n" : "\n";
    std::string text = pick(8) == 0 ? "\xEF\xBB\xBF" : "";
    auto line = [&](const std::string &body) { text += body + eol; };
    // Lines to be passed over. The last holds a single quote: a reader that took it for an opening
    // one would treat the line feeds after it as part of a field.
    auto oddLine = [&] {
        switch (pick(4)) {
        case 0: line(""); break;
        case 1: line("  "); break;
        case 2: line("# gap: \"3 samples\" lost"); break;
        default: line("\t# a \" comment"); break;
        }
    };
    // The forms reach the corners of number reading: an exponent down to -39, below the smallest
    // normal float; a plus sign with no digit before the point, between spaces; a quoted number;
    // more digits than a double holds; and up to 29 zeros after the point.
    auto number = [&]() -> std::string {
        switch (pick(7)) {
        case 0: return std::to_string(int64_t(random() % 2000001) - 1000000);
        case 1: return std::to_string(double(random() % 100000) / 1000);
        case 2:
            return "-" + std::to_string(random() % 10) + "." + std::to_string(random() % 100000) + "e-" +
                std::to_string(random() % 40);
        case 3: return " +." + std::to_string(random() % 1000) + "E" + std::to_string(random() % 30) + " ";
        case 4: return "\"" + std::to_string(random() % 997) + ".5\"";
        case 5: return "12345678901234567890.5e-3";
        default: return "0." + std::string(pick(30), '0') + "1";
        }
    };
    if (pick(3) == 0)
        oddLine();
    if (pick(4) != 0) {
        std::string header;
        for (size_t c = 0; c < width; ++c) {
            header += c ? std::string(1, sep) : "";
            // A doubled quote inside quotes stands for one: column 0 is named out, a line feed,
            // then 0 "V". A piece can begin at that line feed, which does not end the line.
            header += pick(2) ? "\"out\n" + std::to_string(c) + " \"\"V\"\"\"" : "col" + std::to_string(c);
        }
        line(header);
    }
    size_t rows = pick(6) == 0 ? 0 : pick(300);
    for (size_t r = 0; r < rows; ++r) {
        if (pick(20) == 0)
            oddLine();
        std::string row;
        for (size_t c = 0; c < width; ++c)
            row += (c ? std::string(1, sep) : "") + number();
        line(row);
    }
    // Takes off one character or two, so that a CR goes together with its LF.
    if (pick(2) == 0 && !text.empty())
        text.resize(text.size() - std::string(eol).size());  // no line feed at the end
    if (pick(10) == 0) {
        // A fault somewhere: a field that is no number, a quote that stays open, text after a closing one.
        static const char *const kFaults[] = {"x", "\"1", "\"1\"2", "2,5", "", "1e999"};
        // The place can be any byte or the very end. The fault may fall inside a comment, or be
        // the empty string, and do no harm, so the caller does not take such a text as refused but
        // asks the other readers.
        size_t at = pick(text.size() + 1);
        text.insert(at, kFaults[pick(6)]);
    }
    return text;
}

std::string NpyFile(const char *descr, int64_t rows, int columns, const std::string &data)
{
    // One column is written as a shape of one dimension, "5,", and several as two, "5, 3".
    std::string shape =
        columns == 1 ? std::to_string(rows) + "," : std::to_string(rows) + ", " + std::to_string(columns);
    std::string header = "{'descr': '" + std::string(descr) + "', 'fortran_order': False, 'shape': (" + shape + "), }";
    // Pads so that the 10 bytes before the header, the header and its line feed fill a multiple of
    // 64. A header of 60 characters gives 70 % 64 = 6, so 57 spaces: 10 + 60 + 57 + 1 = 128.
    header += std::string(63 - (10 + header.size()) % 64, ' ') + "\n";
    std::string head = "\x93NUMPY\x01";
    // The zero byte is added by itself, because a string made from a literal ends at the first
    // zero.
    head += '\0';
    // The length takes two bytes, low byte first: 118 is written as 0x76, 0x00.
    head += char(header.size() & 0xff);
    head += char(header.size() >> 8);
    return head + header + data;
}

}  // namespace

class TestParallelReaders : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    // With a fixed seed the same program running the same tests makes the same files. Leaving out
    // a test, or drawing one number more, changes the files of everything after it.
    std::mt19937_64 m_random{20270103};

    // Reads path on one thread in one piece, then on random threads in random pieces: the same every time.
    void SameInPieces(
        const std::string &path, const FormatOptions &options, FormatData &once, Reason &outcome, std::string &error)
    {
        SetPieceParallelism(1, INT64_MAX / 2);
        Outcome first = ReadFormatFile(path.c_str(), options, once);
        // Set before the rounds, because a failing check below returns from this helper only, and
        // the caller goes on with these two and with once.
        outcome = first.reason;
        error = first.detail;
        for (int round = 0; round < 4; ++round) {
            unsigned threads = 1 + unsigned(m_random() % 8);
            // The first two rounds use pieces of 1 to 64 bytes, which cut through lines, numbers
            // and stored values; the other two go up to 8192.
            int64_t piece = 1 + int64_t(m_random() % (round < 2 ? 64 : 8192));
            SetPieceParallelism(threads, piece);
            FormatData data;
            Outcome again = ReadFormatFile(path.c_str(), options, data);
            // Comes before the checks: a failing one returns at once, and would leave the random
            // settings in force for the tests after it.
            SetPieceParallelism(0, 0);
            QCOMPARE(again.reason, outcome);
            // Several pieces may each meet a fault, and the message still has to be the one that
            // the single thread gives.
            QCOMPARE(again.detail, error);
            QCOMPARE(data.count, once.count);
            QCOMPARE(data.channels.size(), once.channels.size());
            for (size_t c = 0; c < data.channels.size(); ++c)
                QVERIFY2(Bits(data.channels[c], data.count) == Bits(once.channels[c], once.count),
                    qPrintable(QStringLiteral("%1 threads, pieces of %2 bytes").arg(threads).arg(piece)));
        }
    }

private slots:
    void initTestCase() { QVERIFY(m_dir.isValid()); }

    void npy()
    {
        const char *const kDescr[] = {"<f4", "<f8", "<i2"};
        for (int file = 0; file < 60; ++file) {
            const char *descr = kDescr[file % 3];
            // The digit in the type is its size in bytes: '4' - '0' is 4 for "<f4".
            int itemSize = descr[2] - '0', columns = 1 + int(m_random() % 3);
            int64_t rows = int64_t(m_random() % 3000);
            // Every seventh file may hold NaNs and infinities, if its type has them.
            bool finite = file % 7 != 0;
            std::string bytes =
                NpyFile(descr, rows, columns, RandomItems(m_random, itemSize, size_t(rows * columns), finite));
            std::string path = m_dir.filePath("random.npy").toStdString();
            Write(path, bytes);
            FormatData data;
            Reason outcome;
            std::string error;
            SameInPieces(path, FormatOptions(), data, outcome, error);
            NpyArray array;
            QVERIFY(ParseNpy(bytes, array, error));
            bool allFinite = true;
            // Decided on the value as a float, because a finite double such as 1e300 turns
            // infinite there. So a file made with finite set can still be one to refuse.
            for (int64_t r = 0; r < rows; ++r) {
                for (int c = 0; c < columns; ++c)
                    allFinite = allFinite && std::isfinite(float(NpyValue(bytes, array, r, c)));
            }
            QCOMPARE(outcome, allFinite ? Reason::None : Reason::BadFormat);
            if (!allFinite)
                continue;
            for (int64_t r = 0; r < rows; ++r) {
                for (int c = 0; c < columns; ++c) {
                    auto want = float(NpyValue(bytes, array, r, c));
                    QCOMPARE(std::bit_cast<uint32_t>(data.channels[size_t(c)].samples[size_t(r)]),
                        std::bit_cast<uint32_t>(want));
                }
            }
        }
    }

    void raw()
    {
        for (int file = 0; file < 40; ++file) {
            bool f32 = file % 2 == 0;
            size_t count = size_t(m_random() % 5000);
            std::string bytes = RandomItems(m_random, f32 ? 4 : 2, count, file % 5 != 0);
            std::string path = m_dir.filePath(f32 ? "random.f32" : "random.i16").toStdString();
            Write(path, bytes);
            FormatOptions options;
            // No format is set, so the ending of the name decides it. The gain is 1.0 for every
            // third file, otherwise from 0.1 to 10.09.
            options.gain = file % 3 == 0 ? 1.0 : 0.1 + double(m_random() % 1000) / 100;
            FormatData data;
            Reason outcome;
            std::string error;
            SameInPieces(path, options, data, outcome, error);
            // A refused file has no values to compare; that it is refused alike in pieces was
            // checked by SameInPieces.
            if (outcome != Reason::None)
                continue;
            QCOMPARE(size_t(data.count), count);
            for (size_t i = 0; i < count; ++i) {
                double stored;
                if (f32) {
                    uint32_t b;
                    std::memcpy(&b, bytes.data() + 4 * i, 4);
                    stored = std::bit_cast<float>(b);
                } else {
                    int16_t v;
                    std::memcpy(&v, bytes.data() + 2 * i, 2);
                    // 16-bit samples are brought to ±1.0 by 32768, so -32768 gives -1.0 and 16384
                    // gives 0.5.
                    stored = v / 32768.0;
                }
                // The product is formed in double and rounded to float once. Rounding before the
                // gain as well could change the last bit.
                QCOMPARE(std::bit_cast<uint32_t>(data.channels[0].samples[i]),
                    std::bit_cast<uint32_t>(float(stored * options.gain)));
            }
        }
    }

    void csv()
    {
        for (int file = 0; file < 400; ++file) {
            std::string text = RandomCsv(m_random);
            std::string path = m_dir.filePath("random.csv").toStdString();
            Write(path, text);
            FormatOptions options;
            options.format = WaveFormat::Csv;
            FormatData data;
            Reason outcome;
            std::string error;
            SameInPieces(path, options, data, outcome, error);
            CsvTable table;
            std::string why;
            // The same text straight from memory. ParseCsv gives the message and the table to
            // compare with the file's reading, and the reference has to agree on whether the text
            // is CSV at all.
            bool parsed = ParseCsv(text, table, why);
            csv_reference::Table expected;
            QCOMPARE(csv_reference::Read(text, expected), parsed);
            QCOMPARE(outcome, parsed ? Reason::None : Reason::BadFormat);
            if (!parsed) {
                QCOMPARE(error, why);
                continue;
            }
            QCOMPARE(data.channels.size(), table.columns.size());
            QCOMPARE(table.names, expected.names);
            QCOMPARE(data.skipped.lines, table.skippedLines);
            QCOMPARE(data.skipped.firstLine, table.firstSkippedLine);
            QCOMPARE(table.skippedLines, expected.skipped);
            QCOMPARE(table.firstSkippedLine, expected.firstSkipped);
            for (size_t c = 0; c < table.columns.size(); ++c) {
                QCOMPARE(data.channels[c].name, table.names[c]);
                QCOMPARE(size_t(data.count), table.columns[c].size());
                std::vector<uint32_t> want(table.columns[c].size()), reference(expected.columns[c].size());
                if (!want.empty())
                    std::memcpy(want.data(), table.columns[c].data(), want.size() * 4);
                if (!reference.empty())
                    std::memcpy(reference.data(), expected.columns[c].data(), reference.size() * 4);
                QVERIFY(Bits(data.channels[c], data.count) == want);
                // Comparing the vectors compares their lengths too, so this also checks the
                // reference's number of rows.
                QVERIFY(want == reference);
            }
        }
    }

    void wavAgainstLibsndfile_data()
    {
        QTest::addColumn<int>("subtype");
        QTest::newRow("16-bit") << int(SF_FORMAT_PCM_16);
        QTest::newRow("24-bit") << int(SF_FORMAT_PCM_24);
        QTest::newRow("32-bit") << int(SF_FORMAT_PCM_32);
        QTest::newRow("float") << int(SF_FORMAT_FLOAT);
        QTest::newRow("double") << int(SF_FORMAT_DOUBLE);
    }

    // The file written by libsndfile and read back by it, as the reader reads
    // WAV files: doubles brought to ±1.0, times the gain, to the nearest float.
    void wavAgainstLibsndfile()
    {
        QFETCH(int, subtype);
        bool integer = subtype != SF_FORMAT_FLOAT && subtype != SF_FORMAT_DOUBLE;
        for (int file = 0; file < 12; ++file) {
            std::string path = m_dir.filePath("random.wav").toStdString();
            SF_INFO info{};
            info.samplerate = 48000;
            info.channels = 1 + file % 3;
            info.format = SF_FORMAT_WAV | subtype;
            int64_t frames = int64_t(m_random() % 4000);
            {
                SNDFILE *out = sf_open(path.c_str(), SFM_WRITE, &info);
                QVERIFY(out);
                std::vector<int> codes(size_t(frames * info.channels));
                std::vector<double> values(codes.size());
                for (size_t i = 0; i < codes.size(); ++i) {
                    // All 32 bits are random. libsndfile keeps the upper ones for a narrower
                    // width, so 0x12345678 is stored in 16 bits as 0x1234.
                    codes[i] = int(uint32_t(m_random()));
                    // Reaches 1000000 / 999999, just beyond ±1.0, so float files also hold samples
                    // over full scale, which must come back unclipped.
                    values[i] = double(int64_t(m_random() % 2000001) - 1000000) / 999999.0;
                }
                // Makes sure of both ends of the integer range. In a file of one sample the second
                // assignment wins; in one of no frames there is nothing to set.
                if (!codes.empty()) {
                    codes[0] = INT32_MIN;
                    codes[codes.size() - 1] = INT32_MAX;
                }
                sf_count_t written =
                    integer ? sf_writef_int(out, codes.data(), frames) : sf_writef_double(out, values.data(), frames);
                QCOMPARE(written, frames);
                // Closing completes the file, its header included, and the path is opened again
                // right after.
                sf_close(out);
            }
            FormatOptions options;
            options.format = WaveFormat::Wav;
            options.gain = file % 2 ? 1.0 : double(1 + m_random() % 997) / 113;
            FormatData data;
            Reason outcome;
            std::string error;
            SameInPieces(path, options, data, outcome, error);
            QCOMPARE(outcome, Reason::None);

            SNDFILE *in = sf_open(path.c_str(), SFM_READ, &info);
            QVERIFY(in);
            // Integer samples then come back scaled to ±1.0. It is set outright, so that the
            // comparison does not rest on a default.
            sf_command(in, SFC_SET_NORM_DOUBLE, nullptr, SF_TRUE);
            std::vector<double> read(size_t(frames * info.channels));
            QCOMPARE(sf_readf_double(in, read.data(), frames), frames);
            sf_close(in);
            QCOMPARE(int64_t(data.count), frames);
            for (int64_t f = 0; f < frames; ++f) {
                for (int c = 0; c < info.channels; ++c) {
                    // libsndfile gives the channels interleaved: with 3 channels, frame 2 of
                    // channel 1 is at 2 * 3 + 1 = 7. The reader keeps an array for each channel.
                    auto want = float(read[size_t(f * info.channels + c)] * options.gain);
                    QCOMPARE(std::bit_cast<uint32_t>(data.channels[size_t(c)].samples[size_t(f)]),
                        std::bit_cast<uint32_t>(want));
                }
            }
        }
    }
};

QTEST_GUILESS_MAIN(TestParallelReaders)
#include "test_parallel_readers.moc"
