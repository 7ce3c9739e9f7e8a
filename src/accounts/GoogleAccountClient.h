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

    // Answers from what was loaded at start-up, without waiting.
    virtual bool hasStoredSignIn() const = 0;
    // Needs no window and no user action.
    virtual QCoro::Task<SignInResult> restoreStoredSignIn() = 0;
    // A cancelled or abandoned sign-in is an error too.
    virtual QCoro::Task<SignInResult> signInInteractively(QWindow *window) = 0;
    virtual void signOutOfGoogle() = 0;
};
