// SPDX-FileCopyrightText: 2026 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "DailyCycle.h"

#include "CycleLock.h"
#include "ServerDay.h"
#include "base/ConsoleLine.h"
#include "base/Logging.h"
#include "blocking/BlockList.h"
#include "blocking/HostsRunQueue.h"
#include "blocking/HostsRunResult.h"
#include "blocking/SiteListSync.h"
#include "storage/PreferencesStore.h"

#include <QLocale>
#include <QPointer>

#include <optional>

namespace {

// Kept out of the coroutines: GCC 12 cannot keep string literals in a coroutine frame.
void logAnswer(bool complete)
{
    printLine(QStringLiteral("All Goals Complete: ") +
              (complete ? QStringLiteral("true") : QStringLiteral("false")));
}

void logLastUnblock(const std::optional<QString> &day)
{
    printLine(day ? QStringLiteral("The list was last unblocked on %1.").arg(*day)
                  : QStringLiteral("no date"));
}

void logUnblockWithheld()
{
    printLine(QStringLiteral("The unblock waits for the user to ask for it."));
}

void logNothingToRun()
{
    qCInfo(lcGoals) << "The list is empty: the hosts file needs no run.";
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

} // namespace

DailyCycle::DailyCycle(GoalLookup *lookup, BlockList *blockList, HostsRunQueue *hostsQueue,
                       PreferencesStore *preferences, Clock clock, QObject *parent)
    : QObject(parent), m_lookup(lookup), m_blockList(blockList), m_hostsQueue(hostsQueue),
      m_preferences(preferences), m_clock(std::move(clock))
{
    Q_ASSERT(m_lookup && m_blockList && m_hostsQueue && m_preferences);
    readListState();
    m_seenStored = storedState();
}

void DailyCycle::setCycleLock(CycleLock *lock)
{
    m_cycleLock = lock;
}

BlockingGate::Facts DailyCycle::gateFacts() const
{
    return gateFacts(DayText::of(m_clock()));
}

BlockingGate::Facts DailyCycle::gateFacts(const QString &today) const
{
    BlockingGate::Facts facts;
    facts.recordRead = !m_readDay.isEmpty() && m_readDay == today;
    facts.goalsCompleteToday = facts.recordRead && m_recordComplete;
    facts.list = m_listState;
    const auto lastUnblock = m_preferences->string(lastUnblockDateKey());
    facts.unblockedToday = lastUnblock && *lastUnblock == today;
    facts.historySaysComplete = !m_historyDay.isEmpty() && m_historyDay == today;
    facts.anotherAccountsSites = m_siteSync && m_siteSync->holdsAnotherAccountsSites();
    facts.unblockWithheld = m_unblockWithheld;
    facts.removalsWaiting = m_blockList->hasRemovalsWaiting();
    return facts;
}

void DailyCycle::setSiteSync(SiteListSync *sync)
{
    if (m_siteSync)
        disconnect(m_siteSync, nullptr, this, nullptr);
    m_siteSync = sync;
    if (m_siteSync)
        connect(m_siteSync, &SiteListSync::askToKeepChanged, this, &DailyCycle::gateChanged);
}

void DailyCycle::checkGoalsOnAppear()
{
    runPass(true);
}

void DailyCycle::syncGoals()
{
    runPass(false);
}

void DailyCycle::followUnasked()
{
    runPass(false, true);
}

void DailyCycle::syncAsked()
{
    syncAndSay();
}

QCoro::Task<> DailyCycle::syncAndSay()
{
    QPointer<DailyCycle> self(this);
    const PassOutcome outcome = co_await runPass(false);
    if (!self)
        co_return;
    // A failure has its own line; a dismissed prompt its notice.
    if (outcome.lookupError.isEmpty() && outcome.runError.isEmpty() &&
        outcome.syncError.isEmpty() && m_noticeText.isEmpty())
        setSyncResult(
            tr("Up to date (%1).").arg(QLocale().toString(m_clock().time(), QLocale::ShortFormat)));
}

void DailyCycle::setSyncResult(const QString &text)
{
    if (m_syncResultText == text)
        return;
    m_syncResultText = text;
    Q_EMIT syncResultTextChanged();
}

QCoro::Task<QString> DailyCycle::syncList()
{
    if (!m_siteSync)
        co_return QString();
    QPointer<DailyCycle> self(this);
    const SiteListSync::Outcome synced = co_await m_siteSync->sync(false);
    if (self && !synced.error.isEmpty())
        qCWarning(lcGoals).noquote() << synced.error;
    co_return synced.error;
}

QCoro::Task<DailyCycle::PassOutcome> DailyCycle::runPass(bool useHistory, bool unasked)
{
    QPointer<DailyCycle> self(this);
    // Another Tarnwick process (the background check, or a window) may be in a pass.
    if (m_cycleLock && !co_await m_cycleLock->acquire())
        co_return PassOutcome{{}, cycleLockTimeout(), {}, false, std::nullopt};
    if (!self)
        co_return PassOutcome{};
    ++m_passesUnderWay;
    setSyncResult({});
    if (m_passesUnderWay == 1)
        Q_EMIT syncingChanged();

    // The pass decides for the day on which it started, also when it ends after midnight.
    const QDateTime now = m_clock();
    const QDate date = DayText::dayOf(now);
    const QString day = DayText::of(now);
    readListState();
    // What a block in this pass undoes, for the outcome.
    const bool wasUnblocked = m_listState == ListState::Unblocked;
    const std::optional<QString> unblockedOn = m_preferences->string(lastUnblockDateKey());
    // The day may have turned since the last pass: what its record opened is shut.
    Q_EMIT gateChanged();
    // Shows the goal line early; the gate stays shut until the record is read.
    if (useHistory) {
        const auto achieved = m_preferences->string(goalsAchievedHistoryKey());
        m_historyDay = achieved && *achieved == day ? day : QString();
        const BlockingGate::Facts facts = gateFacts(day);
        if (!facts.recordRead && BlockingGate::decide(facts).showsGoalsComplete)
            setGoalsComplete(true);
    }
    // The record and the list are read at once (sites added elsewhere join the list; a
    // failed read leaves it as it is). A block waits for neither when the stored state
    // already calls for it, and never for the list.
    QCoro::Task<GoalLookupResult> lookup = m_lookup->fetchGoalsStatus(date);
    QCoro::Task<QString> sync = syncList();
    PassOutcome outcome;
    const auto keepError = [&outcome](const QString &error) {
        if (!error.isEmpty())
            outcome.runError = error;
    };
    // What the stored state calls for before this pass's record (an earlier pass's answer
    // is not this one's): started now and awaited at the end, so that the record is taken
    // as soon as it comes.
    BlockingGate::Facts beforeRecord = gateFacts(day);
    beforeRecord.recordRead = false;
    beforeRecord.goalsCompleteToday = false;
    std::optional<QCoro::Task<QString>> earlyBlock;
    if (BlockingGate::decide(beforeRecord).runBlock)
        earlyBlock.emplace(reblockIfNeeded(day));
    bool blockedInPass = earlyBlock.has_value();
    // The pass's facts as they stand: an unasked pass may withhold the unblock, and its
    // block runs again only for sites that wait (a count, kept out of the window's facts).
    const auto passFacts = [this, &day, &blockedInPass, unasked](bool listSynced) {
        BlockingGate::Facts facts = gateFacts(day);
        facts.unblockWithheld = m_unblockWithheld || (unasked && m_unaskedUnblockWithheld);
        facts.blockedInPass = blockedInPass;
        facts.sitesWaiting = m_blockList->hasWaitingSites();
        facts.listSynced = listSynced;
        return facts;
    };

    GoalLookupResult answer = co_await std::move(lookup);
    if (!self)
        co_return outcome;
    // The server's clock decides the day: a computer's clock set back to a day whose goals
    // were complete must not unblock. Without an answer the local day serves, and a failed
    // lookup unblocks nothing.
    QString decisionDay = day;
    const QDate serverDate = ServerDay::ofAnswer(answer.serverTime, now);
    if (serverDate.isValid() && serverDate != date) {
        // Either clock may be the wrong one: the sites go only when both days are complete.
        const GoalLookupResult serverDayAnswer = co_await m_lookup->fetchGoalsStatus(serverDate);
        if (!self)
            co_return outcome;
        GoalLookupResult both = serverDayAnswer;
        both.allGoalsComplete = answer.allGoalsComplete && serverDayAnswer.allGoalsComplete;
        if (answer.failed && !serverDayAnswer.failed) {
            both.failed = true;
            both.errorMessage = answer.errorMessage;
        }
        answer = both;
        decisionDay = DayText::of(serverDate.startOfDay());
    }
    if (answer.failed)
        outcome.lookupError = answer.errorMessage.value_or(QString());
    applyRecord(answer, day);
    if (BlockingGate::decide(passFacts(false)).runBlock) {
        keepError(co_await reblockIfNeeded(decisionDay));
        if (!self)
            co_return outcome;
        blockedInPass = true;
    }

    outcome.syncError = co_await std::move(sync);
    if (!self)
        co_return outcome;
    const BlockingGate::Decision decision = BlockingGate::decide(passFacts(true));
    if (decision.unblockWithheld) {
        logLastUnblock(m_preferences->string(lastUnblockDateKey()));
        logUnblockWithheld();
        outcome.unblockWithheld = true;
    }
    switch (decision.action) {
    case BlockingGate::Action::Block:
        // Sites the sync listed are blocked with the rest; a list in an unknown state whose
        // unblock is withheld is made blocked, which asks no one.
        if (decision.runBlock)
            keepError(co_await reblockIfNeeded(decisionDay));
        break;
    case BlockingGate::Action::Unblock:
        logLastUnblock(m_preferences->string(lastUnblockDateKey()));
        keepError(co_await unblockAll(decisionDay));
        break;
    case BlockingGate::Action::Stay:
        // The hosts file follows the decision: an unblock runs whenever the list may be
        // blocked, also a second time in a day (polkit keeps the answer a few minutes).
        logLastUnblock(m_preferences->string(lastUnblockDateKey()));
        break;
    case BlockingGate::Action::Wait:
        break;
    }
    if (!self)
        co_return outcome;
    // A failed unblock's lines go once the day calls for none (its goals were unticked).
    if (m_runErrorOfUnblock && decision.action != BlockingGate::Action::Unblock &&
        !decision.unblockWithheld && !mayUnblockNow()) {
        setRunError({}, false);
        setUnblockSuccessful(true);
    }
    if (earlyBlock) {
        const QString error = co_await std::move(*earlyBlock);
        if (!self)
            co_return outcome;
        if (outcome.runError.isEmpty())
            outcome.runError = error;
    }
    // Removals made elsewhere waited for today's goals: they go now, in this pass.
    if (m_siteSync && gate().removalsGo) {
        const SiteListSync::Outcome synced = co_await m_siteSync->sync(false);
        if (!self)
            co_return outcome;
        if (outcome.syncError.isEmpty())
            outcome.syncError = synced.error;
    }
    if (m_cycleLock)
        m_cycleLock->release();
    --m_passesUnderWay;
    if (m_passesUnderWay == 0)
        Q_EMIT syncingChanged();
    m_seenStored = storedState();
    if (wasUnblocked && m_listState == ListState::Blocked)
        outcome.blockedAgainAfter = unblockedOn.value_or(QString());
    m_lastPass = outcome;
    Q_EMIT passFinished();
    co_return outcome;
}

void DailyCycle::applyRecord(const GoalLookupResult &answer, const QString &day)
{
    const bool complete = answer.allGoalsComplete;
    logAnswer(complete);
    // A failed lookup counts as not complete; its reason stays shown until one succeeds.
    setErrorText(answer.failed ? answer.errorMessage.value_or(QString()) : QString());
    const bool changed = m_recordComplete != complete || m_readDay != day;
    m_recordComplete = complete;
    m_readDay = day;
    setGoalsComplete(complete);
    if (changed)
        Q_EMIT gateChanged();
}

QCoro::Task<QString> DailyCycle::unblockAll(QString day)
{
    if (m_unblocksPending > 0 && m_lastQueuedUnblock)
        co_return QString();
    co_return co_await runWholeList(true, std::move(day));
}

QCoro::Task<QString> DailyCycle::reblockIfNeeded(QString day)
{
    logLine("checking to reblock");
    // Blocking asks no one and adds only missing lines, so it runs whenever the list may
    // not be blocked: after an unblock earlier the same day, while the state is unknown
    // (the safe side), while an unblock still waits, for sites listed while the goals were
    // complete, and once a day whatever the record says, since anything else on the
    // machine may have rewritten the shared hosts file.
    const auto lastBlocked = m_preferences->string(lastBlockedDateKey());
    const bool blockedToday =
        m_listState == ListState::Blocked && lastBlocked && *lastBlocked == day;
    if (blockedToday && m_unblocksPending == 0 && !m_blockList->hasWaitingSites()) {
        logLine("already blocked today");
        co_return QString();
    }
    if (m_reblocksPending > 0 && !m_lastQueuedUnblock)
        co_return QString();
    co_return co_await runWholeList(false, std::move(day));
}

QCoro::Task<QString> DailyCycle::runWholeList(bool unblock, QString day)
{
    if (nothingToRun()) {
        logNothingToRun();
        recordRun(unblock, day);
        if (unblock)
            setUnblockSuccessful(true);
        else
            setBlockedSuccessful(true);
        co_return QString();
    }
    int &pending = unblock ? m_unblocksPending : m_reblocksPending;
    ++pending;
    m_lastQueuedUnblock = unblock;
    runStarts();
    if (m_unblocksPending + m_reblocksPending == 1)
        Q_EMIT runningChanged();
    QPointer<DailyCycle> self(this);
    // The list as it is when the run starts: runs queued before it may still change it.
    const HostsRunResult result = co_await m_hostsQueue->run(
        unblock ? HostsRunQueue::Verb::Unblock : HostsRunQueue::Verb::Block, wholeList(m_blockList),
        HostsRunQueue::Scope::WholeList);
    if (!self)
        co_return QString();
    --pending;
    if (!running())
        Q_EMIT runningChanged();
    if (result.superseded)
        co_return QString();
    showLeftOut(result.leftOut);
    // An unblock's outcome is shown before its record, a block's after.
    if (unblock)
        runEnded(result, true);
    if (result.ok) {
        logLine(unblock ? "All websites unblocked." : "Websites re-blocked successfully.");
        showNotBlocked(unblock ? QString() : result.notBlockedText());
        if (!unblock && m_blockList)
            m_blockList->markAllBlocked();
        recordRun(unblock, day);
    }
    if (!unblock)
        runEnded(result, false);
    co_return result.error;
}

void DailyCycle::recordRun(bool unblock, const QString &day)
{
    storeDay(unblock ? lastUnblockDateKey() : lastBlockedDateKey(), day);
    recordListState(unblock ? ListState::Unblocked : ListState::Blocked);
}

bool DailyCycle::nothingToRun() const
{
    // An empty list is in either state as it is: no run, no prompt, and no line claiming
    // one. A run still waiting may be for sites since removed, and decides.
    return m_unblocksPending == 0 && m_reblocksPending == 0 && m_blockList &&
           m_blockList->count() == 0;
}

void DailyCycle::followStoredChange()
{
    // A pass under way reads the state as it goes, and takes it as seen when it ends.
    if (m_passesUnderWay > 0)
        return;
    const QVariantList stored = storedState();
    if (stored == m_seenStored)
        return;
    m_seenStored = stored;
    readListState();
    followUnasked();
}

QVariantList DailyCycle::storedState() const
{
    return {m_preferences->object(listBlockedKey()), m_preferences->object(lastUnblockDateKey()),
            m_preferences->object(lastBlockedDateKey())};
}

void DailyCycle::readListState()
{
    const QVariant stored = m_preferences->object(listBlockedKey());
    const ListState state = stored.typeId() != QMetaType::Bool ? ListState::Unknown
                            : stored.toBool()                  ? ListState::Blocked
                                                               : ListState::Unblocked;
    if (state == m_listState)
        return;
    m_listState = state;
    Q_EMIT listBlockedChanged();
}

void DailyCycle::recordListState(ListState state)
{
    if (m_listState != state) {
        m_listState = state;
        Q_EMIT listBlockedChanged();
        Q_EMIT gateChanged();
    }
    if (!m_preferences->setBool(state == ListState::Blocked, listBlockedKey()))
        setErrorText(tr("The state of the list could not be saved (%1); it is kept and saved "
                        "with the next change.")
                         .arg(m_preferences->writeError()));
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
    m_recordComplete = false;
    m_readDay.clear();
    m_historyDay.clear();
    Q_EMIT gateChanged();
    setGoalsComplete(false);
    setBlockedSuccessful(true);
    setUnblockSuccessful(true);
    setErrorText({});
    runStarts();
    if (m_hostsFileMissing) {
        m_hostsFileMissing = false;
        Q_EMIT hostsFileMissingChanged();
    }
    showLeftOut({});
    showNotBlocked({});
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

QString DailyCycle::errorText() const
{
    // The run's failure is the newer news.
    if (m_errorText.isEmpty() || m_runError.isEmpty())
        return m_runError + m_errorText;
    return m_runError + QLatin1Char('\n') + m_errorText;
}

void DailyCycle::setRunError(const QString &text, bool ofUnblock)
{
    m_runErrorOfUnblock = ofUnblock && !text.isEmpty();
    if (m_runError == text)
        return;
    m_runError = text;
    Q_EMIT errorTextChanged();
}

void DailyCycle::runStarts()
{
    setRunError({}, false);
    if (!m_noticeText.isEmpty()) {
        m_noticeText.clear();
        Q_EMIT noticeTextChanged();
    }
}

void DailyCycle::runEnded(const HostsRunResult &result, bool unblock)
{
    if (m_hostsFileMissing != result.hostsFileMissing) {
        m_hostsFileMissing = result.hostsFileMissing;
        Q_EMIT hostsFileMissingChanged();
    }
    // A dismissed prompt is the user's choice: it changed nothing and is no failure.
    const bool dismissed = result.prompt == HostsRunResult::Prompt::Dismissed;
    QString notice;
    if (dismissed)
        notice = unblock ? tr("Unblocking was cancelled: the sites stay blocked.")
                         : tr("Blocking was cancelled: the sites are not blocked yet. Sync to "
                              "block them.");
    if (m_noticeText != notice) {
        m_noticeText = notice;
        Q_EMIT noticeTextChanged();
    }
    const bool failed = !result.ok && !(dismissed && unblock);
    setRunError(failed ? result.screenError() : QString(), unblock);
    if (unblock)
        setUnblockSuccessful(!failed);
    else
        setBlockedSuccessful(!failed);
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

void DailyCycle::showNotBlocked(const QString &text)
{
    if (m_notBlockedText == text)
        return;
    m_notBlockedText = text;
    Q_EMIT notBlockedTextChanged();
}
