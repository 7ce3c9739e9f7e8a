// SPDX-FileCopyrightText: 2027 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "GoalChangeSender.h"

#include "GoalDocumentPath.h"
#include "GoalsNotice.h"
#include "RecordFreshness.h"
#include "ServerDay.h"
#include "base/Logging.h"
#include "storage/PreferencesStore.h"

#include <QCoreApplication>
#include <QPointer>

// The lines are the goals list's, in its translations' context.

namespace {

// Both reads and writes of the day's goals depend on two documents: this one for the account and
// the day's record at goalDocumentPath.
QString userPath(const QString &uid)
{
    return QStringLiteral("Users/") + uid;
}

// The update times a commit gave its writes, in the order GoalRecord::writes made them.
GoalDay stampedWith(GoalDay day, const GoalRecord::Applied &applied, const QStringList &times)
{
    // The list has one entry per write made, not one per document, so the position moves only when
    // a write took place. With both changed, the titles take times[0] and the record times[1];
    // with the record alone changed, the record takes times[0]. A document that was not written
    // keeps the time it was read with, and a list that is too short gives an empty string.
    qsizetype next = 0;
    if (applied.titlesChanged)
        day.userUpdateTime = times.value(next++);
    if (applied.recordChanged)
        day.recordUpdateTime = times.value(next++);
    return day;
}

// Asked again, the server would refuse again: the request itself is wrong for it (400), not
// allowed (403) or names no such place (404). A read's 404 is a missing document, an answer.
bool refusedForGood(const FirestoreClient::Result &result, bool missingIsAnAnswer)
{
    // A failed precondition is a conflict that a fresh read can settle, so it must not count as a
    // refusal whatever its HTTP status is.
    if (result.ok() || result.preconditionFailed)
        return false;
    // For a read (missingIsAnAnswer true) a 404 gives false here, while for a commit the same 404
    // gives true and ends the change.
    return result.httpStatus == 400 || result.httpStatus == 403 ||
           (result.httpStatus == 404 && !missingIsAnAnswer);
}

} // namespace

GoalChangeSender::GoalChangeSender(FirestoreClient *client, PreferencesStore *preferences,
                                   const ServerDay *serverDay, GoalsNotice *notice, QObject *parent)
    : QObject(parent), m_client(client), m_preferences(preferences), m_serverDay(serverDay),
      m_notice(notice)
{
    // The preferences are left out of the check on purpose: null is allowed and leaves m_outbox
    // empty, which the other methods test before they use it.
    Q_ASSERT(m_client && m_serverDay && m_notice);
    if (m_preferences)
        m_outbox.emplace(m_preferences);
    // The interval has to be set before followOutbox, which may start the timer at once for
    // changes an earlier run left behind.
    m_retry.setInterval(std::chrono::seconds(30));
    connect(&m_retry, &QTimer::timeout, this, &GoalChangeSender::retryDue);
    // Nobody can be connected yet, so signals emitted from here go unheard; an owner reads
    // pending() and droppedNotes() once after construction.
    followOutbox();
}

QList<GoalOutbox::Kept> GoalChangeSender::kept() const
{
    return m_outbox ? m_outbox->changes() : QList<GoalOutbox::Kept>{};
}

bool GoalChangeSender::holdsAnyOf(const QString &uid) const
{
    return m_outbox && m_outbox->holdsAnyOf(uid);
}

bool GoalChangeSender::keep(const GoalOutbox::Kept &kept)
{
    // Following the outbox only after a successful add means a change that was not stored neither
    // starts the retry timer nor shows as pending.
    if (!m_outbox || !m_outbox->add(kept))
        return false;
    followOutbox();
    return true;
}

QString GoalChangeSender::writeError() const
{
    return m_preferences ? m_preferences->writeError() : QString();
}

void GoalChangeSender::setRetryInterval(std::chrono::milliseconds interval)
{
    // If the timer is running, its wait starts over with the new interval.
    m_retry.setInterval(interval);
}

