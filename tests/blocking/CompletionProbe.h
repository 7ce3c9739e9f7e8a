// SPDX-FileCopyrightText: 2026 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "StdoutCapture.h"
#include "blocking/HostsRunResult.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QStringList>
#include <QTest>
#include <QThread>

#include <memory>
#include <utility>

// Follows a task from outside any coroutine: whether it has ended, with what, and on
// which thread. The task runs on even if the probe goes first.
template <typename T> class TaskProbe
{
public:
    explicit TaskProbe(QCoro::Task<T> task) : m_state(std::make_shared<State>())
    {
        follow(std::move(task), m_state);
    }

    bool ended() const { return m_state->ended; }
    bool endedOnMainThread() const { return m_state->onMainThread; }
    const T &result() const { return m_state->result; }
    // Runs the event loop until the task has ended; false on timeout.
    bool wait(int timeoutMs = 5000)
    {
        return QTest::qWaitFor([this] { return m_state->ended; }, timeoutMs);
    }

private:
    struct State
    {
        bool ended = false;
        bool onMainThread = false;
        T result{};
    };

    static QCoro::Task<> follow(QCoro::Task<T> task, std::shared_ptr<State> state)
    {
        state->result = co_await task;
        state->onMainThread = QThread::currentThread() == QCoreApplication::instance()->thread();
        state->ended = true;
    }

    std::shared_ptr<State> m_state;
};

// What one privileged run reported: its result, where it ended, what it printed.
struct RunReport
{
    bool ended = false;
    bool onMainThread = false;
    HostsRunResult result;
    QStringList lines;

    QString describe() const
    {
        return QStringLiteral("ended=%1 mainThread=%2 ok=%3 superseded=%4 error=[%5] lines=[%6]")
            .arg(ended)
            .arg(onMainThread)
            .arg(result.ok)
            .arg(result.superseded)
            .arg(result.error, lines.join(QLatin1String(" | ")));
    }
    bool succeeded() const
    {
        return ended && onMainThread && result.ok && result.error.isEmpty() && !result.superseded &&
               lines == QStringList{QStringLiteral("Success: ")};
    }
    // The reason the task hands back is exactly the one printed.
    bool failedWithError() const
    {
        return ended && onMainThread && !result.ok && !result.error.isEmpty() &&
               !result.superseded && lines == QStringList{QLatin1String("Error: ") + result.error};
    }

    // Starts a run with standard output captured and waits for it to end.
    template <typename Start> static RunReport of(Start start, int timeoutMs)
    {
        StdoutCapture capture;
        TaskProbe<HostsRunResult> probe(start());
        RunReport report;
        report.ended = probe.wait(timeoutMs);
        report.lines = capture.finish();
        report.onMainThread = probe.endedOnMainThread();
        report.result = probe.result();
        return report;
    }
};
