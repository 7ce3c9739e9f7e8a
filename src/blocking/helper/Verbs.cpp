// SPDX-FileCopyrightText: 2026 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "Verbs.h"

#include "BlockedDomains.h"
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

// The record's names but `leaving`, sorted as the record keeps them.
std::vector<std::string_view> listedNames(const NameRecord &record,
                                          const HostsEdit::NameSet &leaving = {})
{
    std::vector<std::string_view> names;
    names.reserve(record.entries().size());
    for (const auto &entry : record.entries()) {
        if (!leaving.contains(entry.first))
            names.push_back(entry.first);
    }
    return names;
}

// Before lines go: a list that cannot let go of their sites stops the change.
void listBefore(const Run &run, const HostsEdit::NameSet &leaving)
{
    if (!run.domains || !run.record)
        return;
    try {
        run.domains->write(listedNames(*run.record, leaving));
    } catch (const Failure &failure) {
        throw Failure{failure.status, failure.message + "; nothing changed"};
    }
}

// Once the file holds the change, or when there was none to make: the list follows the
// record. A failure after a change is a warning: the hosts lines are there, only the names
// under the sites are not refused yet.
void listAfter(const Run &run)
{
    if (!run.domains || !run.record)
        return;
    try {
        run.domains->write(listedNames(*run.record));
    } catch (const Failure &failure) {
        if (!hostsChanged())
            throw;
        printWarning(failure.message + "; names under the newly blocked sites still resolve "
                                       "until a later run writes it");
    }
}

bool removeLines(const Run &run, const std::vector<std::string_view> &names)
{
    const HostsEdit::NameSet nameSet(names.begin(), names.end());
    bool reconciled = false;
    HostsEdit::NameSet recorded;
    const bool changed = HostsUpdate::apply(
        run.update,
        [&](std::string_view content, std::vector<std::string_view> &pieces) {
            if (!run.record)
                return HostsEdit::unblock(content, nameSet, pieces);
            reconciled = run.record->reconcile(content) || reconciled;
            // Only lines this helper added, one for each recorded name.
            recorded.clear();
            for (const std::string_view name : nameSet) {
                if (run.record->contains(name))
                    recorded.insert(name);
            }
            return !recorded.empty() && HostsEdit::unblock(content, recorded, pieces, true);
        },
        [&] {
            listBefore(run, recorded);
            TestStop::at("listed");
        });
    if (run.record) {
        const std::size_t before = run.record->entries().size();
        for (const std::string_view name : names)
            run.record->remove(name);
        if (reconciled || run.record->entries().size() != before)
            saveAfter(*run.record);
    }
    listAfter(run);
    return changed;
}

} // namespace

void checkBound(const NameRecord &record, uid_t caller, const std::vector<std::string_view> &adding,
                const std::string &target)
{
    const std::size_t added =
        std::count_if(adding.begin(), adding.end(),
                      [&](std::string_view name) { return !record.contains(name); });
    const std::size_t total = record.countOwnedBy(caller) + added;
    if (added > 0 && total > maxRecordedNames)
        throw Failure{EX_DATAERR, "blocking " + std::to_string(added) + " more names would keep " +
                                      std::to_string(total) + " names of uid " +
                                      std::to_string(caller) + " blocked in " + target +
                                      ", more than the " + std::to_string(maxRecordedNames) +
                                      " allowed; unblock some first. Nothing changed"};
}

bool block(const Run &run, const std::vector<std::string_view> &names)
{
    std::string added;
    std::vector<std::string_view> addedNames;
    bool reconciled = false;
    const bool changed = HostsUpdate::apply(
        run.update,
        [&](std::string_view content, std::vector<std::string_view> &pieces) {
            // The bound counts what the file holds, not what an interrupted run recorded.
            if (run.record)
                reconciled = run.record->reconcile(content) || reconciled;
            if (!HostsEdit::block(content, names, added, addedNames))
                return false;
            if (run.record)
                checkBound(*run.record, run.caller, addedNames, run.update.file.target());
            pieces = {content, added};
            return true;
        },
        [&] {
            if (!run.record)
                return;
            for (const std::string_view name : addedNames)
                run.record->add(name, run.caller);
            saveBefore(*run.record);
            TestStop::at("recorded");
        });
    if (!changed && reconciled)
        saveAfter(*run.record);
    listAfter(run);
    return changed;
}

bool unblock(const Run &run, const std::vector<std::string_view> &names)
{
    return removeLines(run, names);
}

bool release(const Run &run)
{
    if (!run.record)
        return false;
    std::vector<std::string_view> names;
    for (const auto &entry : run.record->entries())
        names.push_back(entry.first);
    // Copies: removing entries frees the strings the views point into.
    std::vector<std::string> owned(names.begin(), names.end());
    names.assign(owned.begin(), owned.end());
    // Even with nothing recorded: the list may still name what a failed run left there.
    return removeLines(run, names);
}

void adopt(const Run &run, const std::vector<std::string_view> &names)
{
    if (!run.record)
        return;
    const HostsFile::Snapshot snapshot = run.update.file.read();
    bool reconciled = run.record->reconcile(snapshot.content());
    const HostsEdit::NameSet present =
        HostsEdit::present(snapshot.content(), HostsEdit::NameSet(names.begin(), names.end()));
    std::vector<std::string_view> adopted;
    for (const std::string_view name : names) {
        if (present.contains(name) && !run.record->contains(name) &&
            std::find(adopted.begin(), adopted.end(), name) == adopted.end())
            adopted.push_back(name);
    }
    checkBound(*run.record, run.caller, adopted, run.update.file.target());
    for (const std::string_view name : adopted)
        run.record->add(name, run.caller);
    if (reconciled || !adopted.empty())
        saveBefore(*run.record);
    listAfter(run);
}

} // namespace Verbs
