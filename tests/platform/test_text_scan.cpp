// SPDX-License-Identifier: GPL-3.0-or-later
// The one pass over a block of text: where the text stops, its checksum and
// its line feeds and NUL bytes, each as a plain byte-by-byte reckoning finds
// them, wherever the block lies in the file and wherever its 0x1A falls:
// before the first whole 16 bytes, in a long run of them, at a run's edge, in
// the last few bytes, or nowhere.
#include <QTest>
#include <random>
#include <string>

#include "text_scan.h"

namespace {

struct Plain {
    size_t text = 0;
    ByteSum sum;
    FeedCount counts;
};

// The definitions, one byte at a time: the text is what comes before the
// first 0x1A; the sum is that of its 64-bit little-endian words at multiples
// of 8, and of each times its index, modulo 2^64.
Plain Reckon(const std::string &bytes, uint64_t offset)
{
    Plain plain;
    while (plain.text < bytes.size() && bytes[plain.text] != 0x1A) {
        unsigned char byte = static_cast<unsigned char>(bytes[plain.text]);
        uint64_t at = offset + plain.text;
        uint64_t share = uint64_t(byte) << (8 * (at % 8));
        plain.sum.words += share;
        plain.sum.weighted += share * (at / 8);
        plain.counts.feeds += byte == '\n';
        plain.counts.nuls += byte == 0;
        ++plain.text;
    }
    return plain;
}

// Bytes of every kind but 0x1A, many of them line feeds and NULs, with one
// 0x1A at stop if that lies inside.
std::string Bytes(size_t length, size_t stop, unsigned seed)
{
    std::mt19937 random(seed);
    std::string bytes(length, '\0');
    for (char &c : bytes) {
        unsigned r = random();
        c = r % 4 == 0 ? '\n' : r % 4 == 1 ? '\0' : char(r >> 8);
        if (c == 0x1A)
            c = '1';
    }
    if (stop < length)
        bytes[stop] = 0x1A;
    return bytes;
}

}  // namespace

class TestTextScan : public QObject {
    Q_OBJECT
private slots:
    void matchesThePlainReckoning_data()
    {
        QTest::addColumn<qulonglong>("length");
        QTest::addColumn<qulonglong>("offset");
        QTest::addColumn<qulonglong>("stop");
        const qulonglong none = ~0ULL;
        QTest::newRow("empty") << 0ULL << 0ULL << none;
        QTest::newRow("a few bytes, unaligned") << 11ULL << 3ULL << none;
        QTest::newRow("whole blocks") << 4096ULL << 0ULL << none;
        QTest::newRow("many runs, unaligned at both ends") << 100000ULL << 7ULL << none;
        QTest::newRow("far into the file") << 5000ULL << (1ULL << 40) + 9 << none;
        QTest::newRow("0x1A first") << 5000ULL << 0ULL << 0ULL;
        QTest::newRow("0x1A before the first block") << 5000ULL << 5ULL << 4ULL;
        QTest::newRow("0x1A opens the first block") << 5000ULL << 5ULL << 11ULL;
        QTest::newRow("0x1A deep in a run") << 100000ULL << 0ULL << 50001ULL;
        QTest::newRow("0x1A last of a run") << 10000ULL << 0ULL << 255ULL * 16 - 1;
        QTest::newRow("0x1A first of a run") << 10000ULL << 0ULL << 255ULL * 16;
        QTest::newRow("0x1A in the last bytes") << 1000ULL << 2ULL << 995ULL;
        QTest::newRow("0x1A last") << 1000ULL << 2ULL << 999ULL;
    }
    void matchesThePlainReckoning()
    {
        QFETCH(qulonglong, length);
        QFETCH(qulonglong, offset);
        QFETCH(qulonglong, stop);
        std::string bytes = Bytes(length, stop, unsigned(length + stop));
        Plain plain = Reckon(bytes, offset);
        // Both ways, whatever this processor has, and each part alone too, as
        // the value pass takes only the sum.
        for (auto scan : {ScanText, ScanTextNarrowly}) {
            ByteSum sum;
            FeedCount counts;
            QCOMPARE(scan(bytes.data(), bytes.size(), int64_t(offset), &sum, &counts), plain.text);
            QVERIFY(sum == plain.sum);
            QCOMPARE(counts.feeds, plain.counts.feeds);
            QCOMPARE(counts.nuls, plain.counts.nuls);
            ByteSum alone;
            QCOMPARE(scan(bytes.data(), bytes.size(), int64_t(offset), &alone, nullptr), plain.text);
            QVERIFY(alone == plain.sum);
            FeedCount countsAlone;
            QCOMPARE(scan(bytes.data(), bytes.size(), int64_t(offset), nullptr, &countsAlone), plain.text);
            QCOMPARE(countsAlone.feeds, plain.counts.feeds);
            QCOMPARE(countsAlone.nuls, plain.counts.nuls);
            QCOMPARE(scan(bytes.data(), bytes.size(), int64_t(offset), nullptr, nullptr), plain.text);
        }
    }
};

QTEST_APPLESS_MAIN(TestTextScan)
#include "test_text_scan.moc"
