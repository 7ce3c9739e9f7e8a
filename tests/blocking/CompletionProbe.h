#pragma once

#include "StdoutCapture.h"
#include "blocking/BoolCompletion.h"

#include <QCoreApplication>
#include <QObject>
#include <QSignalSpy>
#include <QStringList>
#include <QTest>
#include <QThread>

#include <functional>

// Turns a BoolCompletion into a signal for QSignalSpy and remembers where it ran.
class CompletionProbe : public QObject
{
    Q_OBJECT

public:
    BoolCompletion completion()
    {
        return [this](bool ok) {
            ++calls;
            ranOnMainThread = QThread::currentThread() == qApp->thread();
            Q_EMIT completed(ok);
        };
    }

    int calls = 0;
    bool ranOnMainThread = false;

Q_SIGNALS:
    void completed(bool ok);
};

// What one privileged run reported: its completions and its standard-output lines.
struct RunReport
{
    int calls = 0;
    bool ok = false;
    bool onMainThread = false;
    QStringList lines;

    QString describe() const
    {
        return QStringLiteral("calls=%1 ok=%2 mainThread=%3 lines=[%4]")
            .arg(calls)
            .arg(ok)
            .arg(onMainThread)
            .arg(lines.join(QLatin1String(" | ")));
    }
    bool succeeded() const
    {
        return calls == 1 && onMainThread && ok &&
               lines == QStringList{QStringLiteral("Success: ")};
    }
    bool failedWithError() const
    {
        return calls == 1 && onMainThread && !ok && lines.size() == 1 &&
               lines.first().startsWith(QLatin1String("Error: "));
    }

    // Starts a run with a probing completion and waits for its report; a second
    // completion would show up in the short wait after the first.
    static RunReport of(const std::function<void(BoolCompletion)> &start, int timeoutMs)
    {
        CompletionProbe probe;
        QSignalSpy spy(&probe, &CompletionProbe::completed);
        StdoutCapture capture;
        start(probe.completion());
        spy.wait(timeoutMs);
        QTest::qWait(50);
        RunReport report;
        report.lines = capture.finish();
        report.calls = probe.calls;
        report.ok = !spy.isEmpty() && spy.first().first().toBool();
        report.onMainThread = probe.ranOnMainThread;
        return report;
    }
};
