// SPDX-FileCopyrightText: 2026 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "DayText.h"

namespace DayText {

QString of(const QDateTime &moment)
{
    return moment.toLocalTime().date().toString(QStringLiteral("MM-dd-yy"));
}

Clock systemClock()
{
    return [] { return QDateTime::currentDateTime(); };
}

QDate serverDay(const QDateTime &serverTime, const QDateTime &now)
{
    if (!serverTime.isValid() || qAbs(now.secsTo(serverTime)) <= clockSkewToleranceSeconds)
        return {};
    return serverTime.toLocalTime().date();
}

} // namespace DayText
