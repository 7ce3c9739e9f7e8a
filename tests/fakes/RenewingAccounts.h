// SPDX-FileCopyrightText: 2026 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "InMemoryAccountService.h"

// Hands out a token that the server refuses, and a new one only when asked to refresh.
class RenewingAccounts : public InMemoryAccountService
{
public:
    RenewingAccounts() { setCurrentAccount(SignedInAccount{std::nullopt, QStringLiteral("u1")}); }

    QCoro::Task<IdToken> freshIdToken(bool forceRefresh) override
    {
        if (!forceRefresh)
            co_return IdToken{QStringLiteral("stale-token"), std::nullopt};
        ++forcedRefreshes;
        if (refreshError)
            co_return IdToken{{}, refreshError};
        co_return IdToken{QStringLiteral("fresh-token"), std::nullopt};
    }

    MaybeError refreshError;
};
