// SPDX-FileCopyrightText: 2026 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "HostsEdit.h"
#include "HostsUpdate.h"

#include <sys/types.h>

#include <cstddef>
#include <string_view>
#include <vector>

class BlockedDomains;
class NameRecord;

// What each verb does to the hosts file, to the record of the sites users asked to block
// and to the resolver module's list of them. Each returns whether the hosts file changed;
// failures throw Failure. With a record, the record and the list are written before lines
// are added, and the list before lines are removed: the list may name a site whose line is
// still to come (the safe side), never one whose line is gone. A block whose record or list
// cannot be written changes nothing.
namespace Verbs {

// Per calling user: far above any list kept by hand, far below what would slow every lookup
// on the machine. Lines in the file that no one asked to block (an ad-blocking list) never
// count; a site asked for whose line someone else wrote does.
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

// Refuses, naming the bound, a run that would record `adding` beside what `record` holds
// past the caller's share or past what the resolver module reads for all users together.
void checkBounds(const NameRecord &record, uid_t caller,
                 const std::vector<std::string_view> &adding, const std::string &target);

// What the resolver module's list holds for `record`: its names but `leaving`, sorted, as
// far as the module reads them. The bounds keep a record within that; one an older version
// wrote may hold more, and `left` says how many are left off.
std::vector<std::string_view> listOf(const NameRecord &record, const HostsEdit::NameSet &leaving,
                                     std::size_t &left);

// Of `names`, those `record` does not hold yet, once each: what a block would record.
std::vector<std::string_view> unrecorded(const NameRecord &record,
                                         const std::vector<std::string_view> &names);

// Adds the missing lines of `names` and records them as the caller's; records the names
// whose lines the file holds already as asked, their lines not ours.
bool block(const Run &run, const std::vector<std::string_view> &names);
// Removes the lines this helper added for `names` and forgets every entry of them; with no
// record, every "0.0.0.0" line of each name.
bool unblock(const Run &run, const std::vector<std::string_view> &names);
// Removes every line of ours and removes the record: the package's removal.
bool release(const Run &run);
// Where no record of any version exists (0.1.0 kept none), records the lines of `names`
// that the file holds as the caller's: lines that version added. Once a record exists it
// claims nothing: what a record left out was never ours. Never changes the file.
void adopt(const Run &run, const std::vector<std::string_view> &names);

} // namespace Verbs
