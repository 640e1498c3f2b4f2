// SPDX-License-Identifier: GPL-3.0-or-later
#include "npy_reader.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>

namespace {

// The most channels a file may have: more is no waveform, and a header could
// otherwise ask for an array far larger than its data by a huge second size.
constexpr int64_t kMaxColumns = 1024;

// Puts n bytes (at most 8) together from the last to the first, so neither the machine's byte
// order nor p's alignment matters: the bytes 76 00 in hex give 0x0076, or 118.
uint64_t LittleEndian(const char *p, int n)
{
    uint64_t v = 0;
    for (int i = n - 1; i >= 0; --i)
        v = v << 8 | uint8_t(p[i]);
    return v;
}

// The header is a Python dict literal of three keys; this reads just that.
class HeaderParser {
public:
    explicit HeaderParser(std::string_view text) : m_text(text) {}

    // Keys may come in any order, and a repeated one replaces the earlier value. After a comma the
    // loop looks for '}' again, so the trailing comma in {'descr': '<f4', 'fortran_order': False,
    // 'shape': (3, 2), } passes. The outputs are written as their keys are met and may have
    // changed even when this returns false.
    bool Parse(std::string &descr, int &fortran, std::vector<int64_t> &shape, std::string &error)
    {
        // -1 means that the key has not been seen; the check after the dict relies on it.
        fortran = -1;
        bool haveShape = false;
        Space();
        if (!Take('{'))
            return Fail(error, "its header is no dict");
        for (;;) {
            Space();
            if (Take('}'))
                break;
            std::string key;
            if (!String(key))
                return Fail(error, "its header has a key that is no string");
            Space();
            if (!Take(':'))
                return Fail(error, "its header has no ':' after a key");
            Space();
            if (key == "descr") {
                if (!String(descr))
                    return Fail(error, "its header's descr is no string (a structured dtype is not read)");
            } else if (key == "fortran_order") {
                if (Word("True"))
                    fortran = 1;
                else if (Word("False"))
                    fortran = 0;
                else
                    return Fail(error, "its header's fortran_order is neither True nor False");
            } else if (key == "shape") {
                if (!Shape(shape))
                    return Fail(error, "its header's shape is no tuple of sizes");
                haveShape = true;
            } else {
                return Fail(error, "its header has a key other than descr, fortran_order and shape");
            }
            Space();
            if (Take(','))
                continue;
            Space();
            if (Take('}'))
                break;
            return Fail(error, "its header's dict is not closed");
        }
        Space();
        // The spaces and line feed that pad a header have been passed over by now, so whatever is
        // left is foreign text.
        if (m_pos != m_text.size())
            return Fail(error, "its header has more after its dict");
        if (descr.empty() || fortran < 0 || !haveShape)
            return Fail(error, "its header lacks descr, fortran_order or shape");
        return true;
    }

private:
    static bool Fail(std::string &error, const char *why)
    {
        error = why;
        return false;
    }
    void Space()
    {
        while (m_pos < m_text.size() && (m_text[m_pos] == ' ' || m_text[m_pos] == '\n' || m_text[m_pos] == '\t'))
            ++m_pos;
    }
    bool Take(char c)
    {
        if (m_pos < m_text.size() && m_text[m_pos] == c) {
            ++m_pos;
            return true;
        }
        return false;
    }
    bool Word(std::string_view w)
    {
        // m_pos never goes beyond the text's size, so substr does not throw; near the end it gives
        // a shorter piece, which fails the comparison. Only a prefix is matched: in "Truex" the x
        // is left for the caller, which refuses it as neither ',' nor '}'.
        if (m_text.substr(m_pos, w.size()) != w)
            return false;
        m_pos += w.size();
        return true;
    }
    bool String(std::string &out)
    {
        if (m_pos >= m_text.size() || (m_text[m_pos] != '\'' && m_text[m_pos] != '"'))
            return false;
        char quote = m_text[m_pos++];
        // The string ends at the next quote of the same kind; a backslash has no special meaning.
        size_t end = m_text.find(quote, m_pos);
        if (end == m_text.npos)
            return false;
        out = std::string(m_text.substr(m_pos, end - m_pos));
        m_pos = end + 1;
        return true;
    }
    bool Size(int64_t &n)
    {
        size_t start = m_pos;
        n = 0;
        while (m_pos < m_text.size() && m_text[m_pos] >= '0' && m_text[m_pos] <= '9') {
            // Checked before the multiplication: with n at most (max - 9) / 10, n * 10 plus any
            // digit still fits in an int64_t.
            if (n > (std::numeric_limits<int64_t>::max() - 9) / 10)
                return false;
            n = n * 10 + (m_text[m_pos++] - '0');
        }
        if (m_pos < m_text.size() && m_text[m_pos] == 'L')  // Python 2's long sizes
            ++m_pos;
        return m_pos > start;
    }
    // Takes "()", "(5,)" and "(3, 2)" alike, since ')' is looked for before each size. Up to eight
    // sizes are accepted, so that ParseNpy can name the number of dimensions when it refuses more
    // than two.
    bool Shape(std::vector<int64_t> &shape)
    {
        shape.clear();
        if (!Take('('))
            return false;
        for (;;) {
            Space();
            if (Take(')'))
                return true;
            int64_t n;
            if (!Size(n) || shape.size() >= 8)
                return false;
            shape.push_back(n);
            Space();
            if (Take(','))
                continue;
            Space();
            return Take(')');
        }
    }

