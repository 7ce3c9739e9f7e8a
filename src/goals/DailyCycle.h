// SPDX-FileCopyrightText: 2026 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "BlockingGate.h"
#include "DayText.h"
#include "GoalLookup.h"

#include <QCoroTask>
#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <optional>

class BlockList;
struct HostsRunResult;
class CycleLock;
class HostsRunQueue;
class PreferencesStore;
class SiteListSync;

// The application's daily cycle: reads today's goal record and the account's list, and
// does what the gate (BlockingGate::decide) says: a block at once, an unblock once the
// list is synced. Each day key is stored only after its run succeeded, and holds the day
// for which the decision was made. Lives as long as the application; every window shows
// the same state.
class DailyCycle : public QObject
{
    Q_OBJECT
    QML_ANONYMOUS
    // The goal line: today's record as read, or before that the history shortcut.
    Q_PROPERTY(bool goalsComplete READ goalsComplete NOTIFY goalsCompleteChanged)
    // A site may leave the hosts file now (BlockingGate::Decision::mayUnblock).
    Q_PROPERTY(bool mayUnblock READ mayUnblockNow NOTIFY gateChanged)
    Q_PROPERTY(bool blockedSuccessful READ blockedSuccessful NOTIFY blockedSuccessfulChanged)
    Q_PROPERTY(bool unblockSuccessful READ unblockSuccessful NOTIFY unblockSuccessfulChanged)
    // The last successful whole-list run left the list blocked (false also while unknown).
    Q_PROPERTY(bool listBlocked READ listBlocked NOTIFY listBlockedChanged)
    // False until a whole-list run of this version succeeded: the file may be either way.
    Q_PROPERTY(bool listStateKnown READ listStateKnown NOTIFY listBlockedChanged)
    // A whole-list block or unblock waits or runs (the administrator may be asked).
    Q_PROPERTY(bool running READ running NOTIFY runningChanged)
    // The last failed lookup's text (until a lookup succeeds), or a whole-list run's or a
    // preference write's one-line reason.
    Q_PROPERTY(QString errorText READ errorText NOTIFY errorTextChanged)
    // What the last whole-list run ended with where nothing went wrong: a prompt the user
    // dismissed. Gone when the next run starts.
    Q_PROPERTY(QString noticeText READ noticeText NOTIFY noticeTextChanged)
    // A pass (lookup, sync, run) is under way in this process.
    Q_PROPERTY(bool syncing READ syncing NOTIFY syncingChanged)
    // After a Sync the user asked for that found nothing wrong: that the computer is up to
    // date, and when. Gone when the next pass starts.
    Q_PROPERTY(QString syncResultText READ syncResultText NOTIFY syncResultTextChanged)
    // The last whole-list run found no hosts file: nothing was ever blocked in it.
    Q_PROPERTY(bool hostsFileMissing READ hostsFileMissing NOTIFY hostsFileMissingChanged)
    // The last whole-list run's entries that are not host names and were left out of it,
    // as one line; empty when it left out none.
    Q_PROPERTY(QString leftOutText READ leftOutText NOTIFY leftOutTextChanged)
    // The sites the last whole-list block left unblocked because this computer needs them
    // (only an administrator may block them), why, and what to do; empty when none.
    Q_PROPERTY(QString notBlockedText READ notBlockedText NOTIFY notBlockedTextChanged)

public:
    static QString lastUnblockDateKey() { return QStringLiteral("lastUnblockDate"); }
    static QString lastBlockedDateKey() { return QStringLiteral("lastBlockedDate"); }
    // Which state the last successful whole-list run left: true blocked, false unblocked,
    // missing while unknown (before the first run of this version).
    static QString listBlockedKey() { return QStringLiteral("listBlocked"); }
    // Written by other software: a day on which the goals count as complete.
    static QString goalsAchievedHistoryKey() { return QStringLiteral("GoalsAchievedHistory"); }

