// SPDX-License-Identifier: GPL-3.0-or-later
// The .npy reader two ways. Inputs whose first byte is even go in as they
// are: the reader must not crash nor read past them, and what it accepts
// must hold exactly the data its header gives where the header's own length
// field says it starts. Inputs whose first byte is odd are turned into a
// valid file by a plain writer of its own (dtype, shape, header version, key
// order and spacing chosen by the next bytes, the rest the data), which the
// reader must read back value for value. Either way the same bytes as a
// file through the formats' own open call give the same samples.
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

#include "npy_reader.h"
#include "parallel_pieces.h"
#include "waveform_formats.h"

namespace {

[[noreturn]] void Fault(const char *what)
{
    std::fprintf(stderr, "the .npy reader: %s\n", what);
    std::abort();
}

struct Written {
    std::string bytes;
    char kind;
    int itemSize;
    int64_t rows, columns;
    size_t dataOffset;
};

Written Write(const uint8_t *data, size_t size)
{
    static const char *const kDescr[] = {"<f4", "<f8", "<i2"};
    uint8_t choice[5] = {};
    for (size_t i = 0; i < 5 && i + 1 < size; ++i)
        choice[i] = data[i + 1];
    size_t used = std::min<size_t>(size, 6);
    Written w;
    int type = choice[0] % 3;
    w.kind = kDescr[type][1];
    w.itemSize = kDescr[type][2] - '0';
    bool twoDim = choice[1] & 1;
    w.columns = twoDim ? 1 + (choice[1] >> 1) % 4 : 1;
    w.rows = int64_t((size - used) / size_t(w.columns * w.itemSize));
    int version = 1 + choice[2] % 3;
    std::string sep = choice[4] & 1 ? ": " : ":";
    std::string descr = std::string(choice[4] & 2 ? "\"descr\"" : "'descr'") + sep + "'" + kDescr[type] + "'";
    std::string order = "'fortran_order'" + sep + "False";
    std::string shape = "'shape'" + sep + "(" + std::to_string(w.rows) +
        (twoDim ? ", " + std::to_string(w.columns) + (choice[4] & 4 ? ",)" : ")") : ",)");
    std::string keys[3] = {descr, order, shape};
    static const int kOrders[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};
    const int *o = kOrders[choice[3] % 6];
    std::string header = "{" + keys[o[0]] + ", " + keys[o[1]] + ", " + keys[o[2]] + (choice[4] & 8 ? ", }" : "}");
    size_t lengthSize = version == 1 ? 2 : 4;
    size_t total = 8 + lengthSize + header.size() + 1;
    header.append((64 - total % 64) % 64, ' ');
    header += '\n';
    w.bytes = std::string("\x93NUMPY", 6) + char(version) + char(0);
    for (size_t i = 0; i < lengthSize; ++i)
        w.bytes += char((header.size() >> (8 * i)) & 0xff);
    w.bytes += header;
    w.dataOffset = w.bytes.size();
    w.bytes.append(reinterpret_cast<const char *>(data + used), size_t(w.rows * w.columns * w.itemSize));
    // A single row of several columns, as a row vector is saved, reads as
    // one channel of that many samples, laid out as a column's are.
    if (twoDim && w.rows == 1) {
        w.rows = w.columns;
        w.columns = 1;
    }
    return w;
}

// The value at an offset of the data, read as the writer put it.
double Value(const std::string &bytes, size_t at, char kind, int itemSize)
{
    if (kind == 'i') {
        int16_t v;
        std::memcpy(&v, bytes.data() + at, 2);
        return v;
    }
    if (itemSize == 4) {
        float v;
        std::memcpy(&v, bytes.data() + at, 4);
        return v;
    }
    double v;
    std::memcpy(&v, bytes.data() + at, 8);
    return v;
}

bool Same(double a, double b)
{
    return std::bit_cast<uint64_t>(a) == std::bit_cast<uint64_t>(b) || (std::isnan(a) && std::isnan(b));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    std::string bytes;
    NpyArray array;
    std::string error;
    bool parsed;
    if (data[0] & 1) {
        Written w = Write(data, size);
        bytes = w.bytes;
        parsed = ParseNpy(bytes, array, error);
        if (!parsed)
            Fault(("refuses a valid file: " + error).c_str());
        if (array.kind != w.kind || array.itemSize != w.itemSize || array.rows != w.rows ||
            array.columns != w.columns || array.dataOffset != w.dataOffset)
            Fault("reads a valid file's header wrong");
    } else {
        // A buffer of exactly the input's size, so that a read past it is caught.
        bytes.assign(reinterpret_cast<const char *>(data + 1), size - 1);
        parsed = ParseNpy(bytes, array, error);
        if (parsed) {
            size_t lengthSize = uint8_t(bytes[6]) == 1 ? 2 : 4;
            size_t length = 0;
            for (size_t i = 0; i < lengthSize; ++i)
                length |= size_t(uint8_t(bytes[8 + i])) << (8 * i);
            if (array.dataOffset != 8 + lengthSize + length ||
                bytes.size() - array.dataOffset != size_t(array.rows * array.columns * array.itemSize))
                Fault("accepts data of another size than its header gives");
        } else if (error.empty() || error.find('\n') != error.npos) {
            Fault("a refusal is not one line");
        }
    }
    bool finite = true;
    if (parsed) {
        for (int64_t r = 0; r < array.rows; ++r) {
            for (int64_t c = 0; c < array.columns; ++c) {
                size_t at = array.dataOffset + size_t((r * array.columns + c) * array.itemSize);
                double v = NpyValue(bytes, array, r, c);
                if (!Same(v, Value(bytes, at, array.kind, array.itemSize)))
                    Fault("reads a value wrong");
                finite = finite && std::isfinite(float(v));
            }
        }
    }

    static int file = memfd_create("npy", 0);
    if (file < 0 || ftruncate(file, 0) != 0 || pwrite(file, bytes.data(), bytes.size(), 0) != ssize_t(bytes.size()))
        std::abort();
    std::string path = "/proc/self/fd/" + std::to_string(file);
    FormatOptions options;
    options.format = WaveFormat::Npy;
    FormatData got;
    // In pieces of a few bytes on a few threads, each piece's edge anywhere in a frame's reach.
    SetPieceParallelism(3, 1 + int64_t(size % 61));
    Reason outcome = ReadFormatFile(path.c_str(), options, got).reason;
    SetPieceParallelism(0, 0);
    if (outcome != (parsed && finite ? Reason::None : Reason::BadFormat))
        Fault("as a file, another outcome");
    if (outcome == Reason::None) {
        if (got.count != array.rows || int64_t(got.channels.size()) != array.columns)
            Fault("as a file, another size");
        for (int64_t c = 0; c < array.columns; ++c) {
            for (int64_t r = 0; r < array.rows; ++r) {
                auto want = float(NpyValue(bytes, array, r, c));
                if (std::bit_cast<uint32_t>(got.channels[size_t(c)].samples[size_t(r)]) !=
                    std::bit_cast<uint32_t>(want))
                    Fault("as a file, another value");
            }
        }
    }
    return 0;
}
