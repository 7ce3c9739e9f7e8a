// SPDX-FileCopyrightText: 2026 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "GoalRecord.h"

#include "GoalDocumentPath.h"
#include "SystemTimeZone.h"
#include "cloud/FirestoreValue.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QTimeZone>

#include <algorithm>

namespace {

// Turns two Firestore answers, the account's and the day's, into a GoalDay, works out what one
// change makes of it and builds the writes that store the result. read() passes the record's
// fields through decide(), apply() changes a copy of the day it is given, and writes() takes the
// day as read for its conditions and apply()'s result for its contents. Nothing is kept between
// calls, so the caller carries the day from step to step and must hand writes() the same day that
// apply() was given.
const QString dailyGoalsField = QStringLiteral("dailyGoals");
const QString goalsField = QStringLiteral("goals");
const QString completeField = QStringLiteral("allGoalsComplete");
const QString updatedAtField = QStringLiteral("updatedAt");
const QString titleField = QStringLiteral("title");
const QString doneField = QStringLiteral("done");

QString tr(const char *text)
{
    return QCoreApplication::translate("DailyGoals", text);
}

QJsonObject stringArray(const QStringList &strings)
{
    QJsonArray values;
    for (const QString &text : strings)
        values.append(FirestoreValue::string(text));
    // An empty array goes without "values", as the server itself sends it.
    QJsonObject array;
    if (!values.isEmpty())
        array.insert(QStringLiteral("values"), values);
    return {{QStringLiteral("arrayValue"), array}};
}

// A missing field or one of another kind gives an empty list, since each step of the chain falls
// back to an empty object or array. Entries that are not strings are left out.
QStringList toStrings(const QJsonObject &fields, const QString &name)
{
    QStringList strings;
    const QJsonArray values = fields.value(name)
                                  .toObject()
                                  .value(QLatin1String("arrayValue"))
                                  .toObject()
                                  .value(QLatin1String("values"))
                                  .toArray();
    for (const QJsonValue &value : values) {
        const QJsonValue text = value.toObject().value(QLatin1String("stringValue"));
        if (text.isString())
            strings.append(text.toString());
    }
    return strings;
}

QList<DayGoal> unticked(const QStringList &titles)
{
    QList<DayGoal> goals;
    for (const QString &title : titles)
        goals.append(DayGoal{title, false});
    return goals;
}

// Empty for a document that was not found, which holdTo() later turns into the condition that it
// is still missing.
QString updateTimeOf(const FirestoreClient::Result &document)
{
    return document.ok() ? document.json.value(QLatin1String("updateTime")).toString() : QString();
}

// On the condition that the document is as read: its update time, or still missing.
void holdTo(FirestoreClient::Write &write, const QString &updateTime)
{
    if (updateTime.isEmpty())
        write.expectMissing = true;
    else
        write.expectedUpdateTime = updateTime;
}

} // namespace

