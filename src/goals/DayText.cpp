// SPDX-FileCopyrightText: 2026 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "DayText.h"

#include "SystemTimeZone.h"

namespace DayText {

QDate dayOf(const QDateTime &moment)
{
    return moment.toTimeZone(SystemTimeZone::zone()).date();
}

QString of(const QDateTime &moment)
{
    return dayOf(moment).toString(QStringLiteral("MM-dd-yy"));
}

Clock systemClock()
{
    // In UTC: the local time would pass through the process's TZ.
    return [] { return QDateTime::currentDateTimeUtc(); };
}

QDate serverDay(const QDateTime &serverTime, const QDateTime &now)
{
    if (!serverTime.isValid() || qAbs(now.secsTo(serverTime)) <= clockSkewToleranceSeconds)
        return {};
    return dayOf(serverTime);
}

} // namespace DayText
