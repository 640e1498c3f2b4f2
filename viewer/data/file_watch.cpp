// SPDX-License-Identifier: GPL-3.0-or-later
#include "file_watch.h"

#include <QFileInfo>
#include <sys/stat.h>

FileWatch::FileWatch(QObject *parent) : QObject(parent)
{
    m_settle.setSingleShot(true);
    m_settle.setInterval(kSettleMs);
    connect(&m_settle, &QTimer::timeout, this, &FileWatch::Settled);
    // A file renamed onto the name is a new file that the watch on the old
    // one does not see: its folder's change does.
    connect(&m_watcher, &QFileSystemWatcher::fileChanged, this, &FileWatch::Touched);
    // Not put off again by each change in a busy folder, only by the file's own.
    connect(&m_watcher, &QFileSystemWatcher::directoryChanged, this, [this] {
        if (!m_settle.isActive())
            m_settle.start();
    });
}

void FileWatch::Watch(const QString &path)
{
    m_seen[path] = StampOf(path);
    m_watcher.addPath(path);
    m_watcher.addPath(QFileInfo(path).absolutePath());
}

void FileWatch::Forget(const QString &path)
{
    m_seen.remove(path);
    m_watcher.removePath(path);
    QString folder = QFileInfo(path).absolutePath();
    for (auto it = m_seen.cbegin(); it != m_seen.cend(); ++it)
        if (QFileInfo(it.key()).absolutePath() == folder)
            return;
    m_watcher.removePath(folder);
}

FileWatch::Stamp FileWatch::StampOf(const QString &path)
{
    struct stat s;
    if (::stat(path.toLocal8Bit().constData(), &s) != 0)
        return {};
    return {qint64(s.st_ino), qint64(s.st_size), qint64(s.st_mtim.tv_sec) * 1000000000 + s.st_mtim.tv_nsec};
}

void FileWatch::Touched()
{
    m_settle.start();
}

void FileWatch::Settled()
{
    QStringList changed, removed;
    for (auto it = m_seen.begin(); it != m_seen.end(); ++it) {
        Stamp now = StampOf(it.key());
        if (now == it.value())
            continue;
        it.value() = now;
        if (now.inode < 0) {
            removed << it.key();
            continue;
        }
        // Watched anew: the watch was on the file that had this name before.
        m_watcher.removePath(it.key());
        m_watcher.addPath(it.key());
        changed << it.key();
    }
    // Told after the scan, since a receiver may watch or forget files.
    for (const QString &path : changed)
        emit Changed(path);
    for (const QString &path : removed)
        emit Removed(path);
}
