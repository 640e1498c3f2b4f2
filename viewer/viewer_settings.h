// SPDX-License-Identifier: GPL-3.0-or-later
// What the viewer keeps for its next start: the folder files were last
// opened from, the output range and clock period chosen, and the files
// opened lately. They live in tandrel-view.conf in the user's config folder
// ($XDG_CONFIG_HOME, by default ~/.config). Only the window a person runs
// keeps them: the console stores nothing, nor do the viewer's scripts.
#pragma once

#include <QSettings>
#include <QStringList>

class ViewerSettings {
public:
    static constexpr int kRecentFiles = 10;

    ViewerSettings();

    QString Folder() const;
    void SetFolder(const QString &folder);
    // The range's library code, or -1 when none was kept.
    int RangeCode() const;
    void SetRangeCode(int code);
    // The clock period in microseconds, or 0 when none was kept.
    double ClockUs() const;
    void SetClockUs(double clockUs);
    // The latest first.
    QStringList RecentFiles() const;
    void SetRecentFiles(const QStringList &paths);

private:
    QSettings m_settings;
};
