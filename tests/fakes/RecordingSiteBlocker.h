// SPDX-FileCopyrightText: 2026 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "Gate.h"
#include "blocking/SiteBlocker.h"

#include <QCoroSignal>
#include <QList>
#include <QObject>
#include <QPointer>

// Records each request and leaves its outcome to the test, so the order in which runs
// end can be chosen. A run ends when the test calls complete().
class RecordingSiteBlocker : public QObject, public SiteBlocker
{
    Q_OBJECT
public:
    struct Call
    {
        bool block = false;
        QStringList sites;
        bool finished = false;
        HostsRunResult result;
        QPointer<Gate> gate;
    };

    QCoro::Task<HostsRunResult> blockWebsites(QStringList sites) override
    {
        co_return co_await record(true, std::move(sites));
    }
    QCoro::Task<HostsRunResult> unblockWebsites(QStringList sites) override
    {
        co_return co_await record(false, std::move(sites));
    }

    // Shortcut for an outcome that sets only ok and error. Text given with ok true is dropped:
    // complete(0, true, text) leaves the error empty.
    void complete(qsizetype index, bool ok, const QString &error = QString())
    {
        HostsRunResult result;
        result.ok = ok;
        result.error = ok ? QString() : error;
        complete(index, std::move(result));
    }
    void complete(qsizetype index, HostsRunResult result)
    {
        // A run ends once: a second complete() for the same index trips this in builds that keep
        // assertions.
        Q_ASSERT(index < calls.size() && !calls[index].finished);
        calls[index].finished = true;
        calls[index].result = std::move(result);
        if (calls[index].gate)
            calls[index].gate->open();
        // A waiting caller resumes from the event queue, so slots connected directly to this
        // signal run before it sees the result.
        Q_EMIT completed(index);
    }

    // Runs not completed yet.
    int open() const
    {
        int count = 0;
        for (const Call &call : calls)
            count += call.finished ? 0 : 1;
        return count;
    }

    QList<Call> calls;

Q_SIGNALS:
    void completed(qsizetype index);
    void started(qsizetype index);

private:
    QCoro::Task<HostsRunResult> record(bool block, QStringList sites)
    {
        const qsizetype index = calls.size();
        auto *gate = new Gate;
        calls.append({block, std::move(sites), false, {}, gate});
        // The call is already in the list, so a slot here finds it counted by open(): 1 means it
        // runs alone, 2 that another run has not ended.
        Q_EMIT started(index);
        // A slot on started() may have completed the run already; its opened signal is then past,
        // and waiting for it would hang.
        if (!gate->isOpen())
            co_await qCoro(gate, &Gate::opened);
        gate->deleteLater();
        // Read by index after the wait, since calls may have grown and moved its entries
        // meanwhile.
        co_return calls[index].result;
    }
};
