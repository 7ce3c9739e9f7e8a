// SPDX-FileCopyrightText: 2026 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "HostsUpdate.h"

#include <sys/types.h>

#include <cstddef>
#include <string_view>
#include <vector>

class BlockedDomains;
class NameRecord;

// What each verb does to the hosts file, to the record of lines this helper added and to the
// resolver module's list of their sites. Each returns whether the hosts file changed;
// failures throw Failure. With a record, the record is saved before lines are added and
// after lines are removed; the list is written after lines are added and before lines are
// removed, so that it never names a site whose line is gone.
namespace Verbs {

// Per calling user: far above any list kept by hand, far below what would slow every lookup
// on the machine. Lines the file held before this helper added them never count.
constexpr std::size_t maxRecordedNames = 20000;

struct Run
{
    HostsUpdate::Setup update;
    // Null for a file of the user's own with no state directory: nothing is recorded.
    NameRecord *record;
    // Null but for the record of /etc/hosts.
    const BlockedDomains *domains;
    // Who asked: the owner of what this run records, and whose bound it counts against.
    uid_t caller;
};

// Refuses a block that would take `caller` past the bound, from what `record` says.
void checkBound(const NameRecord &record, uid_t caller, const std::vector<std::string_view> &adding,
                const std::string &target);

// Adds the missing lines of `names` and records exactly those lines.
bool block(const Run &run, const std::vector<std::string_view> &names);
// Removes the lines this helper added for `names` and forgets them; with no record, every
// "0.0.0.0" line of each name.
bool unblock(const Run &run, const std::vector<std::string_view> &names);
// Removes every recorded line and empties the record: the package's removal.
bool release(const Run &run);
// Records the lines of `names` that the file holds and the record does not, as the caller's:
// lines an earlier version added without a record. Never changes the file.
void adopt(const Run &run, const std::vector<std::string_view> &names);

} // namespace Verbs
