// SPDX-FileCopyrightText: 2026 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "DailyCycle.h"

#include "CycleLock.h"
#include "base/ConsoleLine.h"
#include "base/Logging.h"
#include "blocking/BlockList.h"
#include "blocking/HostsRunQueue.h"
#include "blocking/SiteName.h"
#include "storage/PreferencesStore.h"

#include <QPointer>

namespace {

// Kept out of the coroutines: GCC 12 cannot keep string literals in a coroutine frame.
void logAnswer(bool complete)
{
    printLine(QStringLiteral("All Goals Complete: ") +
              (complete ? QStringLiteral("true") : QStringLiteral("false")));
}

void logLastUnblock(const std::optional<QString> &day)
{
    printLine(day ? *day : QStringLiteral("no date"));
}

QString cycleLockTimeout()
{
    return QStringLiteral("another Tarnwick process kept the daily check busy for too long");
}

void logLine(const char *line)
{
    printLine(QString::fromLatin1(line));
}

HostsRunQueue::SiteSource wholeList(const QPointer<BlockList> &list)
{
    return [list] { return list ? list->sites() : QStringList(); };
}

// Both forms, as an add writes them: an unblock removed both.
HostsRunQueue::SiteSource wholeListBothForms(const QPointer<BlockList> &list)
{
    return [list] {
        QStringList lines;
        if (list) {
            for (const QString &site : list->sites())
                lines << SiteName::bothForms(site);
        }
        return lines;
    };
}

} // namespace

DailyCycle::DailyCycle(GoalLookup *lookup, BlockList *blockList, HostsRunQueue *hostsQueue,
                       PreferencesStore *preferences, Clock clock, QObject *parent)
    : QObject(parent), m_lookup(lookup), m_blockList(blockList), m_hostsQueue(hostsQueue),
      m_preferences(preferences), m_clock(std::move(clock))
{
    Q_ASSERT(m_lookup && m_blockList && m_hostsQueue && m_preferences);
}

void DailyCycle::setCycleLock(CycleLock *lock)
{
    m_cycleLock = lock;
}

void DailyCycle::checkGoalsOnAppear()
{
    runPass(true);
}

void DailyCycle::syncGoals()
{
    runPass(false);
}

QCoro::Task<DailyCycle::PassOutcome> DailyCycle::runPass(bool useHistory)
{
    QPointer<DailyCycle> self(this);
    // Another Tarnwick process (the background check, or a window) may be in a pass.
    if (m_cycleLock && !co_await m_cycleLock->acquire())
        co_return PassOutcome{{}, cycleLockTimeout()};
    if (!self)
        co_return PassOutcome{};

    // The pass decides for the day on which it started, also when it ends after midnight.
    const QDateTime now = m_clock();
    const QDate date = now.toLocalTime().date();
    const QString day = DayText::of(now);
    if (useHistory) {
        const auto achieved = m_preferences->string(goalsAchievedHistoryKey());
        if (achieved && *achieved == day)
            setGoalsComplete(true);
    }
    const GoalLookupResult answer = co_await m_lookup->fetchGoalsStatus(date);
    if (!self)
        co_return PassOutcome{};
    PassOutcome outcome;
    if (answer.failed)
        outcome.lookupError = answer.errorMessage.value_or(QString());
    outcome.runError = co_await applyGoalsStatus(answer, day);
    if (!self)
        co_return outcome;
    if (m_cycleLock)
        m_cycleLock->release();
    Q_EMIT passFinished();
    co_return outcome;
}

QCoro::Task<QString> DailyCycle::applyGoalsStatus(GoalLookupResult answer, QString day)
{
    const bool complete = answer.allGoalsComplete;
    logAnswer(complete);
    // A failed lookup counts as not complete; its reason stays shown until one succeeds.
    setErrorText(answer.failed ? answer.errorMessage.value_or(QString()) : QString());
    setGoalsComplete(complete);
    if (!complete)
        co_return co_await reblockIfNeeded(day);

    const auto lastUnblock = m_preferences->string(lastUnblockDateKey());
    logLastUnblock(lastUnblock);
    if (lastUnblock && *lastUnblock == day)
        co_return QString();
    co_return co_await unblockAll(day);
}