namespace GoalRecord {

Decision decide(const QJsonObject &fields, QDate day, const QTimeZone &zone)
{
    Decision decision;
    // Kept apart from `complete`, so that a missing flag can still be told from a false one after
    // the goals are checked.
    const std::optional<bool> flag = FirestoreValue::toBool(fields, completeField);
    bool complete = flag.value_or(false);
    if (fields.contains(goalsField)) {
        const QJsonValue array =
            fields.value(goalsField).toObject().value(QLatin1String("arrayValue"));
        if (!array.isObject()) {
            decision.unreadable = tr("The day's record holds goals that are not a list.");
            return decision;
        }
        const QJsonArray values = array.toObject().value(QLatin1String("values")).toArray();
        // Counted before anything is read: a record of 10,000 goals is refused at once.
        if (values.size() > maxGoals) {
            decision.pastBounds = true;
            decision.unreadable = tr("The day's record holds %1 goals, more than %2.")
                                      .arg(values.size())
                                      .arg(maxGoals);
            return decision;
        }
        // False from the start for an empty list, so a record with `goals` but no entries is not
        // complete even when its flag is true.
        bool everyDone = !values.isEmpty();
        for (const QJsonValue &value : values) {
            const QJsonObject goal = value.toObject()
                                         .value(QLatin1String("mapValue"))
                                         .toObject()
                                         .value(QLatin1String("fields"))
                                         .toObject();
            if (FirestoreValue::toString(goal, titleField).value_or(QString()).size() >
                maxTitleLength) {
                decision.pastBounds = true;
                decision.unreadable =
                    tr("The day's record holds a goal whose title is longer than %1 characters.")
                        .arg(maxTitleLength);
                return decision;
            }
            everyDone = everyDone && FirestoreValue::toBool(goal, doneField).value_or(false);
        }
        // The goals decide, and the flag must agree: neither alone completes the day.
        complete = complete && everyDone;
    }
    // Comes after the goals, so that a record past the bounds is reported as such even without the
    // flag. A missing flag alone leaves pastBounds false: read() then still fills in the day, as
    // not complete.
    if (!flag) {
        decision.unreadable = QStringLiteral("Failed to fetch the 'allGoalsComplete' field.");
        return decision;
    }
    // The time can only take completeness away, so an incomplete record is not checked. An
    // updatedAt that is present but unreadable counts as another day.
    if (complete && fields.contains(updatedAtField)) {
        const QDateTime stamp = FirestoreValue::toTimestamp(fields, updatedAtField);
        // The day runs from its first moment up to, but not including, the next day's. For
        // 2026-12-15 in a zone at UTC+1, 2026-12-14T23:00:00Z counts and 2026-12-15T23:00:00Z does
        // not. Both ends come from startOfDay() because a day with a clock change does not last 24
        // hours.
        if (!stamp.isValid() || stamp < day.startOfDay(zone) ||
            stamp >= day.addDays(1).startOfDay(zone)) {
            complete = false;
            decision.notOnItsDay =
                QStringLiteral("The record of %1 was last written at %2, not on that day here: "
                               "it does not count as complete.")
                    .arg(day.toString(Qt::ISODate),
                         stamp.isValid() ? stamp.toTimeZone(zone).toString(Qt::ISODate)
                                         : QStringLiteral("an unreadable time"));
        }
    }
    decision.complete = complete;
    return decision;
}

// std::all_of is true for an empty list, so the first check keeps a day without goals from being
// complete, as after its last goal is removed.
bool everyGoalDone(const QList<DayGoal> &goals)
{
    return !goals.isEmpty() &&
           std::all_of(goals.cbegin(), goals.cend(), [](const DayGoal &goal) { return goal.done; });
}

// Of titles that differ only in case, such as "Walk" and "walk", the first is found, so apply()
// ticks or removes that one alone.
qsizetype indexOf(const QList<DayGoal> &goals, const QString &title)
{
    for (qsizetype i = 0; i < goals.size(); ++i)
        if (goals.at(i).title.compare(title, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

Read read(const FirestoreClient::Result &user, const FirestoreClient::Result &record, QDate date)
{
    Read result;
    for (const FirestoreClient::Result *answer : {&user, &record}) {
        // A missing document is a valid answer. Any other failure ends the read: taken for a
        // missing document, it would show an empty day and make holdTo() ask for the wrong
        // condition.
        if (!answer->ok() && !answer->notFound()) {
            result.error = answer->errorText;
            return result;
        }
    }
    GoalDay &day = result.day;
    day.userUpdateTime = updateTimeOf(user);
    day.recordUpdateTime = updateTimeOf(record);
    day.dailyTitles = toStrings(FirestoreValue::fieldsOf(user.json), dailyGoalsField);
    // The day starts as the daily titles, all undone. This stands when there is no record, or one
    // without `goals`.
    day.goals = unticked(day.dailyTitles);
    if (record.notFound())
        return result;
    const QJsonObject fields = FirestoreValue::fieldsOf(record.json);
    const Decision decision = decide(fields, date, SystemTimeZone::zone());
    if (decision.pastBounds) {
        result.error = decision.unreadable;
        return result;
    }
    day.recordComplete = decision.complete;
    if (!fields.contains(goalsField)) {
        // Holds the decision rather than the raw flag: it is false when the flag is true but the
        // last write fell on another day.
        day.elsewhere = day.recordComplete;
        return result;
    }
    day.goals.clear();
    for (const QJsonObject &map : FirestoreValue::toMaps(fields, goalsField)) {
        DayGoal goal;
        goal.title = FirestoreValue::toString(map, titleField).value_or(QString());
        goal.done = FirestoreValue::toBool(map, doneField).value_or(false);
        // decide() has counted untitled goals, so an undone one keeps the day incomplete even when
        // every goal listed here is done. The next write of the record leaves it out.
        if (!goal.title.isEmpty())
            day.goals.append(goal);
    }
    return result;
}

// Works on a copy, so `day` stays as read for the conditions in writes(). Each refusal leaves both
// changed flags false, so writes() returns nothing for it.
Applied apply(const GoalDay &day, const GoalChange &change)
{
    Applied applied;
    applied.day = day;
    GoalDay &after = applied.day;
    const QString title = change.title.trimmed();
    const qsizetype row = indexOf(day.goals, title);
    switch (change.kind) {
    case GoalChange::Kind::Add:
        if (title.isEmpty()) {
            applied.refusal = tr("A goal needs a title.");
            return applied;
        }
        // Both lists are searched because a title can be in one alone, as when the day's record
        // was written before the daily titles changed.
        if (row >= 0 || day.dailyTitles.contains(title, Qt::CaseInsensitive)) {
            applied.refusal = tr("There is already a goal called \"%1\".").arg(title);
            return applied;
        }
        if (title.size() > maxTitleLength) {
            applied.refusal = tr("A goal's title has at most %1 characters.").arg(maxTitleLength);
            return applied;
        }
        // Counted before the new goal is added: with 29 goals the 30th is accepted, with 30 the
        // next is refused.
        if (day.goals.size() >= maxGoals) {
            applied.refusal = tr("A day holds at most %1 goals.").arg(maxGoals);
            return applied;
        }
        after.dailyTitles.append(title);
        after.goals.append(DayGoal{title, false});
        applied.titlesChanged = true;
        // The record is written even when the day had none or it was other software's. The new
        // goal is undone, so a day that was complete no longer is.
        applied.recordChanged = true;
        break;
    case GoalChange::Kind::Remove:
        after.dailyTitles.removeIf(
            [&](const QString &daily) { return daily.compare(title, Qt::CaseInsensitive) == 0; });
        applied.titlesChanged = after.dailyTitles != day.dailyTitles;
        // A title found only among the daily ones still counts as removed, with no change to the
        // record. The change is refused only when neither list holds it.
        if (row < 0) {
            if (!applied.titlesChanged)
                applied.refusal = tr("There is no goal called \"%1\" any more.").arg(title);
            return applied;
        }
        // Taken out of the returned day even when the record is not written. With 32 daily titles
        // and no record, removing one leaves 31 and only the titles are written; the next removal
        // leaves 30 and writes the record too.
        after.goals.removeAt(row);
        // Other software's record stays as it is: removing is no answer for that day. Nor
        // can a day's record hold more goals than its bounds (titles kept from elsewhere).
        applied.recordChanged = !day.elsewhere && after.goals.size() <= maxGoals;
        break;
    case GoalChange::Kind::SetDone:
        if (row < 0) {
            applied.refusal = tr("There is no goal called \"%1\" any more.").arg(title);
            return applied;
        }
        if (after.goals.size() > maxGoals) {
            applied.refusal = tr("A day holds at most %1 goals: remove some first.").arg(maxGoals);
            return applied;
        }
        // A goal already in the asked state leaves recordChanged false, unless the record is other
        // software's, so sending the same tick twice writes once.
        after.goals[row].done = change.done;
        // Ticking takes over other software's record, even to the state it shows.
        applied.recordChanged = day.goals.at(row).done != change.done || day.elsewhere;
        break;
    }
    if (applied.recordChanged) {
        // Worked out from the goals that are left: with Walk done and Read undone, removing Read
        // completes the day. `elsewhere` is cleared because the record will hold `goals` once
        // written.
        after.recordComplete = everyGoalDone(after.goals);
        after.elsewhere.reset();
    }
    return applied;
}

QList<FirestoreClient::Write> writes(const QString &uid, QDate date, const GoalDay &before,
                                     const Applied &after)
{
    QList<FirestoreClient::Write> result;
    if (after.titlesChanged) {
        FirestoreClient::Write write;
        write.documentPath = QStringLiteral("Users/") + uid;
        write.fields = {{dailyGoalsField, stringArray(after.day.dailyTitles)}};
        // The mask names this field alone, so the account's other fields stay as the server holds
        // them.
        write.updateMask = {dailyGoalsField};
        holdTo(write, before.userUpdateTime);
        result.append(write);
    }
    if (after.recordChanged) {
        // The list is sent whole, not as a difference. The condition on the record's update time
        // is what keeps it from overwriting a tick made elsewhere since the read.
        QList<QJsonObject> maps;
        for (const DayGoal &goal : after.day.goals)
            maps.append({{titleField, FirestoreValue::string(goal.title)},
                         {doneField, FirestoreValue::boolean(goal.done)}});
        FirestoreClient::Write write;
        write.documentPath = goalDocumentPath(uid, date);
        // The flag is worked out from the same goals that are sent, because decide() completes a
        // day only when the two agree.
        write.fields = {{goalsField, FirestoreValue::arrayOfMaps(maps)},
                        {completeField, FirestoreValue::boolean(everyGoalDone(after.day.goals))}};
        write.updateMask = {goalsField, completeField};
        // The server's clock, never this computer's: the record's rules accept only that.
        write.serverTimeFields = {updatedAtField};
        holdTo(write, before.recordUpdateTime);
        result.append(write);
    }
    return result;
}

} // namespace GoalRecord
