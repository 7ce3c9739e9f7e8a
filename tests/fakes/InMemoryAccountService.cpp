// SPDX-FileCopyrightText: 2026 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "InMemoryAccountService.h"

// Signs accounts in and out against a hash keyed by email, reporting failure as a ServiceError and
// success as an empty optional. A successful sign-in, account creation or sign-out goes through
// setCurrentAccount(), so currentAccountChanged is emitted before the result is returned.
// freshIdToken() builds its token from that current account. Nothing here awaits, so each call
// runs straight to its end.
QCoro::Task<MaybeError> InMemoryAccountService::signInWithPassword(QString email, QString password)
{
    const auto it = m_accounts.constFind(email);
    if (it == m_accounts.constEnd())
        co_return ServiceError{17011,
                               QStringLiteral("There is no user record corresponding to this "
                                              "identifier. The user may have been deleted.")};
    if (it->password != password)
        co_return ServiceError{
            17009, QStringLiteral("The password is invalid or the user does not have a password.")};
    setCurrentAccount(SignedInAccount{email, it->accountId});
    co_return std::nullopt;
}

QCoro::Task<MaybeError> InMemoryAccountService::createAccount(QString email, QString password)
{
    if (m_accounts.contains(email))
        co_return ServiceError{
            17007, QStringLiteral("The email address is already in use by another account.")};
    if (password.size() < 6)
        co_return ServiceError{17026,
                               QStringLiteral("The password must be 6 characters long or more.")};
    // Numbered from the count before the insert: the first account gets local-1, the second
    // local-2. Accounts are not removed, so no id repeats.
    const QString id = QStringLiteral("local-%1").arg(m_accounts.size() + 1);
    m_accounts.insert(email, Account{password, id});
    setCurrentAccount(SignedInAccount{email, id});
    co_return std::nullopt;
}

AccountCredential InMemoryAccountService::makeGoogleCredential(const QString &idToken,
                                                               const QString &accessToken) const
{
    return AccountCredential{idToken, accessToken};
}

QCoro::Task<MaybeError>
InMemoryAccountService::signInWithGoogleCredential(AccountCredential credential)
{
    if (credential.idToken.isEmpty())
        co_return ServiceError{
            17004, QStringLiteral("The supplied auth credential is malformed or has expired.")};
    // A Google account has no email and is not added to m_accounts; an idToken of abc gives the id
    // google-abc.
    setCurrentAccount(SignedInAccount{std::nullopt, QStringLiteral("google-") + credential.idToken});
    co_return std::nullopt;
}

QCoro::Task<MaybeError> InMemoryAccountService::signOutAccount()
{
    if (nextSignOutError) {
        // Copied before the reset so that the error is used once; the account stays signed in and
        // no signal is sent.
        MaybeError error = nextSignOutError;
        nextSignOutError.reset();
        co_return error;
    }
    setCurrentAccount(std::nullopt);
    co_return std::nullopt;
}

QCoro::Task<AccountService::IdToken> InMemoryAccountService::freshIdToken(bool forceRefresh)
{
    // Counted before the sign-in check, so a forced refresh that fails still adds one.
    if (forceRefresh)
        ++forcedRefreshes;
    if (!m_current)
        co_return IdToken{{}, ServiceError{17014, QStringLiteral("No user is signed in.")}};
    co_return IdToken{QStringLiteral("token-") + m_current->accountId, std::nullopt};
}
