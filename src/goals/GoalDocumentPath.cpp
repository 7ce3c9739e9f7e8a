// SPDX-FileCopyrightText: 2026 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "GoalDocumentPath.h"

// The padding matters because the path is the record's key: 7 March 2026 ends in "2026/03/07".
QString goalDocumentPath(const QString &uid, const QDate &date)
{
    return QStringLiteral("Users/%1/GoalCompletionDates/%2/%3/%4")
        .arg(uid)
        .arg(date.year())
        .arg(date.month(), 2, 10, QLatin1Char('0'))
        .arg(date.day(), 2, 10, QLatin1Char('0'));
}

// Has to equal the path above without its day segment, as in "2026/03", or listings miss the
// records.
QString goalMonthPath(const QString &uid, int year, int month)
{
    return QStringLiteral("Users/%1/GoalCompletionDates/%2/%3")
        .arg(uid)
        .arg(year)
        .arg(month, 2, 10, QLatin1Char('0'));
}
