// SPDX-License-Identifier: GPL-3.0-or-later
// The CSV reader against the plain reference: both refuse the same texts,
// and on the others give the same names, the same values bit for bit and
// the same lines passed over; then the same bytes as a file, through the
// formats' own open call, which reads it in pieces side by side.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

#include "csv_reader.h"
#include "csv_reference.h"
#include "parallel_pieces.h"
#include "waveform_formats.h"

namespace {

// The abort is what makes the fuzzer report the input and keep it.
[[noreturn]] void Mismatch(const char *what)
{
    std::fprintf(stderr, "the CSV reader and the reference differ: %s\n", what);
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::string text(reinterpret_cast<const char *>(data), size);
    CsvTable table;
    std::string error;
    bool read = ParseCsv(text, table, error);
    csv_reference::Table expected;
    bool ok = csv_reference::Read(text, expected);
    if (read != ok)
        Mismatch(read ? "the reader read what the reference refuses" : "the reader refused what the reference reads");
    if (!read) {
        if (error.empty() || error.find('\n') != error.npos)
            Mismatch("a refusal is not one line");
        return 0;
    }
    if (table.names != expected.names)
        Mismatch("the names");
    if (table.columns.size() != expected.columns.size())
        Mismatch("the number of columns");
    for (size_t c = 0; c < table.columns.size(); ++c) {
        if (table.columns[c].size() != expected.columns[c].size() ||
            (!table.columns[c].empty() &&
                std::memcmp(
                    table.columns[c].data(), expected.columns[c].data(), table.columns[c].size() * sizeof(float)) != 0))
            Mismatch("the values");
    }
    if (table.skippedLines != expected.skipped || table.firstSkippedLine != expected.firstSkipped)
        Mismatch("the lines passed over");

    static int file = memfd_create("csv", 0);
    if (file < 0 || ftruncate(file, 0) != 0 || pwrite(file, data, size, 0) != ssize_t(size))
        std::abort();
    std::string path = "/proc/self/fd/" + std::to_string(file);
    FormatOptions options;
    options.format = WaveFormat::Csv;
    FormatData got;
    // In pieces of a few bytes on a few threads, so that their edges fall
    // anywhere: inside quoted fields, on blank and comment lines.
    SetPieceParallelism(size > 0 ? 1 + data[size / 2] % 4 : 1, 1 + int64_t(size % 29));
    bool asFile = bool(ReadFormatFile(path.c_str(), options, got));
    SetPieceParallelism(0, 0);
    if (!asFile || got.format != WaveFormat::Csv || got.channels.size() != table.columns.size() ||
        size_t(got.count) != table.columns[0].size())
        Mismatch("as a file");
    for (size_t c = 0; c < got.channels.size(); ++c) {
        if (got.count > 0 &&
            std::memcmp(got.channels[c].samples.get(), table.columns[c].data(), size_t(got.count) * sizeof(float)) != 0)
            Mismatch("the values as a file");
    }
    return 0;
}
