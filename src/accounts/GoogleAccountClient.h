// SPDX-FileCopyrightText: 2026 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "GoogleAccount.h"
#include "cloud/ServiceError.h"

#include <QCoroTask>

class QWindow;

// The Google sign-in client: one shared instance per process.
class GoogleAccountClient
{
public:
    struct SignInResult
    {
        std::optional<GoogleAccount> account; // set on success
        MaybeError error;                     // set on failure
    };

    virtual ~GoogleAccountClient() = default;

    // Whether the configuration names a desktop OAuth client, its id and its secret. Without
    // one no sign-in can work, neither a stored nor a new one.
    virtual bool hasDesktopClient() const = 0;

    // Answers from what was loaded at start-up, without waiting.
    virtual bool hasStoredSignIn() const = 0;
    // Needs no window and no user action.
    virtual QCoro::Task<SignInResult> restoreStoredSignIn() = 0;
    // A cancelled or abandoned sign-in is an error too.
    virtual QCoro::Task<SignInResult> signInInteractively(QWindow *window) = 0;
    virtual void signOutOfGoogle() = 0;
};
