// SPDX-FileCopyrightText: 2026 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "HostsRunResult.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QStringList>

#include <deque>
#include <functional>

class SiteBlocker;

// The application's one line of hosts-file runs: never two at once, each started after
// the one before has ended, so no two edits interleave and the file always holds what
// the last finished run made of it. A whole-list decision supersedes an opposite
// whole-list run that is still waiting; a run that has started always finishes.
class HostsRunQueue : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)

public:
    enum class Verb { Block, Unblock };
    enum class Scope { Sites, WholeList };

    explicit HostsRunQueue(SiteBlocker *blocker, QObject *parent = nullptr);
    ~HostsRunQueue() override;

    using SiteSource = std::function<QStringList()>;

    // Ends when the run has ended (or was superseded), on the main thread.
    QCoro::Task<HostsRunResult> run(Verb verb, QStringList sites, Scope scope = Scope::Sites);
    // The sites are asked for when the run starts, not when it is queued: a whole-list
    // run then covers the list as the runs before it left it.
    QCoro::Task<HostsRunResult> run(Verb verb, SiteSource sitesAtStart, Scope scope);

    // A run is under way or waiting.
    bool busy() const { return m_running || !m_waiting.empty(); }

Q_SIGNALS:
    void busyChanged();
    // Internal: the queue's turn after the finished run's caller has had its turn.
    void nextRun(QPrivateSignal);

private:
    class Ticket;

    QCoro::Task<void> drain();
    void setRunning(bool running);

    SiteBlocker *m_blocker;
    std::deque<QPointer<Ticket>> m_waiting;
    bool m_running = false;
};
