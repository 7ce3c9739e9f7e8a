// SPDX-FileCopyrightText: 2026 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QLoggingCategory>

// Diagnostics that are not part of the fixed standard-output lines, one category per layer.
Q_DECLARE_LOGGING_CATEGORY(lcStorage)
Q_DECLARE_LOGGING_CATEGORY(lcCloud)
Q_DECLARE_LOGGING_CATEGORY(lcAccounts)
Q_DECLARE_LOGGING_CATEGORY(lcBlocking)
Q_DECLARE_LOGGING_CATEGORY(lcGoals)
Q_DECLARE_LOGGING_CATEGORY(lcApp)