    DailyCycle(GoalLookup *lookup, BlockList *blockList, HostsRunQueue *hostsQueue,
               PreferencesStore *preferences, Clock clock = DayText::systemClock(),
               QObject *parent = nullptr);

    bool goalsComplete() const { return m_goalsComplete; }
    bool blockedSuccessful() const { return m_blockedSuccessful; }
    bool unblockSuccessful() const { return m_unblockSuccessful; }
    bool listBlocked() const { return m_listState == ListState::Blocked; }
    bool listStateKnown() const { return m_listState != ListState::Unknown; }
    // What the gate knows now (BlockingGate): the list's state, whether today's record was
    // read (by this process, this day) and how, the history shortcut, another account's
    // sites, the withheld unblock, the removals waiting. listSynced, blockedInPass and
    // sitesWaiting are a pass's to fill in.
    BlockingGate::Facts gateFacts() const;
    // The same for a pass's day, which it decides for also when it ends after midnight.
    BlockingGate::Facts gateFacts(const QString &day) const;
    // The gate's answer now.
    BlockingGate::Decision gate() const { return BlockingGate::decide(gateFacts()); }
    // Whether the list's lines are in the hosts file now: all but a list unblocked for a
    // completed day.
    bool listInHostsFile() const { return gate().listInHostsFile; }
    // Whether a site may leave the hosts file now: today's goals were read complete, and
    // the list is the signed-in account's.
    bool mayUnblockNow() const { return gate().mayUnblock; }
    bool running() const { return m_unblocksPending + m_reblocksPending > 0; }
    QString errorText() const;
    QString noticeText() const { return m_noticeText; }
    bool syncing() const { return m_passesUnderWay > 0; }
    QString syncResultText() const { return m_syncResultText; }
    // The last whole-list run's reason in the user's words, until the next run starts.
    QString runErrorText() const { return m_runError; }
    bool hostsFileMissing() const { return m_hostsFileMissing; }
    QString leftOutText() const { return m_leftOutText; }
    QString notBlockedText() const { return m_notBlockedText; }

    // The history shortcut, then a lookup and its decision.
    Q_INVOKABLE void checkGoalsOnAppear();
    // A lookup and its decision.
    Q_INVOKABLE void syncGoals();
    // The same for the user's Sync, which says its result also when nothing changed.
    Q_INVOKABLE void syncAsked();
    // The stored state may have changed in another process (its pass, a command): when it
    // differs from what this one last saw, decides again, which reads everything anew.
    void followStoredChange();
    // What went wrong in one pass; both empty when the hosts file now matches the day's
    // decision.
    struct PassOutcome
    {
        QString lookupError;
        QString runError;
        // The account's list could not be synced; the pass decided on the list as it was.
        QString syncError;
        // The goals were complete and the list blocked, and the unblock was left for the
        // user to ask for (setUnblockWithheld).
        bool unblockWithheld = false;
        // The pass blocked a list that was unblocked: the day of that unblock.
        std::optional<QString> blockedAgainAfter;
    };
    // The same as syncGoals, for callers that wait for the whole pass. `unasked`: nobody
    // here asked for it (a timer, another process's change), so an unblock is withheld
    // while setUnaskedUnblockWithheld holds.
    QCoro::Task<PassOutcome> runPass(bool useHistory, bool unasked = false);
    // A pass for a change found without the user asking here: another computer's record,
    // another process's stored change, a new day.
    void followUnasked();

    // Returns the reason the run failed, or empty.
    QCoro::Task<QString> reblockIfNeeded(QString day);

    // The last pass's outcome, once it has finished.
    const PassOutcome &lastPass() const { return m_lastPass; }
    // While set, a pass that would unblock the list leaves it blocked (the safe side) and
    // says so in its outcome: the user is asked first, and the prompt follows their answer.
    void setUnblockWithheld(bool withheld) { m_unblockWithheld = withheld; }
    // The same for unasked passes only: set where a notification can carry the question.
    void setUnaskedUnblockWithheld(bool withheld) { m_unaskedUnblockWithheld = withheld; }

