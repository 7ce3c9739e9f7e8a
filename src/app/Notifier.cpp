// SPDX-FileCopyrightText: 2027 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "Notifier.h"

#include "AppServices.h"
#include "NotificationService.h"
#include "goals/DayText.h"

#include <QPointer>

#include <vector>

using Kind = NoticeDecision::Kind;
using What = NoticeDecision::Step::What;

namespace {

// Carries the decided steps out through the notification service and records them in the shared
// memory. tell() compares the facts with the memory, starts apply() for each step and waits for
// them. apply() claims a fact before posting it and stores the id afterwards, which onAction()
// later matches against the user's answer. An offer meant for another process is only claimed
// here; postOffer() is the half that posts it, without a claim of its own.
QStringList unblockAction()
{
    return {NoticeDecision::unblockActionKey(), NoticeDecision::unblockActionLabel()};
}

} // namespace

Notifier::Notifier(NotificationService *service, NoticeMemory *memory, QObject *parent)
    : QObject(parent), m_service(service), m_memory(memory)
{
    // Connected once here, but answers arrive only after listen(), which apply() and postOffer()
    // call before they post an offer.
    connect(m_service, &NotificationService::actionInvoked, this, &Notifier::onAction);
}

NoticeDecision::Facts Notifier::factsOf(AppServices &services, const QStringList &notSaved)
{
    const DailyCycle &cycle = services.dailyCycle();
    NoticeDecision::Facts facts;
    // The day comes from the clock in the options, so the facts follow the same clock the services
    // were given.
    facts.day = DayText::of(services.options().clock());
    facts.recordRead = cycle.gateFacts().recordRead;
    const BlockingGate::Decision gate = cycle.gate();
    // A pass under way may still change the list, so the offer waits until it has ended.
    facts.unblockWaits = gate.mayUnblock && gate.listInHostsFile && !cycle.running();
    facts.sites = services.blockList().count();
    facts.blockedAgainAfter = cycle.lastPass().blockedAgainAfter;
    facts.notSaved = notSaved;
    // Offline, the list's sync fails with the lookup and loses nothing (a kept tick has its
    // own line): only a sync that failed while the cloud answered is said.
    if (!cycle.lastPass().syncError.isEmpty() && cycle.lastPass().lookupError.isEmpty())
        facts.notSaved.append(cycle.lastPass().syncError);
    return facts;
}

QCoro::Task<bool> Notifier::tell(NoticeDecision::Facts facts, Offer offer)
{
    const QList<NoticeDecision::Step> steps = NoticeDecision::decide(facts, m_memory->said());
    // The steps write to this through a pointer. It lives in this coroutine's frame, so they must
    // all be awaited before the function returns.
    bool offerElsewhere = false;
    // Started together: the caller waits for one round trip, not one per step.
    std::vector<QCoro::Task<>> running;
    // A QCoro task runs at once up to its first suspension, so each step's claim or forget is done
    // in this loop, in step order, and only the service calls overlap.
    for (const NoticeDecision::Step &step : steps)
        running.push_back(apply(step, offer, &offerElsewhere));
    for (QCoro::Task<> &task : running)
        co_await std::move(task);
    co_return offerElsewhere;
}

QCoro::Task<> Notifier::apply(NoticeDecision::Step step, Offer offer, bool *offerElsewhere)
{
    // The notifier may be destroyed while the service is awaited; this tells, before a member is
    // used again.
    QPointer<Notifier> self(this);
    switch (step.what) {
    case What::Remember:
        m_memory->claim(step.kind, step.fact);
        co_return;
    case What::Forget:
        m_memory->forget(step.kind);
        co_return;
    case What::Withdraw: {
        // Forgetting clears only the fact, so the id is still there for close().
        m_memory->forget(step.kind);
        co_await m_service->close(m_memory->id(step.kind));
        co_return;
    }
    case What::Post:
        break;
    }
    // Another process may have said it meanwhile.
    if (!m_memory->claim(step.kind, step.fact))
        co_return;
    // The claim above has already noted the offer, so a later decision finds it said. The caller
    // must act on the true it gets from tell(), or the offer is never shown.
    if (step.offersUnblock && offer == Offer::Elsewhere) {
        *offerElsewhere = true;
        co_return;
    }
    // Listening starts before the post, so that a quick answer is not missed.
    if (step.offersUnblock)
        m_service->listen();
    NotificationService::Notice notice{step.summary, step.body,
                                       step.offersUnblock ? unblockAction() : QStringList(),
                                       m_memory->id(step.kind)};
    const quint32 id = co_await m_service->notify(notice);
    // An id of 0 means the post failed; the old id is kept, for the next notice to replace.
    if (self && id != 0)
        m_memory->setId(step.kind, id);
}

QCoro::Task<quint32> Notifier::postOffer(int sites)
{
    QPointer<Notifier> self(this);
    m_service->listen();
    NotificationService::Notice notice{NoticeDecision::unblockQuestion(sites),
                                       NoticeDecision::unblockBody(), unblockAction(),
                                       m_memory->id(Kind::GoalsDone)};
    const quint32 id = co_await m_service->notify(notice);
    if (self && id != 0)
        m_memory->setId(Kind::GoalsDone, id);
    co_return id;
}

// The fact is checked besides the id, because forget() leaves the id in place: an answer to a
// withdrawn offer would still match by id alone. An id of 0 is ruled out, since that is what the
// memory gives when nothing was posted.
void Notifier::onAction(quint32 id, const QString &action)
{
    // Only the offer that stands: one taken back (the list unblocked, a goal unticked) asks
    // nothing.
    if (action == NoticeDecision::unblockActionKey() && id != 0 &&
        id == m_memory->id(Kind::GoalsDone) && !m_memory->fact(Kind::GoalsDone).isEmpty())
        Q_EMIT unblockChosen();
}
