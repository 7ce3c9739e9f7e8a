// SPDX-FileCopyrightText: 2027 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "GoalOutbox.h"
#include "GoalRecord.h"
#include "cloud/FirestoreClient.h"

#include <QCoroTask>
#include <QDate>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <chrono>
#include <functional>
#include <optional>

class GoalsNotice;
class PreferencesStore;
class ServerDay;

// Gets goal changes to the server: one change at a time as one commit held to the
// documents' update times, tried again against documents that keep changing elsewhere; and
// the changes kept while no server answered (GoalOutbox), tried again every retry interval
// for as long as any is kept. A kept change that can never be saved (its day is over, its
// goal is gone, the server refuses it) is dropped with a note, shown until dismissed.
class GoalChangeSender : public QObject
{
    Q_OBJECT

public:
    // How one change to one day ended.
    struct Sent
    {
        // Refused: the change no longer applies. Final: the server refused it for good.
        // DayEnded: a kept change's day is no longer today. Unreachable and Failed may pass.
        enum class Outcome { Written, Refused, Unreachable, Failed, Final, DayEnded };
        Outcome outcome = Outcome::Failed;
        QString line;
        // The day as the server now holds it (when it could be read).
        std::optional<GoalDay> day;
        bool completedNow = false;
        // allGoalsComplete changed either way.
        bool completenessChanged = false;
    };

    // A day's two documents as the server holds them, and whether a failure may pass.
    struct DayRead
    {
        GoalRecord::Read read;
        bool transient = false;
        // The server refused a read for good (400, 403).
        bool final = false;
    };

    // Tries of one change against documents that keep changing elsewhere.
    static constexpr int maxConflictTries = 5;

    // All outlive the sender. Without preferences nothing is kept (keeps() is false).
    GoalChangeSender(FirestoreClient *client, PreferencesStore *preferences,
                     const ServerDay *serverDay, GoalsNotice *notice, QObject *parent = nullptr);

    bool keeps() const { return m_outbox.has_value(); }
    // As stored now: another process may have sent or added some.
    QList<GoalOutbox::Kept> kept() const;
    bool holdsAnyOf(const QString &uid) const;
    // Keeps a change to send later; false (with writeError) when it could not be stored.
    bool keep(const GoalOutbox::Kept &kept);
    QString writeError() const;
    // Some change is kept, for any account.
    bool pending() const { return m_pending; }
    // The notes of dropped changes, until dismissed; also those dropped by another process.
    QList<GoalOutbox::Dropped> droppedNotes() const { return m_dropped; }
    // The notes shown were seen: forgotten, here and in the preferences.
    void dismissDropped();
    // Every note not yet shown, taken out of the preferences.
    QStringList takeDropped();
    // How often kept changes are tried again.
    void setRetryInterval(std::chrono::milliseconds interval);
    // Follows the outbox as stored now (another process may have changed it): pending, the
    // retry timer and the notes.
    void followOutbox();
    // Writes begun so far, for a read to tell it came too early.
    quint64 writesBegun() const { return m_writesBegun; }

    QCoro::Task<DayRead> readDay(QString uid, QDate day);
    // Applies `change` to the day as `base` holds it (read first when none). onItsDayOnly: a
    // kept change, written only while `date` is today.
    QCoro::Task<Sent> send(QString uid, QDate date, GoalChange change, std::optional<GoalDay> base,
                           bool onItsDayOnly = false);
    // Told of each kept change that left the outbox, with how it ended.
    using OnSent = std::function<void(const GoalOutbox::Kept &, const Sent &)>;
    // Sends the kept changes of `uid` in order; stops at the first that may pass and waits
    // behind it. An empty line when there were none or they went, else why they wait or the
    // notes of those dropped.
    QCoro::Task<QString> sendKept(QString uid, OnSent onSent);

Q_SIGNALS:
    void pendingChanged();
    void droppedChanged();
    // Kept changes wait: time to try them again.
    void retryDue();

private:
    // Drops a kept change for good, with a note; answers the note.
    QString drop(const GoalOutbox::Kept &kept, const QString &why);
    void followDropped();

    FirestoreClient *m_client;
    PreferencesStore *m_preferences;
    const ServerDay *m_serverDay;
    GoalsNotice *m_notice;
    std::optional<GoalOutbox> m_outbox;
    QTimer m_retry;
    bool m_pending = false;
    // The notes shown: they stay until dismissed, even once another process printed them.
    QList<GoalOutbox::Dropped> m_dropped;
    quint64 m_writesBegun = 0;
};
