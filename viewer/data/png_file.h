// SPDX-License-Identifier: GPL-3.0-or-later
// Writes an image as a PNG file, quickly: each row filtered against the one
// above it and compressed at zlib's fastest level, rather than every filter
// tried on every row and compressed hard, which took several times as long
// as drawing the plot. The pixels are the image's, exactly.
#pragma once

#include <QImage>
#include <QString>
#include <utility>
#include <vector>

// The image's pixels (with its alpha channel if it has one), its resolution,
// and each text as a text chunk of that key. False if the file cannot be
// written.
bool WritePngFile(const QImage &image, const QString &path, const std::vector<std::pair<QString, QString>> &texts);