    std::string_view m_text;
    size_t m_pos = 0;
};

// Text of the header as it may stand in a one-line message: short, and no
// control byte in it.
std::string Printable(std::string_view text)
{
    constexpr size_t kShown = 16;
    std::string out;
    for (char c : text.substr(0, kShown))
        out += (unsigned char)c < 0x20 || c == 0x7f ? '?' : c;
    return text.size() > kShown ? out + "..." : out;
}

}  // namespace

bool ParseNpy(std::string_view bytes, NpyArray &array, std::string &error)
{
    return ParseNpy(bytes, bytes.size(), array, error);
}

uint64_t NpyHeaderBytes(std::string_view start)
{
    // Six bytes of signature and two of version come before the length field, which has two bytes
    // in version 1 and is taken as four in others. A version 1 file whose field holds 118 gives 8
    // + 2 + 118 = 128. The signature and version are not checked here; ParseNpy does that.
    if (start.size() < 8)
        return 0;
    int major = uint8_t(start[6]);
    size_t lengthSize = major == 1 ? 2 : 4;
    if (start.size() < 8 + lengthSize)
        return 0;
    return 8 + lengthSize + LittleEndian(start.data() + 8, int(lengthSize));
}

bool ParseNpy(std::string_view bytes, uint64_t fileSize, NpyArray &array, std::string &error)
{
    // Fields are filled in as the checks pass, so after a refusal array may be half set and must
    // not be used.
    array = NpyArray();
    // Keeps fileSize at or above the bytes in hand. The header is later shown to lie within bytes,
    // so fileSize - array.dataOffset cannot wrap below zero.
    fileSize = std::max<uint64_t>(fileSize, bytes.size());
    if (bytes.size() < 10 || bytes.substr(0, 6) != "\x93NUMPY") {
        error = "no .npy file: it does not begin with the .npy signature";
        return false;
    }
    int major = uint8_t(bytes[6]);
    size_t lengthSize = major == 1 ? 2 : major == 2 || major == 3 ? 4 : 0;
    if (lengthSize == 0) {
        error = "a .npy file of version " + std::to_string(major) + ", which is not read (1 to 3 are)";
        return false;
    }
    if (bytes.size() < 8 + lengthSize) {
        error = "a truncated .npy file: it ends inside its header";
        return false;
    }
    uint64_t headerSize = LittleEndian(bytes.data() + 8, int(lengthSize));
    size_t headerStart = 8 + lengthSize;
    // Compared by subtraction, which cannot wrap because the check above made sure of headerStart
    // bytes; adding a header size from the file to an offset is left until it is known to fit.
    if (headerSize > bytes.size() - headerStart) {
        error = "a truncated .npy file: it ends inside its header";
        return false;
    }
    std::string descr;
    int fortran;
    std::vector<int64_t> shape;
    if (!HeaderParser(bytes.substr(headerStart, headerSize)).Parse(descr, fortran, shape, error))
        return false;
    if (descr == "<f4" || descr == "<f8" || descr == "<i2") {
        // The three accepted strings all have this form: '<f8' gives kind 'f' and itemSize 8.
        array.kind = descr[1];
        array.itemSize = descr[2] - '0';
    } else {
        error = "its dtype " + Printable(descr) + " is not read: only little-endian float32, float64 and int16 are";
        if (descr.size() == 3 && descr[0] == '>')
            error += " (this one is big-endian)";
        return false;
    }
    if (fortran) {
        error = "its array is in Fortran order; only C order is read";
        return false;
    }
    if (shape.empty() || shape.size() > 2) {
        error = "its array has " + std::to_string(shape.size()) + " dimensions; one or two are read";
        return false;
    }
    // A single row (1 x N, as a row vector is saved) is one channel's N
    // samples, laid out as a column's are, not N channels of one sample each.
    if (shape.size() == 2 && shape[0] == 1)
        shape = {shape[1]};
    // Zero rows are accepted, as from shape (0,), and then no data bytes may follow the header.
    // Sizes are never negative, because the parser takes digits without a sign.
    array.rows = shape[0];
    array.columns = shape.size() == 2 ? shape[1] : 1;
    if (array.columns == 0 || array.columns > kMaxColumns) {
        error = "its array has " + std::to_string(array.columns) + " columns; 1 to " + std::to_string(kMaxColumns) +
            " are read";
        return false;
    }
    // Has to come before the data size is worked out, as that product relies on this limit and the
    // one on columns.
    if (array.rows > std::numeric_limits<int32_t>::max()) {
        error = "its array has more than " + std::to_string(std::numeric_limits<int32_t>::max()) + " rows";
        return false;
    }
    array.dataOffset = headerStart + headerSize;
    // At most 2^31 rows of 1024 columns of 8 bytes: no overflow.
    uint64_t dataSize = uint64_t(array.rows) * uint64_t(array.columns) * uint64_t(array.itemSize);
    uint64_t have = fileSize - array.dataOffset;
    if (have < dataSize) {
        error = "a truncated .npy file: its header gives " + std::to_string(dataSize) + " bytes of data, it holds " +
            std::to_string(have);
        return false;
    }
    if (have > dataSize) {
        error = "a .npy file with " + std::to_string(have - dataSize) + " bytes after the data its header gives";
        return false;
    }
    return true;
}

// Neither row, column nor the length of bytes is checked: both indices must lie within the parsed
// array, and bytes must hold the data itself, not just the start that was enough for ParseNpy.
double NpyValue(std::string_view bytes, const NpyArray &array, int64_t row, int64_t column)
{
    // Rows lie one after another. With 2 columns of 4 bytes and dataOffset 128, row 3, column 1 is
    // item 7, at byte 128 + 28 = 156.
    const char *p = bytes.data() + array.dataOffset + size_t(row * array.columns + column) * size_t(array.itemSize);
    uint64_t bits = LittleEndian(p, array.itemSize);
    // Going through int16_t brings the sign back: the bits 0xFFFE become -2, where a direct
    // conversion to double would give 65534.
    if (array.kind == 'i')
        return double(int16_t(uint16_t(bits)));
    if (array.itemSize == 4) {
        float f;
        auto b = uint32_t(bits);
        // Copies the bit pattern; a cast would convert the integer's value instead.
        std::memcpy(&f, &b, sizeof f);
        return f;
    }
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
}
