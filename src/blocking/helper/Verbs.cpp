// SPDX-FileCopyrightText: 2026 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "Verbs.h"

#include "Failure.h"
#include "HostsEdit.h"
#include "HostsFile.h"
#include "NameRecord.h"

#include <sysexits.h>

#include <algorithm>
#include <string>

namespace Verbs {

namespace {

void checkBound(const NameRecord &record, const std::vector<std::string_view> &adding,
                const std::string &target)
{
    const auto recorded = [&](std::string_view name) { return record.names().contains(name); };
    const std::size_t added = std::count_if(adding.begin(), adding.end(),
                                            [&](std::string_view name) { return !recorded(name); });
    const std::size_t total = record.names().size() + added;
    if (total > maxRecordedNames)
        throw Failure{EX_DATAERR, "blocking " + std::to_string(added) + " more names would keep " +
                                      std::to_string(total) + " names blocked in " + target +
                                      ", more than the " + std::to_string(maxRecordedNames) +
                                      " allowed; unblock some first. Nothing changed"};
}

bool removeLines(const Run &run, const std::vector<std::string_view> &names)
{
    const HostsEdit::NameSet nameSet(names.begin(), names.end());
    return HostsUpdate::apply(run.update,
                              [&](std::string_view content, std::vector<std::string_view> &pieces) {
                                  return HostsEdit::unblock(content, nameSet, pieces);
                              });
}

} // namespace

bool block(const Run &run, const std::vector<std::string_view> &names)
{
    std::string added;
    std::vector<std::string_view> addedNames;
    const bool changed = HostsUpdate::apply(
        run.update, [&](std::string_view content, std::vector<std::string_view> &pieces) {
            if (!HostsEdit::block(content, names, added, addedNames))
                return false;
            if (run.record)
                checkBound(*run.record, addedNames, run.update.file.target());
            pieces = {content, added};
            return true;
        });
    if (changed && run.record) {
        for (const std::string_view name : addedNames)
            run.record->add(name);
        run.record->save();
    }
    return changed;
}

bool unblock(const Run &run, const std::vector<std::string_view> &names)
{
    const bool changed = removeLines(run, names);
    if (run.record) {
        const std::size_t before = run.record->names().size();
        for (const std::string_view name : names)
            run.record->remove(name);
        if (run.record->names().size() != before)
            run.record->save();
    }
    return changed;
}

bool release(const Run &run)
{
    if (!run.record || run.record->names().empty())
        return false;
    const std::vector<std::string_view> names(run.record->names().begin(),
                                              run.record->names().end());
    const bool changed = removeLines(run, names);
    run.record->clear();
    run.record->save();
    return changed;
}

} // namespace Verbs
