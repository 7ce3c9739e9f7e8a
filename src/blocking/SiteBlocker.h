// SPDX-FileCopyrightText: 2026 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "HostsRunResult.h"

#include <QCoroTask>
#include <QStringList>

// Adds or removes the hosts lines of a list of sites with the administrator's consent.
// Callers name the listed sites as they are; the blocker writes and removes each one's
// "www." form with it. The task ends when the run has ended, on the main thread.
class SiteBlocker
{
public:
    virtual ~SiteBlocker() = default;

    virtual QCoro::Task<HostsRunResult> blockWebsites(QStringList sites) = 0;
    virtual QCoro::Task<HostsRunResult> unblockWebsites(QStringList sites) = 0;
};
