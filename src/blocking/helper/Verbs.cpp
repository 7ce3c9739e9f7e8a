// SPDX-FileCopyrightText: 2026 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "Verbs.h"

#include "BlockedDomains.h"
#include "BlockedListLimits.h"
#include "Failure.h"
#include "HostsEdit.h"
#include "HostsFile.h"
#include "NameRecord.h"
#include "TestStop.h"

#include <sysexits.h>

#include <algorithm>
#include <string>

namespace Verbs {

namespace {

std::string plural(std::size_t count, const char *what)
{
    return std::to_string(count) + " " + what + (count == 1 ? "" : "s");
}

// A record that cannot follow a change it was meant to precede stops the change.
void saveBefore(const NameRecord &record)
{
    try {
        record.save();
    } catch (const Failure &failure) {
        throw Failure{failure.status, failure.message + "; nothing changed"};
    }
}

// After the file changed the record only names more than the file holds, which the next
// run drops: a warning.
void saveAfter(const NameRecord &record)
{
    try {
        record.save();
    } catch (const Failure &failure) {
        printWarning(failure.message + "; it still names lines that are gone, which the next "
                                       "run forgets");
    }
}

// The list of the record's names but `leaving`, with one warning a run when a record of an
// older version holds more than the module reads.
std::vector<std::string_view> listedNames(const NameRecord &record,
                                          const HostsEdit::NameSet &leaving = {})
{
    std::size_t left = 0;
    std::vector<std::string_view> names = listOf(record, leaving, left);
    static bool warned = false;
    if (left > 0 && !warned) {
        warned = true;
        printWarning("the record names " + plural(names.size() + left, "site") +
                     ", more than the resolver module reads: " + std::to_string(left) +
                     " of them are left off its list, though their lines stay; unblock some");
    }
    return names;
}

// Before the file or the record changes: a list that cannot follow stops the run.
void listBefore(const Run &run, const HostsEdit::NameSet &leaving = {})
{
    if (!run.domains || !run.record)
        return;
    try {
        run.domains->write(listedNames(*run.record, leaving));
    } catch (const Failure &failure) {
        throw Failure{failure.status, failure.message + "; nothing changed"};
    }
}

// Once the run's own change is made, or when there was none to make: the list follows the
// record, and a failure is a warning. The sites' lines are what blocks them; the app must
// not take a list it could not mend for sites unblocked.
void listAfter(const Run &run)
{
    if (!run.domains || !run.record)
        return;
    try {
        run.domains->write(listedNames(*run.record));
    } catch (const Failure &failure) {
        printWarning(failure.message +
                     (hostsChanged() ? "; it follows the hosts file at a later run"
                                     : "; the sites' lines are in place, but names under them "
                                       "resolve until a later run writes it"));
    }
}

bool removeLines(const Run &run, const std::vector<std::string_view> &names, bool releasing)
{
    const HostsEdit::NameSet nameSet(names.begin(), names.end());
    bool reconciled = false;
    // The recorded names this run forgets, and of those the ones whose line is ours.
    HostsEdit::NameSet leaving;
    HostsEdit::NameSet lines;
    const bool changed = HostsUpdate::apply(
        run.update,
        [&](std::string_view content, std::vector<std::string_view> &pieces) {
            if (!run.record)
                return HostsEdit::unblock(content, nameSet, pieces);
            reconciled = run.record->reconcile(content) || reconciled;
            leaving.clear();
            lines.clear();
            for (const std::string_view name : nameSet) {
                if (run.record->contains(name))
                    leaving.insert(name);
                if (run.record->ours(name))
                    lines.insert(name);
            }
            // Only lines this helper added, one for each; a line someone else wrote stays.
            return !lines.empty() && HostsEdit::unblock(content, lines, pieces, true);
        },
        [&] {
            listBefore(run, leaving);
            TestStop::at("listed");
        });
    if (!run.record)
        return changed;
    // With no line to take out, the list lets go of the sites before the record does.
    if (!changed && !leaving.empty())
        listBefore(run, leaving);
    const std::size_t before = run.record->entries().size();
    for (const std::string_view name : names)
        run.record->remove(name);
    if (releasing && run.record->entries().empty()) {
        try {
            run.record->erase();
        } catch (const Failure &failure) {
            printWarning(failure.message + "; it names nothing");
        }
    } else if (reconciled || run.record->entries().size() != before) {
        // Forgetting only sites whose lines are not ours changes nothing else: a record
        // that cannot follow stops the run.
        if (!changed && !leaving.empty())
            saveBefore(*run.record);
        else
            saveAfter(*run.record);
    }
    listAfter(run);
    return changed;
}

} // namespace

std::vector<std::string_view> listOf(const NameRecord &record, const HostsEdit::NameSet &leaving,
                                     std::size_t &left)
{
    std::vector<std::string_view> names;
    names.reserve(std::min<std::size_t>(record.entries().size(), TARNWICK_LIST_MAX_NAMES));
    std::size_t bytes = 0;
    left = 0;
    for (const auto &entry : record.entries()) {
        if (leaving.contains(entry.first))
            continue;
        if (names.size() == TARNWICK_LIST_MAX_NAMES ||
            bytes + entry.first.size() + 1 > static_cast<std::size_t>(TARNWICK_LIST_MAX_BYTES)) {
            ++left;
            continue;
        }
        bytes += entry.first.size() + 1;
        names.push_back(entry.first);
    }
    return names;
}

std::vector<std::string_view> unrecorded(const NameRecord &record,
                                         const std::vector<std::string_view> &names)
{
    std::vector<std::string_view> fresh;
    HostsEdit::NameSet seen;
    for (const std::string_view name : names) {
        if (!record.contains(name) && seen.insert(name).second)
            fresh.push_back(name);
    }
    return fresh;
}

void checkBounds(const NameRecord &record, uid_t caller,
                 const std::vector<std::string_view> &adding, const std::string &target)
{
    const std::vector<std::string_view> fresh = unrecorded(record, adding);
    if (fresh.empty())
        return;
    const std::string blocking = "blocking " + plural(fresh.size(), "more name");
    const std::string refused = "; unblock some first. Nothing changed";
    const std::size_t own = record.countOwnedBy(caller) + fresh.size();
    if (own > maxRecordedNames)
        throw Failure{EX_DATAERR, blocking + " would keep " + std::to_string(own) +
                                      " names of uid " + std::to_string(caller) + " blocked in " +
                                      target + ", more than the " +
                                      std::to_string(maxRecordedNames) + " allowed" + refused};
    const std::size_t all = record.entries().size() + fresh.size();
    if (all > TARNWICK_LIST_MAX_NAMES)
        throw Failure{EX_DATAERR, blocking + " would keep " + std::to_string(all) +
                                      " names blocked in " + target +
                                      " for all users together, more than the " +
                                      std::to_string(TARNWICK_LIST_MAX_NAMES) +
                                      " the machine allows" + refused};
    std::size_t bytes = record.listBytes();
    for (const std::string_view name : fresh)
        bytes += name.size() + 1;
    if (bytes > static_cast<std::size_t>(TARNWICK_LIST_MAX_BYTES))
        throw Failure{EX_DATAERR, blocking + " would make the resolver module's list of " + target +
                                      " " + std::to_string(bytes) + " bytes, more than the " +
                                      std::to_string(TARNWICK_LIST_MAX_BYTES) + " it reads" +
                                      refused};
}

bool block(const Run &run, const std::vector<std::string_view> &names)
{
    std::string added;
    std::vector<std::string_view> addedNames;
    // Asked for, unrecorded, and the file holds a line for them that is not ours.
    std::vector<std::string_view> theirs;
    bool reconciled = false;
    const auto record = [&] {
        for (const std::string_view name : addedNames)
            run.record->add(name, {run.caller, true});
        for (const std::string_view name : theirs)
            run.record->add(name, {run.caller, false});
    };
    const bool changed = HostsUpdate::apply(
        run.update,
        [&](std::string_view content, std::vector<std::string_view> &pieces) {
            const bool adds = HostsEdit::block(content, names, added, addedNames);
            if (run.record) {
                // The bounds count what the file holds, not what an interrupted run recorded.
                reconciled = run.record->reconcile(content) || reconciled;
                const HostsEdit::NameSet missing(addedNames.begin(), addedNames.end());
                theirs.clear();
                for (const std::string_view name : unrecorded(*run.record, names)) {
                    if (!missing.contains(name))
                        theirs.push_back(name);
                }
                std::vector<std::string_view> fresh = addedNames;
                fresh.insert(fresh.end(), theirs.begin(), theirs.end());
                checkBounds(*run.record, run.caller, fresh, run.update.file.target());
            }
            if (!adds)
                return false;
            pieces = {content, added};
            return true;
        },
        [&] {
            if (!run.record)
                return;
            record();
            saveBefore(*run.record);
            TestStop::at("recorded");
            // The new sites are listed before their lines are there: the safe side.
            listBefore(run);
        });
    if (!run.record)
        return changed;
    if (!changed && !theirs.empty()) {
        // No line to add, only sites to list: the list first, so that a record that names
        // them is never ahead of it.
        record();
        listBefore(run);
        saveBefore(*run.record);
    } else if (!changed && reconciled) {
        saveAfter(*run.record);
    }
    listAfter(run);
    return changed;
}

bool unblock(const Run &run, const std::vector<std::string_view> &names)
{
    return removeLines(run, names, false);
}

bool release(const Run &run)
{
    if (!run.record)
        return false;
    // Copies: removing entries frees the strings the views point into.
    std::vector<std::string> owned;
    owned.reserve(run.record->entries().size());
    for (const auto &entry : run.record->entries())
        owned.push_back(entry.first);
    const std::vector<std::string_view> names(owned.begin(), owned.end());
    // Even with nothing recorded: the list may still name what a failed run left there.
    return removeLines(run, names, true);
}

void adopt(const Run &run, const std::vector<std::string_view> &names)
{
    if (!run.record)
        return;
    const HostsFile::Snapshot snapshot = run.update.file.read();
    const bool reconciled = run.record->reconcile(snapshot.content());
    std::vector<std::string_view> adopted;
    if (!run.record->existed()) {
        const HostsEdit::NameSet present =
            HostsEdit::present(snapshot.content(), HostsEdit::NameSet(names.begin(), names.end()));
        for (const std::string_view name : unrecorded(*run.record, names)) {
            if (present.contains(name))
                adopted.push_back(name);
        }
    }
    checkBounds(*run.record, run.caller, adopted, run.update.file.target());
    for (const std::string_view name : adopted)
        run.record->add(name, {run.caller, true});
    // The adopted sites' lines are there: listing them first is safe.
    if (!adopted.empty())
        listBefore(run);
    // Saved even when empty: from now on a record exists, and adopt claims nothing.
    if (reconciled || !adopted.empty() || !run.record->existed())
        saveBefore(*run.record);
    listAfter(run);
}

} // namespace Verbs
