// SPDX-FileCopyrightText: 2026 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "goals/SystemTimeZone.h"

#include <QTimeZone>

// Tests whose clocks give moments in this process's local time count the days in the same
// zone, so they hold whatever this computer's zone and TZ are.
inline void countDaysInLocalTime()
{
    SystemTimeZone::setForTesting(QTimeZone::systemTimeZone());
}
