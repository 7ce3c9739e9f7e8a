// SPDX-FileCopyrightText: 2026 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "Logging.h"

// With QtInfoMsg as the threshold, debug messages in these categories stay silent until a logging
// rule turns them on.
Q_LOGGING_CATEGORY(lcStorage, "tarnwick.storage", QtInfoMsg)
Q_LOGGING_CATEGORY(lcCloud, "tarnwick.cloud", QtInfoMsg)
Q_LOGGING_CATEGORY(lcAccounts, "tarnwick.accounts", QtInfoMsg)
Q_LOGGING_CATEGORY(lcBlocking, "tarnwick.blocking", QtInfoMsg)
Q_LOGGING_CATEGORY(lcGoals, "tarnwick.goals", QtInfoMsg)
Q_LOGGING_CATEGORY(lcApp, "tarnwick.app", QtInfoMsg)