void GoalChangeSender::followOutbox()
{
    // Counts the changes of every account, whereas sendKept sends those of one. The timer may
    // therefore keep running after one account's changes have all gone.
    const bool pending = m_outbox && !m_outbox->changes().isEmpty();
    // A running timer is left alone: starting it again on each call would push the next retry back
    // every time a change is kept.
    if (pending && !m_retry.isActive())
        m_retry.start();
    else if (!pending)
        m_retry.stop();
    // Must come before the early return below, since notes can arrive while the pending state
    // stays the same.
    followDropped();
    if (m_pending == pending)
        return;
    // Set before the signal, so that a slot asking pending() gets the new value.
    m_pending = pending;
    Q_EMIT pendingChanged();
}

void GoalChangeSender::followDropped()
{
    // Only adds to m_dropped. A note that has gone from the preferences, because another process
    // took it, stays shown here until dismissDropped or takeDropped removes it.
    if (!m_outbox)
        return;
    bool changed = false;
    for (const GoalOutbox::Dropped &note : m_outbox->dropped())
        if (!m_dropped.contains(note)) {
            m_dropped.append(note);
            changed = true;
        }
    if (changed)
        Q_EMIT droppedChanged();
}

void GoalChangeSender::dismissDropped()
{
    if (m_dropped.isEmpty())
        return;
    // Only the ids shown here are forgotten. A note that another process stored in the meantime is
    // not among them and appears at the next followOutbox.
    QStringList ids;
    for (const GoalOutbox::Dropped &note : std::as_const(m_dropped))
        ids.append(note.id);
    if (m_outbox && !m_outbox->forgetDropped(ids))
        qCWarning(lcGoals).noquote()
            << "Daily goals: the dismissed notes could not be forgotten:" << m_outbox->writeError();
    m_dropped.clear();
    Q_EMIT droppedChanged();
}

QStringList GoalChangeSender::takeDropped()
{
    QStringList lines;
    if (!m_outbox)
        return lines;
    // Takes the stored notes, not the shown ones, so notes from other processes come along. Each
    // is also removed from m_dropped, otherwise it would be told a second time in the view.
    const QList<GoalOutbox::Dropped> taken = m_outbox->takeDropped();
    for (const GoalOutbox::Dropped &note : taken) {
        lines.append(note.text);
        m_dropped.removeOne(note);
    }
    if (!taken.isEmpty())
        Q_EMIT droppedChanged();
    return lines;
}

QString GoalChangeSender::drop(const GoalOutbox::Kept &kept, const QString &why)
{
    // The arguments are filled in by one call of arg with several strings, which replaces all
    // places in a single pass; a goal title that itself contains "%3" therefore stays as it is.
    const QString text =
        QCoreApplication::translate(
            "DailyGoals", "A change could not be saved and was dropped: %1 \u201c%2\u201d (%3).")
            .arg(kept.change.done ? QCoreApplication::translate("DailyGoals", "tick")
                                  : QCoreApplication::translate("DailyGoals", "untick"),
                 kept.change.title, why);
    qCWarning(lcGoals).noquote() << "Daily goals:" << text;
    if (!m_outbox->drop(kept, text))
        qCWarning(lcGoals).noquote()
            << "Daily goals: the dropped change could not be stored:" << m_outbox->writeError();
    // Picks up the new note from the outbox and announces it. The text is returned as well, for
    // sendKept to collect into its answer.
    followDropped();
    return text;
}

QCoro::Task<GoalChangeSender::DayRead> GoalChangeSender::readDay(QString uid, QDate day)
{
    // Both reads are under way before either is awaited.
    QCoro::Task<FirestoreClient::Result> userRead = m_client->getDocument(userPath(uid));
    QCoro::Task<FirestoreClient::Result> recordRead =
        m_client->getDocument(goalDocumentPath(uid, day));
    const FirestoreClient::Result user = co_await std::move(userRead);
    const FirestoreClient::Result record = co_await std::move(recordRead);
    // The 404 of either document is passed as an answer, so a day without a record is not a
    // refusal. One refused read is enough to make the whole day final, even if the other read
    // succeeded.
    co_return DayRead{GoalRecord::read(user, record, day), user.transient() || record.transient(),
                      refusedForGood(user, true) || refusedForGood(record, true)};
}

