#pragma once

#include <QLoggingCategory>

// Diagnostics that are not part of the fixed standard-output lines.
Q_DECLARE_LOGGING_CATEGORY(lcServices)
Q_DECLARE_LOGGING_CATEGORY(lcBlocking)
Q_DECLARE_LOGGING_CATEGORY(lcGoals)
Q_DECLARE_LOGGING_CATEGORY(lcAccounts)
Q_DECLARE_LOGGING_CATEGORY(lcApp)
