// SPDX-FileCopyrightText: 2027 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "ServerDay.h"

#include "base/Logging.h"
#include "cloud/ServerClock.h"

// Decides which day it is when this computer's clock and the server's may disagree. today() reads
// the local clock once and hands that moment on, so both days are judged from the same instant.
// serverDayIfOther() gives a valid date only when the server's day differs from the local one;
// otherwise today() uses the local day.
ServerDay::ServerDay(const ServerClock *serverClock, Clock clock)
    : m_serverClock(serverClock), m_clock(std::move(clock))
{}

QDate ServerDay::ofAnswer(const QDateTime &serverTime, const QDateTime &now)
{
    const QDate day = DayText::serverDay(serverTime, now);
    if (!day.isValid())
        return {};
    // Positive when the server is later: 23:59:30 here against 00:00:10 there gives 40, logged as
    // 40 s behind.
    const qint64 skew = now.secsTo(serverTime);
    qCWarning(lcGoals).noquote() << QStringLiteral(
                                        "This computer's clock is %1 s %2 the server's; the "
                                        "server's day decides")
                                        .arg(qAbs(skew))
                                        .arg(skew > 0 ? QStringLiteral("behind")
                                                      : QStringLiteral("ahead of"));
    return day;
}

QDate ServerDay::serverDayIfOther(const QDateTime &now) const
{
    const QDate serverDate =
        DayText::serverDay(m_serverClock ? m_serverClock->now() : QDateTime(), now);
    return serverDate.isValid() && serverDate != DayText::dayOf(now) ? serverDate : QDate();
}

QDate ServerDay::today() const
{
    const QDateTime now = m_clock();
    const QDate serverDate = serverDayIfOther(now);
    return serverDate.isValid() ? serverDate : DayText::dayOf(now);
}
