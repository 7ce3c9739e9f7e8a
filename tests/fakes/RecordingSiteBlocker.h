#pragma once

#include "blocking/SiteBlocker.h"

#include <QList>

// Records each request and leaves its completion to the test, so the order in which
// completions arrive can be chosen.
class RecordingSiteBlocker : public SiteBlocker
{
public:
    struct Call
    {
        bool block;
        QStringList sites;
        BoolCompletion completion;
    };

    void blockWebsites(const QStringList &sites, BoolCompletion completion) override
    {
        calls.append({true, sites, std::move(completion)});
    }
    void unblockWebsites(const QStringList &sites, BoolCompletion completion) override
    {
        calls.append({false, sites, std::move(completion)});
    }

    void complete(qsizetype index, bool ok)
    {
        BoolCompletion completion = std::exchange(calls[index].completion, nullptr);
        Q_ASSERT(completion);
        completion(ok);
    }

    QList<Call> calls;
};
