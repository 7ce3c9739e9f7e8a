#pragma once

#include "BoolCompletion.h"

#include <QStringList>

// Adds or removes the hosts lines of a list of sites with the administrator's consent.
// Both calls return at once; the outcome arrives through the completion.
class SiteBlocker
{
public:
    virtual ~SiteBlocker() = default;

    virtual void blockWebsites(const QStringList &sites, BoolCompletion completion) = 0;
    virtual void unblockWebsites(const QStringList &sites, BoolCompletion completion) = 0;
};
