// SPDX-FileCopyrightText: 2026 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "DayText.h"
#include "GoalChangeSender.h"
#include "GoalOutbox.h"
#include "GoalRecord.h"
#include "GoalsNotice.h"
#include "ServerDay.h"
#include "cloud/FirestoreClient.h"

#include <QAbstractListModel>
#include <QCoroQmlTask>
#include <QCoroTask>
#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <optional>

class AccountService;
class AdministratorConsent;
class PreferencesStore;

// One day's goals of the signed-in account, one row per goal: a thin list model over the
// day's documents (GoalRecord) and the changes kept while offline (GoalOutbox), which
// GoalChangeSender gets to the server.
//
// The titles a day starts with are the account's daily goals (Users/<uid>, `dailyGoals`);
// the day's own state is its record (goalDocumentPath: `goals`, `allGoalsComplete`,
// `updatedAt` stamped by the server). Adding or removing a goal changes both; ticking
// changes only the record. Each write is one commit that names only Tarnwick's fields, so
// fields other software keeps in the record stay, and holds to the documents' update
// times as read: a write that meets a document changed elsewhere reads it again and
// applies the user's change (tick "Walk", add "Stretch") to what is there now.
//
// A record without `goals` was written by other software: the daily titles are shown
// unticked and recordedElsewhere says what that record holds. It is left as it is until a
// goal is ticked or added for that day; then Tarnwick's goals take over.
//
// The rows change only once the server has taken a write. One change at a time: another
// one asked for meanwhile waits its turn.
//
// A tick made while no server answers is kept (also across restarts) and shown, but the
// record says nothing of it until a later try gets it to the server: until then it counts
// for nothing. A failure that may pass (no connection, a busy server, an answer cut off) keeps
// it; it is dropped only when it can never be saved (its day is over, its goal is gone, the
// server refuses it), and each drop leaves a note (droppedText) until the user has seen it.
//
// Removing an open goal while the day is incomplete could complete it without the goal
// being done: unless the goal was added on this computer in the last freeRemovalTime (a
// correction), that needs the administrator's consent, as an unblock does. Removing a
// ticked goal, or any goal of a complete day, and adding goals, never asks.
class DailyGoals : public QAbstractListModel
{
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(int count READ count NOTIFY countChanged)
    Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged)
    // A change is on its way to the server (which may take until the network gives up).
    Q_PROPERTY(bool saving READ saving NOTIFY savingChanged)
    Q_PROPERTY(QString errorText READ errorText NOTIFY errorTextChanged)
    Q_PROPERTY(bool allDone READ allDone NOTIFY allDoneChanged)
    // How many of the rows shown are ticked.
    Q_PROPERTY(int doneCount READ doneCount NOTIFY doneCountChanged)
    Q_PROPERTY(QString recordedElsewhere READ recordedElsewhere NOTIFY recordedElsewhereChanged)
    // A tick waits on this computer for a connection.
    Q_PROPERTY(bool pending READ pending NOTIFY pendingChanged)
    // Kept changes that were dropped, one line each, until dismissed; also those dropped by
    // another Tarnwick process.
    Q_PROPERTY(QString droppedText READ droppedText NOTIFY droppedTextChanged)
    Q_PROPERTY(int freeRemovalMinutes READ freeRemovalMinutes CONSTANT)