QCoro::Task<GoalChangeSender::Sent> GoalChangeSender::send(QString uid, QDate date,
                                                           GoalChange change,
                                                           std::optional<GoalDay> base,
                                                           bool onItsDayOnly)
{
    // The sender can be destroyed while a request is awaited. After each co_await this guard is
    // tested before any member is touched; if it is null, the coroutine ends with what it has so
    // far.
    const QPointer<GoalChangeSender> self(this);
    Sent sent;
    // Counted once per change, before the first wait and whether or not a commit follows, so a
    // read begun earlier can see that a write came after it.
    ++m_writesBegun;
    std::optional<bool> wasComplete;
    // A commit that ended without a clear answer (none in time, one cut off, a busy server)
    // may have landed: the record is read again once, and a change found there is done.
    std::optional<Sent> unknown;
    for (int attempt = 0; attempt < maxConflictTries; ++attempt) {
        // A base given by the caller saves the read on the first try only. Each retry has reset it
        // and so reads the day afresh.
        if (!base) {
            const DayRead read = co_await readDay(uid, date);
            if (!self)
                co_return sent;
            if (!read.read.error.isEmpty()) {
                // After an unclear commit the failure of that commit is reported, not the failure
                // of the read that was meant to clear it up.
                if (unknown)
                    co_return *unknown;
                // A refusal outranks a passing failure: if one document answers 403 and the other
                // times out, the outcome is Final, because trying again would still meet the 403.
                sent.outcome = read.final       ? Sent::Outcome::Final
                               : read.transient ? Sent::Outcome::Unreachable
                                                : Sent::Outcome::Failed;
                sent.line = read.read.error;
                co_return sent;
            }
            base = read.read.day;
            // That answer may have moved the server's clock into another day.
            if (onItsDayOnly && m_serverDay->today() != date) {
                sent.outcome = Sent::Outcome::DayEnded;
                co_return sent;
            }
        }
        // Taken from the first state seen and kept over all tries. If the first read says
        // incomplete, the commit lands but its answer is lost, and the second read says complete,
        // then completedNow still comes out true.
        if (!wasComplete)
            wasComplete = base->recordComplete;
        // Set before the change is applied, so that a refused change also hands the caller the day
        // it was refused against.
        sent.day = base;
        const GoalRecord::Applied applied = GoalRecord::apply(*base, change);
        if (!applied.refusal.isEmpty()) {
            sent.outcome = Sent::Outcome::Refused;
            sent.line = applied.refusal;
            co_return sent;
        }
        if (applied.changesNothing()) {
            sent.outcome = Sent::Outcome::Written;
            // Already there from the first read, or put there by a try whose answer was lost.
            if (attempt > 0) {
                qCInfo(lcGoals) << "Daily goals: the change had reached the server";
                m_notice->noteChangeSaved();
            }
            sent.completedNow = base->recordComplete && !*wasComplete;
            sent.completenessChanged = base->recordComplete != *wasComplete;
            co_return sent;
        }
        // Read again after an unclear answer, and not there: it did not land.
        if (unknown)
            co_return *unknown;
        // The commit is held to the update times in base. If either document was written since, it
        // fails with preconditionFailed instead of overwriting that write.
        const FirestoreClient::Result answer =
            co_await m_client->commit(GoalRecord::writes(uid, date, *base, applied));
        if (!self)
            co_return sent;
        if (answer.ok()) {
            m_notice->noteChangeSaved();
            sent.outcome = Sent::Outcome::Written;
            // The day carries the update times of this commit, so a caller can pass it as the base
            // of the next change without another read.
            sent.day = stampedWith(applied.day, applied, answer.writeUpdateTimes());
            // The daily check's reads of the record must not come back older than this write.
            if (applied.recordChanged && m_preferences)
                RecordFreshness(m_preferences)
                    .note(goalDocumentPath(uid, date), date, sent.day->recordUpdateTime);
            // Compared with the base of this very commit, not with the first read: completeness
            // that came from elsewhere between two tries is not credited to this change.
            sent.completedNow = applied.day.recordComplete && !base->recordComplete;
            sent.completenessChanged = applied.day.recordComplete != base->recordComplete;
            co_return sent;
        }
        if (!answer.preconditionFailed) {
            sent.line = answer.errorText;
            if (refusedForGood(answer, false)) {
                sent.outcome = Sent::Outcome::Final;
                co_return sent;
            }
            // The commit may or may not have landed. The result is put aside in unknown and the
            // next round reads the day: the change found there means Written, not found means this
            // result is returned.
            sent.outcome = answer.transient() ? Sent::Outcome::Unreachable : Sent::Outcome::Failed;
            unknown = sent;
            base.reset();
            continue;
        }
        // Changed elsewhere since it was read: read again and apply the change to that.
        qCInfo(lcGoals) << "Daily goals: the day changed elsewhere; reading it again";
        base.reset();
    }
    // Reached when the tries run out, for example after five commits in a row that each lost to a
    // write from elsewhere.
    sent.outcome = Sent::Outcome::Failed;
    sent.line =
        QCoreApplication::translate("DailyGoals", "The goals kept changing elsewhere; try again.");
    co_return sent;
}

