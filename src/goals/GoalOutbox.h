// SPDX-FileCopyrightText: 2026 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "GoalRecord.h"

#include <QDate>
#include <QList>
#include <QString>

class PreferencesStore;

// Goal changes made while no server answered, kept in the preferences (so across
// restarts and for every Tarnwick process of the user) until they are sent. Each is an
// intent for one day of one account ("tick Walk on 2026-12-15"), never a whole record:
// sent later, it is applied to the record as the server holds it then.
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

    // {"changes": [{"uid", "day" (ISO), "kind", "title", "done"}]} as JSON text.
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
    QString writeError() const;

private:
    bool store(const QList<Kept> &changes);
    void takeOverLegacy();

    PreferencesStore *m_preferences;
};
