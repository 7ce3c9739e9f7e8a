// SPDX-FileCopyrightText: 2026 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QString>

// A Google identity to sign in to the account service with.
struct AccountCredential
{
    QString idToken;
    QString accessToken;
};
