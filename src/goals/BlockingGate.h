// SPDX-FileCopyrightText: 2026 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// The one answer to "is the list in the hosts file", "may a site leave it now" and "what
// does the whole list need", asked by the daily cycle, the site-list sync, the window and
// every command. Pure: the facts come from the caller.
namespace BlockingGate {

// What the last whole-list run left in the hosts file.
enum class ListState { Unknown, Blocked, Unblocked };

struct Facts
{
    // Today's record was read by this process, this day, and says complete (not another
    // day's, not a kept tick, not the history shortcut).
    bool goalsCompleteToday = false;
    ListState list = ListState::Unknown;
    // Today's record was read by this process, this day, complete or not.
    bool recordRead = false;
    // The list's last unblock was for today (a stored day): one of another day is stale.
    bool unblockedToday = false;
    // Other software's history names today as complete: it shows the goal line early and
    // opens nothing.
    bool historySaysComplete = false;
    // The list holds sites kept for another account than the signed-in one (the question
    // whether to keep them is open): only that account's goals could free them.
    bool anotherAccountsSites = false;
    // This pass's sync of the account's list has ended (well or not).
    bool listSynced = false;
};

// What the whole list needs now.
enum class Action {
    // Its lines go into the file (a run only where they may be missing), at once.
    Block,
    // Its lines leave the file.
    Unblock,
    // It stays unblocked.
    Stay,
    // Nothing yet: the record, or for an unblock the list, is still being read.
    Wait,
};

// A site may leave the file (an Unblock, a removal here or elsewhere, the whole list)
// only while today's goals, as read today, are complete, and only sites of the signed-in
// account's list.
constexpr bool mayUnblock(Facts facts)
{
    return facts.goalsCompleteToday && !facts.anotherAccountsSites;
}

// The list's lines are in the file: all but a list unblocked that may stay so. Unknown
// counts as in (the safe side).
constexpr bool listInHostsFile(Facts facts)
{
    return !(facts.list == ListState::Unblocked && mayUnblock(facts));
}

// A site added now is written at once whenever the list is in the file; otherwise it
// waits for the next block of the list.
constexpr bool writeAddedSiteNow(Facts facts)
{
    return listInHostsFile(facts);
}

// The goal line: the record once read, and until then the history shortcut.
constexpr bool showsGoalsComplete(Facts facts)
{
    return facts.recordRead ? facts.goalsCompleteToday : facts.historySaysComplete;
}

// A block never waits for the list's sync, and before the record only an unblock made
// today (which the record may confirm) waits: an unblock of another day, or one with
// another account's sites listed, is undone at once. An unblock waits for the sync.
constexpr Action wholeList(Facts facts)
{
    if (!mayUnblock(facts)) {
        const bool mayBeConfirmed = !facts.recordRead && !facts.anotherAccountsSites;
        if (mayBeConfirmed && (facts.list != ListState::Unblocked || facts.unblockedToday))
            return Action::Wait;
        return Action::Block;
    }
    if (facts.list == ListState::Unblocked)
        return Action::Stay;
    return facts.listSynced ? Action::Unblock : Action::Wait;
}

} // namespace BlockingGate
