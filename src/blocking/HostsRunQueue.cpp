// SPDX-FileCopyrightText: 2026 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "HostsRunQueue.h"

#include "SiteBlocker.h"
#include "base/Logging.h"

#include <QCoroSignal>

// One waiting or running request; the caller's coroutine waits for its done signal.
class HostsRunQueue::Ticket : public QObject
{
    Q_OBJECT
public:
    Verb verb = Verb::Block;
    SiteSource sites;
    Scope scope = Scope::Sites;
    bool finished = false;
    HostsRunResult result;

    void finish(HostsRunResult outcome)
    {
        result = std::move(outcome);
        finished = true;
        Q_EMIT done();
    }

Q_SIGNALS:
    void done();
};

namespace {

// Kept out of the coroutines: GCC 12 cannot keep string literals in a coroutine frame.
HostsRunResult shuttingDown()
{
    HostsRunResult result;
    result.error = QStringLiteral("the application is shutting down");
    return result;
}

HostsRunResult superseded()
{
    HostsRunResult result;
    result.superseded = true;
    return result;
}

void logSuperseded()
{
    qCInfo(lcBlocking) << "a newer decision for the whole list replaces a waiting run";
}

} // namespace

HostsRunQueue::HostsRunQueue(SiteBlocker *blocker, QObject *parent)
    : QObject(parent), m_blocker(blocker)
{}

HostsRunQueue::~HostsRunQueue() = default;

QCoro::Task<HostsRunResult> HostsRunQueue::run(Verb verb, QStringList sites, Scope scope)
{
    return run(
        verb, [sites = std::move(sites)] { return sites; }, scope);
}

QCoro::Task<HostsRunResult> HostsRunQueue::run(Verb verb, SiteSource sitesAtStart, Scope scope)
{
    const bool wasBusy = busy();
    if (scope == Scope::WholeList) {
        // Only the newest decision about the whole list still matters.
        const Verb opposite = verb == Verb::Block ? Verb::Unblock : Verb::Block;
        for (auto it = m_waiting.begin(); it != m_waiting.end();) {
            Ticket *waiting = *it;
            if (waiting && waiting->scope == Scope::WholeList && waiting->verb == opposite) {
                logSuperseded();
                it = m_waiting.erase(it);
                waiting->finish(superseded());
            } else {
                ++it;
            }
        }
    }

    auto *ticket = new Ticket;
    ticket->setParent(this);
    ticket->verb = verb;
    ticket->sites = std::move(sitesAtStart);
    ticket->scope = scope;
    QPointer<Ticket> guard(ticket);
    m_waiting.push_back(guard);
    if (!m_running)
        drain();
    if (wasBusy != busy())
        Q_EMIT busyChanged();

    if (guard && !guard->finished)
        co_await qCoro(ticket, &Ticket::done);
    if (!guard)
        co_return shuttingDown();
    HostsRunResult result = guard->result;
    guard->deleteLater();
    co_return result;
}

QCoro::Task<void> HostsRunQueue::drain()
{
    QPointer<HostsRunQueue> self(this);
    setRunning(true);
    while (self && !m_waiting.empty()) {
        QPointer<Ticket> ticket = m_waiting.front();
        m_waiting.pop_front();
        if (!ticket)
            continue;
        // Separate statements, each result declared where it is awaited: GCC 12 destroys
        // a co_await result twice when it is chosen by ?: or assigned.
        const QStringList sites = ticket->sites();
        if (ticket->verb == Verb::Block) {
            const HostsRunResult result = co_await m_blocker->blockWebsites(sites);
            if (ticket)
                ticket->finish(result);
        } else {
            const HostsRunResult result = co_await m_blocker->unblockWebsites(sites);
            if (ticket)
                ticket->finish(result);
        }
        if (!self)
            co_return;
        // The caller resumes from the event queue. Let it record its outcome first, so
        // that the next run (a whole list) sees the list as that run left it.
        QMetaObject::invokeMethod(
            this, [this] { Q_EMIT nextRun(QPrivateSignal()); }, Qt::QueuedConnection);
        co_await qCoro(this, &HostsRunQueue::nextRun);
    }
    if (self)
        setRunning(false);
}

void HostsRunQueue::setRunning(bool running)
{
    const bool wasBusy = busy();
    m_running = running;
    if (wasBusy != busy())
        Q_EMIT busyChanged();
}

#include "HostsRunQueue.moc"
