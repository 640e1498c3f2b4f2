// SPDX-License-Identifier: GPL-3.0-or-later
// The viewer's PNG files, read back by Qt's own reader: every pixel as it
// was drawn, the alpha channel too where there is one, and each text.
#include <QPainter>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include "png_file.h"

// Each data row gives a pixel format, a size and a title, from which an image is made, passed to
// WritePngFile with two texts and loaded again through QImage for comparison. A second test wants
// false for a path that cannot be opened. Both write inside a QTemporaryDir, which is removed as
// the function returns.
class TestPngFile : public QObject {
    Q_OBJECT

private slots:
    void readsBackAsWritten_data()
    {
        QTest::addColumn<QImage::Format>("format");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QString>("title");
        QTest::newRow("opaque") << QImage::Format_RGB32 << QSize(1200, 600) << QStringLiteral("wave.csv");
        QTest::newRow("alpha") << QImage::Format_ARGB32 << QSize(101, 37) << QStringLiteral("wave.csv");
        // PNG stores colour not multiplied by alpha, so these pixels have to be converted on the
        // way out.
        QTest::newRow("premultiplied alpha")
            << QImage::Format_ARGB32_Premultiplied << QSize(64, 64) << QStringLiteral("±5 V, 250 µs");
        QTest::newRow("one pixel, a title beyond Latin-1")
            << QImage::Format_RGB32 << QSize(1, 1) << QStringLiteral("波形データ.csv");
        // A null QString equals an empty one, so the title may come back empty or be absent.
        QTest::newRow("no title") << QImage::Format_RGB32 << QSize(3, 200) << QString();
    }

    void readsBackAsWritten()
    {
        QFETCH(QImage::Format, format);
        QFETCH(QSize, size);
        QFETCH(QString, title);
        // Noise, so that no row is like the one above it, then a drawing on it, as a plot is.
        QImage image(size, format);
        // Seeded by the width, so a row's noise is the same on every run.
        QRandomGenerator random(size.width());
        for (int y = 0; y < size.height(); ++y)
            for (int x = 0; x < size.width(); ++x)
                image.setPixel(x, y, image.hasAlphaChannel() ? random.generate() : random.generate() | 0xff000000u);
        {
            // The block ends the painter before the image is written and compared.
            QPainter painter(&image);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(QPen(QColor(31, 119, 180, 160), 2));
            painter.drawEllipse(QRectF(QPointF(0, 0), QSizeF(size)).adjusted(2, 2, -2, -2));
        }
        QTemporaryDir dir;
        QString path = dir.filePath(QStringLiteral("out.png"));
        QVERIFY(WritePngFile(image, path,
            {{QStringLiteral("Description"), QStringLiteral("range -5 - +5V, clock period 250 µs")},
                {QStringLiteral("Title"), title}}));
        QImage back(path);
        QVERIFY(!back.isNull());
        // An opaque image must not gain an alpha channel, even one that is 255 throughout.
        QCOMPARE(back.hasAlphaChannel(), image.hasAlphaChannel());
        // The reader picks its own format, so both sides are brought to one before comparing.
        QCOMPARE(back.convertToFormat(QImage::Format_ARGB32), image.convertToFormat(QImage::Format_ARGB32));
        QCOMPARE(back.text(QStringLiteral("Title")), title);
        QCOMPARE(back.text(QStringLiteral("Description")), QStringLiteral("range -5 - +5V, clock period 250 µs"));
    }

    void saysWhenTheFileCannotBeWritten()
    {
        QTemporaryDir dir;
        QImage image(10, 10, QImage::Format_RGB32);
        image.fill(Qt::white);
        QVERIFY(!WritePngFile(image, dir.filePath(QStringLiteral("no/such/folder/out.png")), {}));
    }
};

QTEST_MAIN(TestPngFile)
#include "test_png_file.moc"
