// SPDX-FileCopyrightText: 2026 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QCoroTask>
#include <QDate>
#include <QList>
#include <QString>

// What one read of a month's goal records found.
struct GoalMonthRecords
{
    // The days whose record holds the Boolean allGoalsComplete = true.
    QList<QDate> completeDays;
    // Why the month could not be read; empty when it was.
    QString errorMessage;

    bool failed() const { return !errorMessage.isEmpty(); }
};

// Reads the signed-in account's goal records of whole months.
class GoalHistoryLookup
{
public:
    virtual ~GoalHistoryLookup() = default;
    virtual QCoro::Task<GoalMonthRecords> fetchMonth(int year, int month) = 0;
};
