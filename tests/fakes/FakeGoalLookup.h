// SPDX-FileCopyrightText: 2026 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "Gate.h"
#include "goals/GoalLookup.h"

#include <QCoroSignal>
#include <QDate>
#include <QList>
#include <QObject>
#include <QPointer>

// Goal lookups whose answers the test gives by hand, in any order.
class FakeGoalLookup : public QObject, public GoalLookup
{
    Q_OBJECT
public:
    // One entry per fetch, appended and not removed here, so an index handed out by asked() keeps
    // naming the same lookup.
    struct Lookup
    {
        QDate day;
        bool answered = false;
        GoalLookupResult result;
        QPointer<Gate> gate;
    };

    QCoro::Task<GoalLookupResult> fetchGoalsStatus(QDate day) override
    {
        const qsizetype index = lookups.size();
        auto *gate = new Gate;
        lookups.append({day, false, {}, gate});
        // The entry is in the list before the signal goes out, so a directly connected slot may
        // call answer(index) at once. The gate is then already open, and waiting for its signal
        // would never end.
        Q_EMIT asked(index);
        if (!gate->isOpen())
            co_await qCoro(gate, &Gate::opened);
        gate->deleteLater();
        co_return lookups[index].result;
    }

    void answer(qsizetype index, bool complete)
    {
        answer(index, GoalLookupResult::of(complete, std::nullopt, false));
    }
    // A lookup that failed: counts as not complete, with a reason to show.
    void fail(qsizetype index, const QString &message)
    {
        answer(index, GoalLookupResult::of(false, message, true));
    }
    void answer(qsizetype index, GoalLookupResult result)
    {
        Q_ASSERT(index < lookups.size() && !lookups[index].answered);
        lookups[index].answered = true;
        // The result is stored before the gate opens, because the waiting fetch reads it from the
        // list once it is woken.
        lookups[index].result = std::move(result);
        if (lookups[index].gate)
            lookups[index].gate->open();
        Q_EMIT answeredSignal();
    }

    QList<Lookup> lookups;

Q_SIGNALS:
    void asked(qsizetype index);
    void answeredSignal();
};
