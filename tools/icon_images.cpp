// SPDX-License-Identifier: GPL-3.0-or-later
// Writes the images of an icon file as the PNG files of an icon theme:
//   icon_images <file.ico> <folder> <name> [<file.svg> <size>...]
//     ->  <folder>/<n>x<n>/apps/<name>.png
// for each size in the file, the deepest image of that size; and for each
// size after the SVG file, that drawing rendered at that size.
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QSvgRenderer>
#include <map>

int main(int argc, char **argv)
{
    if (argc < 4 || argc == 5)
        return 2;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QImageReader reader(QString::fromLocal8Bit(argv[1]));
    std::map<int, QImage> best;
    for (int i = 0; i < reader.imageCount(); ++i) {
        reader.jumpToImage(i);
        QImage image = reader.read();
        if (image.isNull() || image.width() != image.height())
            continue;
        QImage &kept = best[image.width()];
        if (kept.isNull() || image.depth() > kept.depth() || image.hasAlphaChannel() > kept.hasAlphaChannel())
            kept = image;
    }
    if (best.empty())
        return 1;
    if (argc > 5) {
        QSvgRenderer drawing(QString::fromLocal8Bit(argv[4]));
        if (!drawing.isValid())
            return 1;
        for (int i = 5; i < argc; ++i) {
            int size = QString(argv[i]).toInt();
            if (size <= 0)
                return 2;
            QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::transparent);
            QPainter painter(&image);
            drawing.render(&painter);
            painter.end();
            best[size] = image;
        }
    }
    for (const auto &[size, image] : best) {
        QDir out(QString("%1/%2x%2/apps").arg(QString::fromLocal8Bit(argv[2])).arg(size));
        out.mkpath(".");
        if (!image.convertToFormat(QImage::Format_ARGB32).save(out.filePath(QString(argv[3]) + ".png")))
            return 1;
    }
    return 0;
}
