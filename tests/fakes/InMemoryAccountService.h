// SPDX-FileCopyrightText: 2026 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "accounts/AccountService.h"

#include <QHash>

// Accounts held in memory, for tests of the models that sit on the account service.
class InMemoryAccountService : public AccountService
{
    Q_OBJECT
public:
    void startCloudServices() override { ++startCount; }

    QCoro::Task<MaybeError> signInWithPassword(QString email, QString password) override;
    QCoro::Task<MaybeError> createAccount(QString email, QString password) override;
    AccountCredential makeGoogleCredential(const QString &idToken,
                                           const QString &accessToken) const override;
    QCoro::Task<MaybeError> signInWithGoogleCredential(AccountCredential credential) override;
    QCoro::Task<MaybeError> signOutAccount() override;
    std::optional<SignedInAccount> currentAccount() const override { return m_current; }
    QCoro::Task<IdToken> freshIdToken(bool forceRefresh = false) override;
    int forcedRefreshes = 0;

    void setCurrentAccount(std::optional<SignedInAccount> account)
    {
        m_current = std::move(account);
        Q_EMIT currentAccountChanged();
    }

    int startCount = 0;
    // When set, the next sign-out fails with this error.
    MaybeError nextSignOutError;

private:
    struct Account
    {
        QString password;
        QString accountId;
    };
    QHash<QString, Account> m_accounts;
    std::optional<SignedInAccount> m_current;
};
