// SPDX-License-Identifier: GPL-3.0-or-later
#include "viewer_settings.h"

// An organisation name alone names the file after the program: tandrel-view.conf.
ViewerSettings::ViewerSettings()
    : m_settings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("tandrel-view"))
{
}

QString ViewerSettings::Folder() const
{
    return m_settings.value(QStringLiteral("folder")).toString();
}

void ViewerSettings::SetFolder(const QString &folder)
{
    m_settings.setValue(QStringLiteral("folder"), folder);
}

int ViewerSettings::RangeCode() const
{
    bool ok;
    // toInt clears ok both for a missing key and for text that is no whole number, so a damaged
    // entry also reads as none kept.
    int code = m_settings.value(QStringLiteral("range")).toInt(&ok);
    return ok ? code : -1;
}

void ViewerSettings::SetRangeCode(int code)
{
    m_settings.setValue(QStringLiteral("range"), code);
}

double ViewerSettings::ClockUs() const
{
    // A missing or unreadable entry converts to 0, which is what stands for none.
    return m_settings.value(QStringLiteral("clock_us")).toDouble();
}

void ViewerSettings::SetClockUs(double clockUs)
{
    m_settings.setValue(QStringLiteral("clock_us"), clockUs);
}

QStringList ViewerSettings::RecentFiles() const
{
    // Cut on reading as well as on writing, as the file may hold a longer list than SetRecentFiles
    // would have stored.
    return m_settings.value(QStringLiteral("recent_files")).toStringList().mid(0, kRecentFiles);
}

void ViewerSettings::SetRecentFiles(const QStringList &paths)
{
    m_settings.setValue(QStringLiteral("recent_files"), paths.mid(0, kRecentFiles));
}
