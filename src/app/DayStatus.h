// SPDX-FileCopyrightText: 2027 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "goals/BlockingGate.h"
#include "goals/GoalRecord.h"

#include <QDate>
#include <QString>

// The day at a glance, as `tarnwick status` prints it and the status icon shows it:
// today's goals as the server holds them, and the list as the hosts file holds it.
struct DayStatus
{
    enum class List { Blocked, Unblocked, Empty };

    bool goalsRead = false;
    int goalsDone = 0;
    int goalsTotal = 0;
    List list = List::Blocked;
    int sites = 0;
    QDate day;
    // Empty when the status is whole and true.
    QString error;

    // Counts the day's goals as the server holds them: a kept tick counts only once sent.
    void countGoals(const GoalDay &record);
    // The list of `sites` as the gate's facts leave the hosts file: blocked also while its
    // state is not known (the safe side).
    static List listOf(int sites, const BlockingGate::Facts &facts);
};
