// SPDX-FileCopyrightText: 2027 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "InMemoryAccountService.h"

#include <utility>

// Claims to be the account `uid` while it sends the real token of whoever `real` has signed
// in: someone else's own, valid token on the owner's paths, which the rules must refuse.
class BorrowedToken : public InMemoryAccountService
{
public:
    BorrowedToken(QString uid, AccountService *real) : m_real(real)
    {
        setCurrentAccount(SignedInAccount{std::nullopt, std::move(uid)});
    }

    QCoro::Task<IdToken> freshIdToken(bool forceRefresh) override
    {
        return m_real->freshIdToken(forceRefresh);
    }

private:
    AccountService *m_real;
};
