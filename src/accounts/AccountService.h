// SPDX-FileCopyrightText: 2026 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "AccountCredential.h"
#include "SignedInAccount.h"
#include "cloud/IdTokenSource.h"
#include "cloud/ServiceError.h"

#include <QCoroTask>
#include <QObject>

#include <optional>

// The one door to the cloud account service. Every call is made on the main thread;
// the asynchronous ones resume their caller there.
class AccountService : public QObject, public IdTokenSource
{
    Q_OBJECT
public:
    using QObject::QObject;
    ~AccountService() override = default;

    // Whether the session outlives this run: the keyring answered its last read or write,
    // or why it did not.
    enum class KeyringState { Working, Unavailable, Failing, NotAnswering, PromptCancelled };
    virtual KeyringState keyringState() const { return KeyringState::Working; }

    // Once per run, before any window: the configuration and the remembered session.
    // Reads only local state; checking the session with the service happens afterwards,
    // in the background.
    virtual void startCloudServices() = 0;

    virtual QCoro::Task<MaybeError> signInWithPassword(QString email, QString password) = 0;
    // On success the new account is the signed-in account.
    virtual QCoro::Task<MaybeError> createAccount(QString email, QString password) = 0;
    virtual AccountCredential makeGoogleCredential(const QString &idToken,
                                                   const QString &accessToken) const = 0;
    virtual QCoro::Task<MaybeError> signInWithGoogleCredential(AccountCredential credential) = 0;
    virtual QCoro::Task<MaybeError> signOutAccount() = 0;
    virtual std::optional<SignedInAccount> currentAccount() const = 0;

    // freshIdToken (from IdTokenSource): the signed-in account's token for other cloud calls.

Q_SIGNALS:
    // The signed-in account came, went or was replaced.
    void currentAccountChanged();
    // A session remembered from an earlier run was read from the keyring after start-up
    // had gone on without waiting for it.
    void sessionRestored();
    void keyringStateChanged();
};
