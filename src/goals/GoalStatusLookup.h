#pragma once

#include "blocking/BoolCompletion.h"

#include <QObject>

#include <functional>

// One lookup of whether today's goals are complete. The object is made for a single
// fetch and deletes itself (deleteLater) once its completion has run, so the caller
// can drop it right after starting the fetch.
class GoalStatusLookup : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    ~GoalStatusLookup() override = default;

    // The completion gets true only when today's record says all goals are complete.
    virtual void fetchGoalsStatus(BoolCompletion completion) = 0;
};

using GoalStatusLookupFactory = std::function<GoalStatusLookup *()>;
