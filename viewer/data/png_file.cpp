// SPDX-License-Identifier: GPL-3.0-or-later
#include "png_file.h"

#include <QFile>
#include <algorithm>
#include <csetjmp>
#include <png.h>

namespace {

// libpng's output into a QFile, so that the name is opened as Qt opens it.
void WriteData(png_structp png, png_bytep data, png_size_t length)
{
    auto *file = static_cast<QFile *>(png_get_io_ptr(png));
    if (file->write(reinterpret_cast<const char *>(data), qint64(length)) != qint64(length))
        png_error(png, "write failed");
}

void Flush(png_structp)
{
}

// Latin-1 texts go in tEXt chunks, as every reader takes them; others in
// iTXt, as UTF-8.
struct TextChunk {
    QByteArray key, value;
    bool utf8;
};

// The file's chunks and rows, in a function of its own that holds nothing a
// long jump from libpng could leave half made.
bool WriteChunks(QFile &file, const QImage &rows, bool alpha, const QImage &image, png_text *text, int texts)
{
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    // libpng reports its errors by a long jump back here.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, &file, WriteData, Flush);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_UP);
    png_set_compression_level(png, 1);
    png_set_IHDR(png, info, png_uint_32(rows.width()), png_uint_32(rows.height()), 8,
        alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_BASE,
        PNG_FILTER_TYPE_BASE);
    if (image.dotsPerMeterX() > 0 && image.dotsPerMeterY() > 0)
        png_set_pHYs(
            png, info, png_uint_32(image.dotsPerMeterX()), png_uint_32(image.dotsPerMeterY()), PNG_RESOLUTION_METER);
    if (texts > 0)
        png_set_text(png, info, text, texts);
    png_write_info(png, info);
    for (int y = 0; y < rows.height(); ++y)
        png_write_row(png, rows.constScanLine(y));
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

}  // namespace

bool WritePngFile(const QImage &image, const QString &path, const std::vector<std::pair<QString, QString>> &texts)
{
    bool alpha = image.hasAlphaChannel();
    // Bytes in PNG's order, red first, on every byte order.
    const QImage rows = image.convertToFormat(alpha ? QImage::Format_RGBA8888 : QImage::Format_RGB888);
    std::vector<TextChunk> chunks;
    for (const auto &[key, value] : texts) {
        bool latin1 = std::all_of(value.cbegin(), value.cend(), [](QChar c) { return c.unicode() < 0x100; });
        chunks.push_back({key.left(79).toLatin1(), latin1 ? value.toLatin1() : value.toUtf8(), !latin1});
    }
    std::vector<png_text> text(chunks.size());
    for (size_t i = 0; i < chunks.size(); ++i) {
        text[i] = png_text{};
        text[i].compression = chunks[i].utf8 ? PNG_ITXT_COMPRESSION_NONE : PNG_TEXT_COMPRESSION_NONE;
        text[i].key = chunks[i].key.data();
        text[i].text = chunks[i].value.data();
        (chunks[i].utf8 ? text[i].itxt_length : text[i].text_length) = size_t(chunks[i].value.size());
    }
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && WriteChunks(file, rows, alpha, image, text.data(), int(text.size())) &&
        file.flush() && file.error() == QFileDevice::NoError;
}
