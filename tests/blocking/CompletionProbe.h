#pragma once

#include "blocking/BoolCompletion.h"

#include <QCoreApplication>
#include <QObject>
#include <QThread>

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
