// SPDX-FileCopyrightText: 2026 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "GoalRecord.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

class PreferencesStore;

// Goal changes made while no server answered, kept in the preferences (so across
// restarts and for every Tarnwick process of the user) until they are sent. Each is an
// intent for one day of one account ("tick Walk on 2026-12-15"), never a whole record:
// sent later, it is applied to the record as the server holds it then. A change that can
// never be sent is dropped with a note for the user, kept beside the changes until shown.
//
// Every change to the stored list is one PreferencesStore::update (one locked read and
// write), so processes keeping or sending ticks at once lose none of each other's.
class GoalOutbox
{
public:
    struct Kept
    {
        QString uid;
        QDate day;
        GoalChange change;
        bool operator==(const Kept &) const = default;
    };
    // Why a kept change was dropped, in words for the user.
    struct Dropped
    {
        QString id;
        QString text;
        bool operator==(const Dropped &) const = default;
    };

    // {"changes": [{"uid", "day" (ISO), "kind", "title", "done"}], "dropped": [{"id", "text"}]},
    // held as a JSON object (earlier versions kept it as JSON text, still read).
    static QString storageKey() { return QStringLiteral("pendingGoalChanges"); }
    // An earlier version kept the whole record of the day: {"uid", "day", "goals"}.
    static QString legacyKey() { return QStringLiteral("pendingGoalRecord"); }

    explicit GoalOutbox(PreferencesStore *preferences);

    // As stored now: another process may have sent or added some.
    QList<Kept> changes() const;
    bool holdsAnyOf(const QString &uid) const;
    // False (with writeError) when it could not be stored.
    bool add(const Kept &kept);
    // Takes that change out, wherever it is now.
    bool remove(const Kept &kept);
    // Takes that change out and keeps `text` to tell the user, in one step.
    bool drop(const Kept &kept, const QString &text);
    // The notes of dropped changes not yet shown, oldest first.
    QList<Dropped> dropped() const;
    // Takes out the notes with these ids (shown and dismissed).
    bool forgetDropped(const QStringList &ids);
    // Every note, taken out in the same step (for a command that prints them).
    QList<Dropped> takeDropped();
    QString writeError() const;

private:
    struct State
    {
        QList<Kept> changes;
        QList<Dropped> dropped;
    };
    static State parse(const QVariant &stored);
    static QVariant serialized(const State &state);
    // Changes the stored state as it is on disk now, under the preferences' lock.
    bool update(const std::function<void(State &)> &change);
    void takeOverLegacy();

    PreferencesStore *m_preferences;
};
