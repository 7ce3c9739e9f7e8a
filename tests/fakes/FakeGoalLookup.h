#pragma once

#include "goals/GoalStatusLookup.h"

#include <QList>
#include <QPointer>

// Goal lookups whose answers the test gives by hand, in any order.
class FakeGoalLookups
{
public:
    class Lookup : public GoalStatusLookup
    {
    public:
        void fetchGoalsStatus(BoolCompletion completion) override
        {
            m_completion = std::move(completion);
        }
        void answer(bool value)
        {
            BoolCompletion completion = std::exchange(m_completion, nullptr);
            Q_ASSERT(completion);
            completion(value);
            deleteLater();
        }

    private:
        BoolCompletion m_completion;
    };

    GoalStatusLookupFactory factory()
    {
        return [this] {
            auto *lookup = new Lookup;
            created.append(lookup);
            return lookup;
        };
    }

    void answer(qsizetype index, bool value) { created[index]->answer(value); }

    QList<QPointer<Lookup>> created;
};
