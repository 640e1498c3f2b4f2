// SPDX-License-Identifier: GPL-3.0-or-later
// The checksum of a file's bytes: the same however the bytes are cut into
// parts, equal to a plain byte-by-byte reckoning of its definition, and
// different when a byte changes or moves.
#include <QTest>
#include <random>
#include <string>

#include "byte_sum.h"

namespace {

// The definition, one byte at a time: the 64-bit little-endian words at
// multiples of 8, summed, and summed times their index, modulo 2^64.
ByteSum Plain(const std::string &bytes, uint64_t offset)
{
    ByteSum sum;
    for (size_t i = 0; i < bytes.size(); ++i) {
        uint64_t at = offset + i;
        uint64_t share = uint64_t(static_cast<unsigned char>(bytes[i])) << (8 * (at % 8));
        sum.words += share;
        sum.weighted += share * (at / 8);
    }
    return sum;
}

}  // namespace

class TestByteSum : public QObject {
    Q_OBJECT
private slots:
    void isTheSumOfItsParts()
    {
        std::mt19937_64 random(1);
        std::string bytes(300, '\0');
        for (char &c : bytes)
            c = char(random());
        for (uint64_t offset : {uint64_t(0), uint64_t(5), uint64_t(16), uint64_t(1) << 40}) {
            ByteSum plain = Plain(bytes, offset);
            for (size_t cut = 0; cut <= bytes.size(); cut += 7) {
                for (size_t second = cut; second <= bytes.size(); second += 29) {
                    ByteSum sum;
                    sum.Add(bytes.data() + second, bytes.size() - second, int64_t(offset + second));
                    sum.Add(bytes.data(), cut, int64_t(offset));
                    sum.Add(bytes.data() + cut, second - cut, int64_t(offset + cut));
                    QVERIFY2(
                        sum == plain, qPrintable(QString("offset %1, cuts %2 %3").arg(offset).arg(cut).arg(second)));
                }
            }
        }
    }

    void changesWithAByteOrItsPlace()
    {
        std::string line = "1.250000\n2.500000\n-3.750000\n4.000000\n";
        ByteSum original;
        original.Add(line.data(), line.size(), 3);
        for (size_t i = 0; i < line.size(); ++i) {
            std::string changed = line;
            changed[i] ^= 1;
            ByteSum sum;
            sum.Add(changed.data(), changed.size(), 3);
            QVERIFY(!(sum == original));
        }
        std::string swapped = "2.500000\n1.250000\n-3.750000\n4.000000\n";
        ByteSum sum;
        sum.Add(swapped.data(), swapped.size(), 3);
        QVERIFY(!(sum == original));
        ByteSum moved;
        moved.Add(line.data(), line.size(), 4);
        QVERIFY(!(moved == original));
    }
};

QTEST_APPLESS_MAIN(TestByteSum)
#include "test_byte_sum.moc"
