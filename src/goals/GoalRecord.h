// SPDX-FileCopyrightText: 2026 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "cloud/FirestoreClient.h"

#include <QDate>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

class QTimeZone;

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

// A record's bounds, as firestore.rules holds them (a title's length in UTF-16 units, as the
// rules count it): a record past them is unreadable.
constexpr qsizetype maxGoals = 30;
constexpr qsizetype maxTitleLength = 200;

// What a day's record says of that day.
struct Decision
{
    bool complete = false;
    // Why the record decides nothing (past the bounds, a field of another kind); empty when
    // it decides.
    QString unreadable;
    // The record is past the bounds (one case of unreadable).
    bool pastBounds = false;
    // Why a record that calls itself complete is not: its last write was not on its day.
    QString notOnItsDay;
};
// The record's fields as read (a document's "fields") for `day`: a record with `goals`
// is complete when it holds a goal, every goal is done and allGoalsComplete is true; one
// without (other software's) when allGoalsComplete is. Either only when `updatedAt`, the
// server's time of its last write, falls on `day` in `zone` (a record without it decides
// as before): tomorrow's record written today, in a zone already on that date, is no
// completed day here.
Decision decide(const QJsonObject &fields, QDate day, const QTimeZone &zone);

struct Read
{
    // Why the documents could not be read; empty when `day` holds them.
    QString error;
    GoalDay day;
};
// `day`: the record's, which its updatedAt must fall on (in the system's time zone) for it
// to count as complete. A record past the bounds is an error.
Read read(const FirestoreClient::Result &user, const FirestoreClient::Result &record, QDate day);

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
