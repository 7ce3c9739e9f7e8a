// SPDX-FileCopyrightText: 2026 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QString>

#include <optional>

struct SignedInAccount
{
    std::optional<QString> emailAddress;
    QString accountId;
};
