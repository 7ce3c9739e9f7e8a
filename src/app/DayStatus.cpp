// SPDX-FileCopyrightText: 2027 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "DayStatus.h"

// Condenses the day's record and the gate's facts for display; the count restarts from zero, so
// calling it again with a newer record does not add up.
void DayStatus::countGoals(const GoalDay &record)
{
    goalsTotal = int(record.goals.size());
    goalsDone = 0;
    for (const DayGoal &goal : record.goals)
        goalsDone += goal.done ? 1 : 0;
}

DayStatus::List DayStatus::listOf(int sites, const BlockingGate::Facts &facts)
{
    if (sites == 0)
        return List::Empty;
    return facts.list == BlockingGate::ListState::Unblocked ? List::Unblocked : List::Blocked;
}
