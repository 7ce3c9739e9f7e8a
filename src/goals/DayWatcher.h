// SPDX-FileCopyrightText: 2026 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "DayText.h"

#include <QObject>
#include <QTimer>

#include <chrono>

// Notices when the local day changes: at midnight, after a resume from suspend that
// crossed midnight, or after a clock or time-zone change. It compares day texts on a
// short timer rather than aiming one long timer at midnight, which a suspend or a clock
// step would throw off.
class DayWatcher : public QObject
{
    Q_OBJECT
public:
    explicit DayWatcher(Clock clock = DayText::systemClock(),
                        std::chrono::milliseconds interval = std::chrono::seconds(30),
                        QObject *parent = nullptr);

    QString day() const { return m_day; }

Q_SIGNALS:
    void dayChanged(const QString &day);

private:
    void look();

    Clock m_clock;
    QTimer m_timer;
    QString m_day;
};
