#pragma once

#include "HostsRunResult.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QStringList>

#include <deque>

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

    // Ends when the run has ended (or was superseded), on the main thread.
    QCoro::Task<HostsRunResult> run(Verb verb, QStringList sites, Scope scope = Scope::Sites);

    // A run is under way or waiting.
    bool busy() const { return m_running || !m_waiting.empty(); }

Q_SIGNALS:
    void busyChanged();

private:
    class Ticket;

    QCoro::Task<void> drain();
    void setRunning(bool running);

    SiteBlocker *m_blocker;
    std::deque<QPointer<Ticket>> m_waiting;
    bool m_running = false;
};
