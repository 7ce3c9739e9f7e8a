// SPDX-FileCopyrightText: 2026 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QDate>
#include <QString>

// Users/<uid>/GoalCompletionDates/<yyyy>/<MM>/<dd>, month and day always two digits.
QString goalDocumentPath(const QString &uid, const QDate &date);
// Users/<uid>/GoalCompletionDates/<yyyy>/<MM>: the collection of one month's records.
QString goalMonthPath(const QString &uid, int year, int month);
