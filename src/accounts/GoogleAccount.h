// SPDX-FileCopyrightText: 2026 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QString>

#include <optional>

// A Google account as the Google sign-in client reports it.
struct GoogleAccount
{
    std::optional<QString> idToken;
    QString accessToken;
};
