// SPDX-FileCopyrightText: 2026 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QString>

#include <optional>

// A failure of an outside service: a code of our own or of the service, and the
// human-readable text that the user may be shown.
struct ServiceError
{
    int code = 0;
    QString localizedDescription;
};

// No value means success.
using MaybeError = std::optional<ServiceError>;
