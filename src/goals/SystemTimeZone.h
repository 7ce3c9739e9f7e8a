// SPDX-FileCopyrightText: 2026 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QByteArray>
#include <QString>
#include <QTimeZone>

// The time zone the computer's day is counted in: the system's, as /etc/localtime names it
// (set by an administrator or the time service). Never the process's TZ variable, which
// whoever starts the process chooses, and which would move the day to one with complete
// goals.
namespace SystemTimeZone {

// Looked up on each call, so a window open across a change of the system's zone follows it.
QTimeZone zone();

// Tests fix the zone; an invalid zone brings back the system's.
void setForTesting(const QTimeZone &zone);

// The IANA id of a zone file's path ("/usr/share/zoneinfo/Europe/Berlin" is
// "Europe/Berlin"; the posix/ and right/ variants count as the plain zone), or empty when
// the path is not below a zoneinfo directory.
QByteArray idOfZoneFile(const QString &path);

} // namespace SystemTimeZone
