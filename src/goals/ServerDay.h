// SPDX-FileCopyrightText: 2027 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "DayText.h"

#include <QDate>
#include <QDateTime>

class ServerClock;

// Which day the goals count for: this computer's, unless the server's clock (an answer's
// Date) and this computer's differ by more than DayText::clockSkewToleranceSeconds; then the
// server's day decides. A computer's clock set back to a day whose goals were complete must
// not decide.
class ServerDay
{
public:
    // serverClock: the cloud's clock as the answers so far told it; may be null (then the
    // computer's day stands). Outlives this.
    explicit ServerDay(const ServerClock *serverClock = nullptr,
                       Clock clock = DayText::systemClock());

    // For one answer: the server's day at its Date `serverTime` when that and `now` disagree
    // (DayText::serverDay), else invalid; said in the log when it decides.
    static QDate ofAnswer(const QDateTime &serverTime, const QDateTime &now);

    // Today as the goals count it now.
    QDate today() const;
    // The server's day now when the clocks disagree and it is not the computer's day at
    // `now` (the clock's time when not given), else invalid.
    QDate serverDayIfOther() const { return serverDayIfOther(m_clock()); }
    QDate serverDayIfOther(const QDateTime &now) const;
    // The computer's day now.
    QDate computerDay() const { return DayText::dayOf(m_clock()); }

    QDateTime now() const { return m_clock(); }
    void setClock(Clock clock) { m_clock = std::move(clock); }

private:
    const ServerClock *m_serverClock;
    Clock m_clock;
};
