// SPDX-FileCopyrightText: 2026 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QCoroTask>
#include <QDate>
#include <QDateTime>
#include <QString>

#include <optional>

// What one read of a day's goal record found.
struct GoalLookupResult
{
    // True only when the record holds the Boolean allGoalsComplete = true.
    bool allGoalsComplete = false;
    // Why the answer is not a plain yes or no from the record: "Document does not
    // exist.", the field error, or "Error fetching document: ...".
    std::optional<QString> errorMessage;
    // The record could not be read or understood (not merely missing): worth showing.
    bool failed = false;
    // The server's time when it answered; invalid when no answer came.
    QDateTime serverTime;

    static GoalLookupResult of(bool complete, std::optional<QString> message, bool failed)
    {
        GoalLookupResult result;
        result.allGoalsComplete = complete;
        result.errorMessage = std::move(message);
        result.failed = failed;
        return result;
    }
};

// Reads the signed-in account's goal record of one day.
class GoalLookup
{
public:
    virtual ~GoalLookup() = default;
    virtual QCoro::Task<GoalLookupResult> fetchGoalsStatus(QDate day) = 0;
};