QCoro::Task<QString> DailyCycle::unblockAll(QString day)
{
    if (m_unblocksPending > 0 && m_lastQueuedUnblock)
        co_return QString();
    ++m_unblocksPending;
    m_lastQueuedUnblock = true;
    QPointer<DailyCycle> self(this);
    // The list as it is when the run starts: runs queued before it may still change it.
    const HostsRunResult result = co_await m_hostsQueue->run(
        HostsRunQueue::Verb::Unblock, wholeList(m_blockList), HostsRunQueue::Scope::WholeList);
    if (!self)
        co_return QString();
    --m_unblocksPending;
    if (result.superseded)
        co_return QString();
    showLeftOut(result.leftOut);
    if (result.ok) {
        logLine("All websites unblocked.");
        storeDay(lastUnblockDateKey(), day);
    } else {
        setErrorText(result.screenError());
    }
    setUnblockSuccessful(result.ok);
    co_return result.error;
}

QCoro::Task<QString> DailyCycle::reblockIfNeeded(QString day)
{
    logLine("checking to reblock");
    const auto lastBlocked = m_preferences->string(lastBlockedDateKey());
    if (lastBlocked && *lastBlocked == day) {
        logLine("already blocked today");
        co_return QString();
    }
    if (m_reblocksPending > 0 && !m_lastQueuedUnblock)
        co_return QString();

    ++m_reblocksPending;
    m_lastQueuedUnblock = false;
    QPointer<DailyCycle> self(this);
    const HostsRunResult result =
        co_await m_hostsQueue->run(HostsRunQueue::Verb::Block, wholeListBothForms(m_blockList),
                                   HostsRunQueue::Scope::WholeList);
    if (!self)
        co_return QString();
    --m_reblocksPending;
    if (result.superseded)
        co_return QString();
    showLeftOut(result.leftOut);
    if (result.ok) {
        logLine("Websites re-blocked successfully.");
        storeDay(lastBlockedDateKey(), day);
    } else {
        setErrorText(result.screenError());
    }
    setBlockedSuccessful(result.ok);
    co_return result.error;
}

void DailyCycle::storeDay(const QString &key, const QString &day)
{
    if (m_preferences->setObject(day, key))
        return;
    setErrorText(tr("The day could not be saved (%1); it is kept and saved with the next change.")
                     .arg(m_preferences->writeError()));
}

void DailyCycle::reset()
{
    setGoalsComplete(false);
    setBlockedSuccessful(true);
    setUnblockSuccessful(true);
    setErrorText({});
    showLeftOut({});
}

void DailyCycle::setGoalsComplete(bool value)
{
    if (m_goalsComplete == value)
        return;
    m_goalsComplete = value;
    Q_EMIT goalsCompleteChanged();
}

void DailyCycle::setBlockedSuccessful(bool value)
{
    if (m_blockedSuccessful == value)
        return;
    m_blockedSuccessful = value;
    Q_EMIT blockedSuccessfulChanged();
}

void DailyCycle::setUnblockSuccessful(bool value)
{
    if (m_unblockSuccessful == value)
        return;
    m_unblockSuccessful = value;
    Q_EMIT unblockSuccessfulChanged();
}

void DailyCycle::setErrorText(const QString &text)
{
    if (m_errorText == text)
        return;
    m_errorText = text;
    Q_EMIT errorTextChanged();
}

void DailyCycle::showLeftOut(const QStringList &entries)
{
    const QString names = entries.join(QStringLiteral(", "));
    QString text;
    if (entries.size() == 1)
        text = tr("Left out 1 entry that is not a website name: %1").arg(names);
    else if (entries.size() > 1)
        text = tr("Left out %1 entries that are not website names: %2")
                   .arg(QString::number(entries.size()), names);
    if (m_leftOutText == text)
        return;
    m_leftOutText = text;
    Q_EMIT leftOutTextChanged();
}