public:
    enum Role {
        TitleRole = Qt::UserRole + 1,
        DoneRole,
        // Removing the goal now asks the administrator (see removalNeedsConsent).
        RemovalNeedsConsentRole,
    };

    using Goal = DayGoal;

    // Where ticks that could not be sent wait.
    static QString pendingKey() { return GoalOutbox::storageKey(); }
    // Tries of one change against documents that keep changing elsewhere.
    static constexpr int maxConflictTries = GoalChangeSender::maxConflictTries;
    // How long after it was added on this computer an open goal goes without the
    // administrator's consent.
    static constexpr std::chrono::minutes freeRemovalTime{10};
    // When goals were added on this computer, by account and title. A goal added elsewhere,
    // or before this was kept, counts as added long ago.
    static int freeRemovalMinutes() { return int(freeRemovalTime.count()); }
    static QString addedTimesKey() { return QStringLiteral("goalsAddedAt"); }

    // All outlive the model; the account gives the uid when load() is not given one.
    // Without preferences a tick that cannot be sent is refused instead of kept.
    DailyGoals(AccountService *accounts, FirestoreClient *client,
               PreferencesStore *preferences = nullptr, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    int count() const { return int(m_goals.size()); }
    bool loading() const { return m_loading; }
    bool saving() const { return m_saving; }
    QString errorText() const { return m_errorText; }
    bool allDone() const { return everyGoalDone(m_goals); }
    int doneCount() const;
    QString recordedElsewhere() const;
    bool pending() const { return m_sender.pending(); }
    QString droppedText() const;
    // The window's line was seen: its notes are forgotten, here and in the preferences.
    Q_INVOKABLE void dismissDropped() { m_sender.dismissDropped(); }
    // Every note of a dropped change not yet shown, taken out of the preferences: for a
    // command to print.
    QStringList takeDropped() { return m_sender.takeDropped(); }
    QList<Goal> goals() const { return m_goals; }
    QDate day() const { return m_day; }
    // The record as the server last said: complete or not (kept ticks do not count).
    bool recordComplete() const { return m_record.recordComplete; }
    // The day as the server last said, without this computer's kept ticks.
    const GoalDay &record() const { return m_record; }

    // Each answers an empty string when it worked, else the line also set as errorText.
    // uid: the signed-in account's when empty. A newer load drops an older one. Kept
    // ticks of that account are sent first.
    QCoro::Task<QString> load(QDate day, QString uid = {});
    // Reads the day shown again; a write that starts meanwhile wins (it saw newer).
    QCoro::Task<> reloadQuietly();
    // The same for a window keeping up with other computers, at one request: only the
    // day's record, and the account's list as well only when the record's titles moved (or
    // the record is missing or other software's). One at a time: a read asked for while
    // one is under way is dropped.
    QCoro::Task<> readRecordAgain();
    // After a listing: when the record shown is newer than any this computer has seen,
    // notes it and tells open windows (readElsewhereKey) to read again. True when it did.
    bool tellWindowsIfNewer();
    // Today's goals: the server's day when the clocks disagree (ServerDay).
    QCoro::Task<QString> loadToday();
    // Tries to send the kept ticks; an empty line when there were none or they went, else
    // why they wait or the notes of those dropped.
    QCoro::Task<QString> sendPending();
    QCoro::Task<QString> add(QString title);
    // An open goal that is not new, while the day is incomplete, goes only with the
    // consent's answer; without a consent it stays.
    QCoro::Task<QString> remove(int row);
    // Whether removing that row now asks the administrator: the goal is open as the server
    // holds it, the day's record is not complete, and it was not added here lately.
    bool removalNeedsConsent(int row) const;
    // Asked before such a removal; outlives the model.
    void setConsent(const AdministratorConsent *consent) { m_consent = consent; }
    QCoro::Task<QString> setDone(int row, bool done);

    static bool everyGoalDone(const QList<Goal> &goals) { return GoalRecord::everyGoalDone(goals); }

    // A reader that changes nothing (`tarnwick status`): a load leaves kept ticks kept and
    // unsent, and reads the record as the server holds it.
    void setReadOnly(bool readOnly) { m_readOnly = readOnly; }
    // Gives "today" for loadToday; the computer's clock until set.
    void setClock(Clock clock) { m_serverDay.setClock(std::move(clock)); }
    // For QML and signal connections: loadToday without a wait.
    Q_INVOKABLE void refresh();
    // How often a kept tick is tried again.
    void setRetryInterval(std::chrono::milliseconds interval)
    {
        m_sender.setRetryInterval(interval);
    }
    // After a pass that read the record `complete` for its day: loads today's goals when
    // the rows shown are another day's (after midnight), or reads them again without
    // holding up edits when they say otherwise (changed elsewhere).
    void reloadAfterPass(bool complete);
    // Another process may have changed the goals (it says so in the preferences) or kept
    // ticks: the rows follow without holding up edits.
    void followStoredChange();
    // Written after each change that reached the server, for other processes' windows.
    static QString goalsChangedKey() { return GoalsNotice::changedKey(); }
    // Written by a command that read a record newer than this computer had seen (changed on
    // another computer): open windows read it again and decide the day.
    static QString readElsewhereKey() { return GoalsNotice::readElsewhereKey(); }
    // No rows and no error line: nobody is signed in.
    void clear();
    // For QML: each task's value is the same line as add's, remove's or setDone's.
    Q_INVOKABLE QCoro::QmlTask addTask(const QString &title);
    Q_INVOKABLE QCoro::QmlTask removeTask(int row);
    Q_INVOKABLE QCoro::QmlTask setDoneTask(int row, bool done);

Q_SIGNALS:
    void countChanged();
    void loadingChanged();
    void savingChanged();
    void errorTextChanged();
    void allDoneChanged();
    void doneCountChanged();
    void recordedElsewhereChanged();
    void pendingChanged();
    void droppedTextChanged();
    // A write made the day's allGoalsComplete true.
    void lastGoalTicked();
    // A write made the record complete or no longer complete (of the day shown, or a kept
    // tick's day): the day's decision may change.
    void completenessChanged();
    // A read again (not a write) found the record complete or not: the day's decision is
    // out of date where it says otherwise.
    void completenessReadElsewhere(bool complete);

private:
    using Sent = GoalChangeSender::Sent;
    using DayRead = GoalChangeSender::DayRead;

    QCoro::Task<QString> change(GoalChange change, bool keepWhenOffline);
    QString refusal() const;
    QString titleAt(int row) const;
    QString currentUid() const;
    QDate today() const;
    // Each sets errorText and answers the line.
    QString noAccount();
    QString loadFailed(const QString &uid, QDate day, const QString &why);
    QString saveFailed(const QString &why);
    void forget();
    void updatePending();
    void show(const QString &uid, QDate day, const GoalDay &record);
    // show, for a read again: says when the record's completeness moved.
    void showReadAgain(const QString &uid, QDate day, const GoalDay &record);
    void setErrorText(const QString &text);
    void setLoading(bool loading);
    void setSaving(bool saving);
    QDateTime addedAt(const QString &uid, const QString &title) const;
    // Added on this computer within freeRemovalTime.
    bool addedLately(const QString &uid, const QString &title) const;
    void noteAdded(const QString &uid, const QString &title);
    // The rows' RemovalNeedsConsentRole changes when a goal stops being new.
    void followFreeRemovals();

    AccountService *m_accounts;
    FirestoreClient *m_client;
    PreferencesStore *m_preferences;
    ServerDay m_serverDay;
    GoalsNotice m_notice;
    GoalChangeSender m_sender;
    int m_doneCount = 0;
    QString m_uid;
    QDate m_day;
    // The day as the server last held it; m_goals adds this computer's kept ticks.
    GoalDay m_record;
    QList<Goal> m_goals;
    QString m_errorText;
    // The last failed read's line, which a later read takes away.
    QString m_readFailure;
    bool m_loading = false;
    bool m_readOnly = false;
    bool m_saving = false;
    // Tells a read or write whether a newer load came after it.
    quint64 m_generation = 0;
    bool m_readingRecordAgain = false;
    const AdministratorConsent *m_consent = nullptr;
    // addedTimesKey's value where there are no preferences.
    QString m_addedHere;
    QTimer m_freeRemovalEnds;
};
