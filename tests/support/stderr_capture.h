// SPDX-License-Identifier: GPL-3.0-or-later
// Standard error, taken into a file while a Stderr lives, to read what the
// library says there.
#pragma once

#include <QFile>
#include <QString>
#include <QTemporaryFile>
#include <cstdio>
#include <unistd.h>

class Stderr {
public:
    Stderr()
    {
        m_file.open();
        std::fflush(stderr);
        m_saved = dup(2);
        dup2(m_file.handle(), 2);
    }
    ~Stderr()
    {
        std::fflush(stderr);
        dup2(m_saved, 2);
        close(m_saved);
    }
    Stderr(const Stderr &) = delete;
    Stderr &operator=(const Stderr &) = delete;

    QString Text()
    {
        std::fflush(stderr);
        QFile read(m_file.fileName());
        read.open(QIODevice::ReadOnly);
        return QString::fromUtf8(read.readAll());
    }

private:
    QTemporaryFile m_file;
    int m_saved = -1;
};
