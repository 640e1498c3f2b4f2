// SPDX-License-Identifier: GPL-3.0-or-later
// Why a file cannot be read, in the few words a message ends with, so that
// the viewer and its command line say more than that the reading failed.
#pragma once

#include <QString>

// "no such file", "is a folder", "permission denied", "is not a regular
// file", or the system's own words for another failure; empty when the file
// opens for reading.
QString WhyUnreadable(const QString &path);
