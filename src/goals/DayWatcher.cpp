// SPDX-FileCopyrightText: 2026 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "DayWatcher.h"

// m_clock must stay declared before m_day, which is read through it here; this first day sets the
// baseline without a signal.
DayWatcher::DayWatcher(Clock clock, std::chrono::milliseconds interval, QObject *parent)
    : QObject(parent), m_clock(std::move(clock)), m_day(DayText::of(m_clock()))
{
    m_timer.setInterval(interval);
    connect(&m_timer, &QTimer::timeout, this, &DayWatcher::look);
    m_timer.start();
}

void DayWatcher::look()
{
    const QString day = DayText::of(m_clock());
    if (day == m_day)
        return;
    // Stored first, so a slot that calls day() gets the new text.
    m_day = day;
    Q_EMIT dayChanged(day);
}
