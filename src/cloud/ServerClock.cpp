// SPDX-FileCopyrightText: 2026 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "ServerClock.h"

#include <time.h>

void ServerClock::observe(const QDateTime &serverTime)
{
    if (!serverTime.isValid())
        return;
    m_serverTime = serverTime.toUTC();
    m_observedAtMs = sinceBootMs();
}

QDateTime ServerClock::now() const
{
    if (!m_serverTime.isValid())
        return {};
    return m_serverTime.addMSecs(sinceBootMs() - m_observedAtMs);
}

qint64 ServerClock::sinceBootMs()
{
    // Counts through a suspend, unlike the monotonic clock, and no one can set it.
    timespec time{};
    clock_gettime(CLOCK_BOOTTIME, &time);
    return qint64(time.tv_sec) * 1000 + time.tv_nsec / 1000000;
}
