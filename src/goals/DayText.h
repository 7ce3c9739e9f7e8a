// SPDX-FileCopyrightText: 2026 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QDateTime>
#include <QString>

#include <functional>

// Supplies "now"; tests replace it to cross midnight on purpose.
using Clock = std::function<QDateTime()>;

namespace DayText {

// The computer's date at `moment`: in the system's time zone, never the process's TZ.
QDate dayOf(const QDateTime &moment);

// The day as stored in the preferences: "MM-dd-yy" of dayOf(moment).
QString of(const QDateTime &moment);

Clock systemClock();

// The server's and the computer's clocks may differ this much before the server's day
// decides.
constexpr int clockSkewToleranceSeconds = 5 * 60;

// The server's day (dayOf its time) when its clock (an answer's Date) and `now` differ by
// more than the tolerance, else invalid: the computer's day stands. A computer's clock set
// back to a day whose goals were complete must not decide.
QDate serverDay(const QDateTime &serverTime, const QDateTime &now);

} // namespace DayText