QCoro::Task<QString> GoalChangeSender::sendKept(QString uid, OnSent onSent)
{
    if (!m_outbox || uid.isEmpty())
        co_return QString();
    const QPointer<GoalChangeSender> self(this);
    QStringList lines;
    const QString dayEnded =
        QCoreApplication::translate("DailyGoals", "the day ended before it could be saved");
    // Walks through a copy of the list as stored at the start, so removing and dropping below do
    // not disturb the loop. A change kept during a wait is left for the next call.
    for (const GoalOutbox::Kept &kept : m_outbox->changes()) {
        if (kept.uid != uid)
            continue;
        // Only the day the gate reads counts: a tick for another never reaches a record.
        if (kept.day != m_serverDay->today()) {
            lines << drop(kept, dayEnded);
            continue;
        }
        // No base is passed, so the day is read for each change and the result of the one before
        // is taken into account. The last argument has send check the day again after that read.
        const Sent sent = co_await send(uid, kept.day, kept.change, std::nullopt, true);
        if (!self)
            co_return QString();
        switch (sent.outcome) {
        case Sent::Outcome::Unreachable:
        case Sent::Outcome::Failed:
            // It may pass: kept, and the later ones wait behind it.
            followOutbox();
            // Stopping here keeps the order: a later change could otherwise reach the server
            // before an earlier one to the same goal. The change stays in the outbox and the retry
            // timer goes on.
            co_return sent.line;
        case Sent::Outcome::Written:
            // Removed only once the server has the change. If the process ends in between, the
            // change is sent again, and send finds nothing left to change.
            m_outbox->remove(kept);
            break;
        case Sent::Outcome::Refused:
            lines << drop(kept, QCoreApplication::translate(
                                    "DailyGoals", "the goal was removed or renamed elsewhere"));
            break;
        case Sent::Outcome::Final:
            lines << drop(kept,
                          QCoreApplication::translate("DailyGoals", "the server refused it: %1")
                              .arg(sent.line));
            break;
        case Sent::Outcome::DayEnded:
            lines << drop(kept, dayEnded);
            break;
        }
        if (onSent)
            onSent(kept, sent);
    }
    // Brings pending and the timer in line with what is left; when this emptied the outbox, the
    // timer stops here.
    followOutbox();
    co_return lines.join(QLatin1Char(' '));
}
