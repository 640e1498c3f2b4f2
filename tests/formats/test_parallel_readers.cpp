// SPDX-License-Identifier: GPL-3.0-or-later
// The readers that share a file out among threads against themselves on
// one thread and against a plain reading of their own: random files of
// every layout, read in random piece sizes on random numbers of threads,
// give the same outcome, the same message and the same values bit for bit.
// WAV samples are checked against libsndfile itself, on every sample width.
#include <QTemporaryDir>
#include <QTest>
#include <bit>
#include <cstring>
#include <fstream>
#include <random>
#include <sndfile.h>

#include "npy_reader.h"
#include "parallel_pieces.h"
#include "waveform_formats.h"

Q_DECLARE_METATYPE(Reason)

namespace {

std::vector<uint32_t> Bits(const FormatChannel &channel, int32_t count)
{
    std::vector<uint32_t> bits(static_cast<size_t>(count));
    std::memcpy(bits.data(), channel.samples.get(), bits.size() * sizeof(float));
    return bits;
}

void Write(const std::string &path, const std::string &bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

// A random value of a stored type: any bits, now and then a NaN or an infinity.
std::string RandomItems(std::mt19937_64 &random, int itemSize, size_t count, bool finite)
{
    std::string bytes(count * size_t(itemSize), '\0');
    for (size_t i = 0; i < count; ++i) {
        uint64_t v = random();
        if (itemSize == 4 && finite && (v & 0x7f800000u) == 0x7f800000u)
            v ^= 0x40000000u;
        if (itemSize == 8 && finite && (v >> 52 & 0x7ff) == 0x7ff)
            v ^= uint64_t(1) << 62;
        if (itemSize == 8 && (v & 3) != 0)  // mostly values that a float holds
            v = std::bit_cast<uint64_t>(double(std::bit_cast<float>(uint32_t(v >> 32) & 0xbfffffffu)));
        std::memcpy(bytes.data() + i * size_t(itemSize), &v, size_t(itemSize));
    }
    return bytes;
}

std::string NpyFile(const char *descr, int64_t rows, int columns, const std::string &data)
{
    std::string shape =
        columns == 1 ? std::to_string(rows) + "," : std::to_string(rows) + ", " + std::to_string(columns);
    std::string header = "{'descr': '" + std::string(descr) + "', 'fortran_order': False, 'shape': (" + shape + "), }";
    header += std::string(63 - (10 + header.size()) % 64, ' ') + "\n";
    std::string head = "\x93NUMPY\x01";
    head += '\0';
    head += char(header.size() & 0xff);
    head += char(header.size() >> 8);
    return head + header + data;
}

}  // namespace

class TestParallelReaders : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    std::mt19937_64 m_random{20270103};

    // Reads path on one thread in one piece, then on random threads in random pieces: the same every time.
    void SameInPieces(
        const std::string &path, const FormatOptions &options, FormatData &once, Reason &outcome, std::string &error)
    {
        SetPieceParallelism(1, INT64_MAX / 2);
        Outcome first = ReadFormatFile(path.c_str(), options, once);
        outcome = first.reason;
        error = first.detail;
        for (int round = 0; round < 4; ++round) {
            unsigned threads = 1 + unsigned(m_random() % 8);
            int64_t piece = 1 + int64_t(m_random() % (round < 2 ? 64 : 8192));
            SetPieceParallelism(threads, piece);
            FormatData data;
            Outcome again = ReadFormatFile(path.c_str(), options, data);
            SetPieceParallelism(0, 0);
            QCOMPARE(again.reason, outcome);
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
            int itemSize = descr[2] - '0', columns = 1 + int(m_random() % 3);
            int64_t rows = int64_t(m_random() % 3000);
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
            options.gain = file % 3 == 0 ? 1.0 : 0.1 + double(m_random() % 1000) / 100;
            FormatData data;
            Reason outcome;
            std::string error;
            SameInPieces(path, options, data, outcome, error);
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
                    stored = v / 32768.0;
                }
                QCOMPARE(std::bit_cast<uint32_t>(data.channels[0].samples[i]),
                    std::bit_cast<uint32_t>(float(stored * options.gain)));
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
                    codes[i] = int(uint32_t(m_random()));
                    values[i] = double(int64_t(m_random() % 2000001) - 1000000) / 999999.0;
                }
                if (!codes.empty()) {
                    codes[0] = INT32_MIN;
                    codes[codes.size() - 1] = INT32_MAX;
                }
                sf_count_t written =
                    integer ? sf_writef_int(out, codes.data(), frames) : sf_writef_double(out, values.data(), frames);
                QCOMPARE(written, frames);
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
            sf_command(in, SFC_SET_NORM_DOUBLE, nullptr, SF_TRUE);
            std::vector<double> read(size_t(frames * info.channels));
            QCOMPARE(sf_readf_double(in, read.data(), frames), frames);
            sf_close(in);
            QCOMPARE(int64_t(data.count), frames);
            for (int64_t f = 0; f < frames; ++f) {
                for (int c = 0; c < info.channels; ++c) {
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
