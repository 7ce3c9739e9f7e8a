#pragma once

#include "goals/GoalLookup.h"

#include <QCoroSignal>
#include <QDate>
#include <QList>
#include <QObject>

// Goal lookups whose answers the test gives by hand, in any order.
class FakeGoalLookup : public QObject, public GoalLookup
{
    Q_OBJECT
public:
    struct Lookup
    {
        QDate day;
        bool answered = false;
        GoalLookupResult result;
    };

    QCoro::Task<GoalLookupResult> fetchGoalsStatus(QDate day) override
    {
        const qsizetype index = lookups.size();
        lookups.append({day, false, {}});
        Q_EMIT asked(index);
        while (!lookups[index].answered)
            co_await qCoro(this, &FakeGoalLookup::answeredSignal);
        co_return lookups[index].result;
    }

    void answer(qsizetype index, bool complete)
    {
        answer(index, GoalLookupResult{complete, std::nullopt, false});
    }
    // A lookup that failed: counts as not complete, with a reason to show.
    void fail(qsizetype index, const QString &message)
    {
        answer(index, GoalLookupResult{false, message, true});
    }
    void answer(qsizetype index, GoalLookupResult result)
    {
        Q_ASSERT(index < lookups.size() && !lookups[index].answered);
        lookups[index].answered = true;
        lookups[index].result = std::move(result);
        Q_EMIT answeredSignal();
    }

    QList<Lookup> lookups;

Q_SIGNALS:
    void asked(qsizetype index);
    void answeredSignal();
};
