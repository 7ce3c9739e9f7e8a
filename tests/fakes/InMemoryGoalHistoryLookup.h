// SPDX-FileCopyrightText: 2026 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "Gate.h"
#include "goals/GoalHistoryLookup.h"

#include <QCoroSignal>
#include <QSet>

#include <memory>

// Goal records held in memory, read a month at a time. While held, reads wait until
// release(), so a test can act while they are under way.
class InMemoryGoalHistoryLookup : public GoalHistoryLookup
{
public:
    QCoro::Task<GoalMonthRecords> fetchMonth(int year, int month) override
    {
        monthsRead.append(QDate(year, month, 1));
        if (m_held)
            co_await qCoro(m_gate.get(), &Gate::opened);
        co_return answer(year, month);
    }

    void hold()
    {
        m_held = true;
        m_gate = std::make_unique<Gate>();
    }
    void release()
    {
        m_held = false;
        m_gate->open();
    }

    QSet<QDate> complete;
    // When set, every read fails with this text.
    QString failure;
    // The first day of each month read, in order.
    QList<QDate> monthsRead;

private:
    GoalMonthRecords answer(int year, int month) const
    {
        if (!failure.isEmpty())
            return GoalMonthRecords{{}, failure};
        GoalMonthRecords records;
        for (const QDate &day : complete)
            if (day.year() == year && day.month() == month)
                records.completeDays.append(day);
        return records;
    }

    bool m_held = false;
    std::unique_ptr<Gate> m_gate;
};
