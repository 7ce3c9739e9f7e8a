/*
 * Spells each stored preference key once, so code that reads and code that writes agree.
 */
#pragma once

#include <QString>

namespace PreferenceKeys {
inline const QString blockedWebsites = QStringLiteral("blockedWebsites");
inline const QString lastUnblockDate = QStringLiteral("lastUnblockDate");
inline const QString lastBlockedDate = QStringLiteral("lastBlockedDate");
// Key lookup is case-sensitive: the capital G must stay.
inline const QString goalsAchievedHistory = QStringLiteral("GoalsAchievedHistory");
inline const QString isLoggedIn = QStringLiteral("isLoggedIn");
} // namespace PreferenceKeys
