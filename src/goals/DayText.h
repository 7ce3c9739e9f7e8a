// SPDX-FileCopyrightText: 2026 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QDateTime>
#include <QString>

#include <functional>

// Supplies "now" in local time; tests replace it to cross midnight on purpose.
using Clock = std::function<QDateTime()>;

namespace DayText {

// The day as stored in the preferences: "MM-dd-yy" of the local date.
QString of(const QDateTime &moment);

Clock systemClock();

} // namespace DayText