    // Serialises passes with other Tarnwick processes; none in a single-process setup.
    void setCycleLock(CycleLock *lock);
    // Brings the account's cloud list into the local one before each pass decides; none
    // keeps the list local.
    void setSiteSync(SiteListSync *sync);

    // Back to a fresh screen's state (after a sign-out).
    void reset();

Q_SIGNALS:
    void goalsCompleteChanged();
    // A fact the gate decides on changed (mayUnblock may differ).
    void gateChanged();
    void blockedSuccessfulChanged();
    void unblockSuccessfulChanged();
    void listBlockedChanged();
    void runningChanged();
    void errorTextChanged();
    void noticeTextChanged();
    void syncingChanged();
    void syncResultTextChanged();
    void hostsFileMissingChanged();
    void leftOutTextChanged();
    void notBlockedTextChanged();
    // A pass has decided and its run (if any) has ended.
    void passFinished();

private:
    using ListState = BlockingGate::ListState;

    // The record as read (both days' when the clocks disagree), for the pass's day.
    void applyRecord(const GoalLookupResult &answer, const QString &day);
    QCoro::Task<QString> syncList();
    QCoro::Task<QString> unblockAll(QString day);
    // The run both whole-list verbs share, and the state and day it records.
    QCoro::Task<QString> runWholeList(bool unblock, QString day);
    // What a successful run (or an empty list, which needs none) leaves: its day under
    // the state's key, and the state.
    void recordRun(bool unblock, const QString &day);
    // The list is empty and no run waits: either decision holds without one.
    bool nothingToRun() const;
    // Reads the recorded state again: another Tarnwick process may have run meanwhile.
    void readListState();
    QVariantList storedState() const;
    void recordListState(ListState state);
    void storeDay(const QString &key, const QString &day);
    void setGoalsComplete(bool value);
    void setBlockedSuccessful(bool value);
    void setUnblockSuccessful(bool value);
    void setErrorText(const QString &text);
    // A whole-list run's reason; an unblock's goes when the day no longer calls for one.
    void setRunError(const QString &text, bool ofUnblock);
    // A run starts (the administrator may be asked): the last run's lines go.
    void runStarts();
    void runEnded(const HostsRunResult &result, bool unblock);
    void setSyncResult(const QString &text);
    QCoro::Task<> syncAndSay();
    void showLeftOut(const QStringList &entries);
    void showNotBlocked(const QString &text);

    GoalLookup *m_lookup;
    BlockList *m_blockList;
    HostsRunQueue *m_hostsQueue;
    PreferencesStore *m_preferences;
    Clock m_clock;
    CycleLock *m_cycleLock = nullptr;
    SiteListSync *m_siteSync = nullptr;
    bool m_goalsComplete = false;
    // Today's record as this process read it: whether complete, and the day (DayText) it
    // was read for. Only this opens the gate.
    bool m_recordComplete = false;
    QString m_readDay;
    // The day the history shortcut named on the last window's appearance.
    QString m_historyDay;
    bool m_blockedSuccessful = true;
    bool m_unblockSuccessful = true;
    ListState m_listState = ListState::Unknown;
    QString m_errorText;
    QString m_runError;
    bool m_runErrorOfUnblock = false;
    QString m_noticeText;
    QString m_syncResultText;
    bool m_hostsFileMissing = false;
    QString m_leftOutText;
    QString m_notBlockedText;
    // Whole-list runs of each kind that wait or run, and the kind queued last. A later
    // pass joins a pending run of its kind only when that run is the newest: otherwise an
    // opposite run waits behind it, and queueing again replaces that one.
    int m_unblocksPending = 0;
    int m_reblocksPending = 0;
    bool m_lastQueuedUnblock = false;
    // Passes of this process under way, and the stored state as the last one left it.
    int m_passesUnderWay = 0;
    QVariantList m_seenStored;
    bool m_unblockWithheld = false;
    bool m_unaskedUnblockWithheld = false;
    PassOutcome m_lastPass;
};
