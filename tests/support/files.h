// SPDX-License-Identifier: GPL-3.0-or-later
// Waveform files on disk for tests, and choosing them in the file chooser.
#pragma once

#include <QFileDialog>
#include <QLineEdit>
#include <QTemporaryDir>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "modal.h"

inline std::string WriteFile(const QTemporaryDir &dir, const std::string &name, const std::string &bytes)
{
    std::string path = dir.filePath(QString::fromStdString(name)).toStdString();
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    return path;
}

// Samples one a line, each written so that it reads back as the same float.
inline QString WriteSamples(const QTemporaryDir &dir, const char *name, const std::vector<float> &values)
{
    QString path = dir.filePath(QString::fromLatin1(name));
    std::FILE *f = std::fopen(path.toLocal8Bit().constData(), "wb");
    for (float v : values)
        std::fprintf(f, "%.9g\n", v);
    std::fclose(f);
    return path;
}

// Answers the next file chooser by typing name into its name box and
// pressing Enter, as an operator would; an empty name cancels it. Keeps the
// chooser's settings in *seen if asked.
inline void ChooseFile(const QString &name, QFileDialog **seen = nullptr)
{
    WhenModal<QFileDialog>([name, seen](QFileDialog *chooser) {
        if (seen)
            *seen = chooser;
        if (name.isEmpty()) {
            QTest::keyClick(chooser, Qt::Key_Escape);
            return;
        }
        auto *edit = chooser->findChild<QLineEdit *>("fileNameEdit");
        edit->setText(name);
        QTest::keyClick(edit, Qt::Key_Return);
    });
}
