// SPDX-License-Identifier: GPL-3.0-or-later
// Tells when an open file changes on disk, once the change has settled:
// written in place, emptied, or replaced by another file renamed onto its
// name, as editors and tools that save safely do.
#pragma once

#include <QFileSystemWatcher>
#include <QHash>
#include <QSet>
#include <QTimer>

class FileWatch : public QObject {
    Q_OBJECT
public:
    // How long a file must stay unchanged before it is reported, so that a
    // file being written is read once it is whole rather than at each write.
    static constexpr int kSettleMs = 150;

    explicit FileWatch(QObject *parent = nullptr);

    void Watch(const QString &path);
    void Forget(const QString &path);

signals:
    // The file at path, which exists, is no longer the one last seen.
    void Changed(const QString &path);
    // The file at path is gone; Changed follows if a file of that name comes back.
    void Removed(const QString &path);

private:
    // What tells one state of a file from another without reading it.
    struct Stamp {
        qint64 inode = -1, size = -1, modifiedNs = -1;
        bool operator==(const Stamp &) const = default;
    };
    static Stamp StampOf(const QString &path);

    void Touched();
    void Settled();

    QFileSystemWatcher m_watcher;
    QTimer m_settle;
    QHash<QString, Stamp> m_seen;  // every file watched, as last reported
};
