// SPDX-FileCopyrightText: 2026 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "ServiceError.h"

#include <QCoroTask>
#include <QString>

// Where cloud calls get the signed-in account's ID token; implemented by the account
// service, so that cloud/ depends on nothing above it.
class IdTokenSource
{
public:
    virtual ~IdTokenSource() = default;

    struct IdToken
    {
        QString token;
        MaybeError error;
    };
    // A valid ID token, refreshed when it is close to expiry, or always when forceRefresh
    // is set (the token was refused). An error when nobody is signed in or the refresh fails.
    virtual QCoro::Task<IdToken> freshIdToken(bool forceRefresh = false) = 0;
};
