// SPDX-FileCopyrightText: 2026 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "cloud/FirestoreClient.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// One goal of a day's record.
struct DayGoal
{
    QString title;
    bool done = false;
    bool operator==(const DayGoal &) const = default;
};

// What the server holds for one day of one account: the account's daily titles
// (Users/<uid>, `dailyGoals`) and the day's record (`goals`, `allGoalsComplete`), each with
// the update time it was read at, so that a write lands only on what was read.
struct GoalDay
{
    QStringList dailyTitles;
    // Empty when the document does not exist.
    QString userUpdateTime;
    QList<DayGoal> goals;
    bool recordComplete = false;
    // Set while the record is other software's (no `goals`): its allGoalsComplete.
    std::optional<bool> elsewhere;
    QString recordUpdateTime;
};

// What the user asked for, kept as an intent rather than a result: applied to the day as
// the server holds it when the change is sent, so that a change made elsewhere meanwhile
// is kept.
struct GoalChange
{
    enum class Kind { Add, Remove, SetDone };
    Kind kind = Kind::SetDone;
    QString title;
    bool done = false;
    bool operator==(const GoalChange &) const = default;
};

// The mapping between Firestore's documents and a day's goals, and what a change makes of
// them. Pure: no network, no state.
namespace GoalRecord {

struct Read
{
    // Why the documents could not be read; empty when `day` holds them.
    QString error;
    GoalDay day;
};
Read read(const FirestoreClient::Result &user, const FirestoreClient::Result &record);

struct Applied
{
    // Why the change no longer applies (the goal is gone, a title is taken); empty when
    // it does.
    QString refusal;
    GoalDay day;
    bool titlesChanged = false;
    bool recordChanged = false;
    bool changesNothing() const { return !titlesChanged && !recordChanged; }
};
Applied apply(const GoalDay &day, const GoalChange &change);

// The writes of an applied change, each on the condition that its document is as it was
// read (or still missing), in the order: titles, record.
QList<FirestoreClient::Write> writes(const QString &uid, QDate date, const GoalDay &before,
                                     const Applied &after);

bool everyGoalDone(const QList<DayGoal> &goals);
// Where in `goals` the goal of that title is (titles compare without case), or -1.
qsizetype indexOf(const QList<DayGoal> &goals, const QString &title);

} // namespace GoalRecord
