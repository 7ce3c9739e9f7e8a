// SPDX-FileCopyrightText: 2026 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// The one answer to "is the list in the hosts file" and "may a site leave it now", asked
// by the daily cycle, the site-list sync, the window and every command. Pure: the facts
// come from the caller.
namespace BlockingGate {

// What the last whole-list run left in the hosts file.
enum class ListState { Unknown, Blocked, Unblocked };

struct Facts
{
    // Today's record was read and says complete (not another day's, not a kept tick).
    bool goalsCompleteToday = false;
    ListState list = ListState::Unknown;
};

// The list's lines are in the file: all but a list unblocked for a day whose goals are
// complete. Unknown counts as in (the safe side).
constexpr bool listInHostsFile(Facts facts)
{
    return !(facts.list == ListState::Unblocked && facts.goalsCompleteToday);
}

// A site may leave the file (an Unblock, a removal here or elsewhere, the whole list)
// only while today's goals are complete.
constexpr bool mayUnblock(Facts facts)
{
    return facts.goalsCompleteToday;
}

// A site added now is written at once whenever the list is in the file; otherwise it
// waits for the next block of the list.
constexpr bool writeAddedSiteNow(Facts facts)
{
    return listInHostsFile(facts);
}

} // namespace BlockingGate
