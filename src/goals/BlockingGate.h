// SPDX-FileCopyrightText: 2026 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// The whole-list rule in one place: what the hosts file holds, whether a site may leave
// it, and what a pass does with the list. The daily cycle, the site-list sync, the window
// and every command ask decide(); pure, the facts come from the caller.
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
    // The user is asked before the list is unblocked (in the window, or a notification for
    // a pass nobody asked for).
    bool unblockWithheld = false;
    // This pass has already started a block of the whole list.
    bool blockedInPass = false;
    // Listed sites wait for the next block.
    bool sitesWaiting = false;
    // Removals made elsewhere wait for today's goals.
    bool removalsWaiting = false;
};

// What the whole list needs now.
enum class Action {
    // Its lines go into the file (a run only where they may be missing), at once.
    Block,
    // Its lines leave the file.
    Unblock,
    // It stays unblocked.
    Stay,
    // Nothing yet: the record, or for an unblock the list, is still being read; or the
    // unblock waits for the user to ask.
    Wait,
};

struct Decision
{
    Action action = Action::Wait;
    // A site may leave the file (an Unblock, a removal here or elsewhere, the whole list)
    // only while today's goals, as read today, are complete, and only sites of the
    // signed-in account's list.
    bool mayUnblock = false;
    // The list's lines are in the file: all but a list unblocked that may stay so.
    // Unknown counts as in (the safe side). A site added now is written at once then;
    // otherwise it waits for the next block.
    bool listInHostsFile = true;
    // The goal line: the record once read, and until then the history shortcut.
    bool showsGoalsComplete = false;
    // A block run starts now: a Block, unless this pass started one and no site waits.
    bool runBlock = false;
    // The day calls for an unblock that waits for the user; a list in an unknown state is
    // blocked meanwhile (which asks no one).
    bool unblockWithheld = false;
    // The removals waiting may go now.
    bool removalsGo = false;
};

// A block never waits for the list's sync, and before the record only an unblock made
// today (which the record may confirm) waits: an unblock of another day, or one with
// another account's sites listed, is undone at once. An unblock waits for the sync.
constexpr Decision decide(Facts facts)
{
    Decision d;
    d.mayUnblock = facts.goalsCompleteToday && !facts.anotherAccountsSites;
    d.listInHostsFile = !(facts.list == ListState::Unblocked && d.mayUnblock);
    d.showsGoalsComplete = facts.recordRead ? facts.goalsCompleteToday : facts.historySaysComplete;
    d.removalsGo = d.mayUnblock && facts.removalsWaiting;
    if (!d.mayUnblock) {
        const bool mayBeConfirmed = !facts.recordRead && !facts.anotherAccountsSites;
        d.action = mayBeConfirmed && (facts.list != ListState::Unblocked || facts.unblockedToday)
                       ? Action::Wait
                       : Action::Block;
    } else if (facts.list == ListState::Unblocked) {
        d.action = Action::Stay;
    } else if (!facts.listSynced) {
        d.action = Action::Wait;
    } else if (facts.unblockWithheld) {
        d.unblockWithheld = true;
        d.action = facts.list == ListState::Unknown ? Action::Block : Action::Wait;
    } else {
        d.action = Action::Unblock;
    }
    d.runBlock = d.action == Action::Block && (!facts.blockedInPass || facts.sitesWaiting);
    return d;
}

} // namespace BlockingGate
