// SPDX-FileCopyrightText: 2026 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "HostsUpdate.h"

#include <cstddef>
#include <string_view>
#include <vector>

class NameRecord;

// What each verb does to the hosts file and to the record of names this helper added.
// Each returns whether the hosts file changed; failures throw Failure.
namespace Verbs {

// Far above any list kept by hand, far below what would slow every lookup on the machine.
// Lines the file held before this helper added them never count.
constexpr std::size_t maxRecordedNames = 20000;

struct Run
{
    HostsUpdate::Setup update;
    // Null for a file of the user's own with no state directory: nothing is recorded.
    NameRecord *record;
};

// Adds the missing lines of `names` and records exactly those names.
bool block(const Run &run, const std::vector<std::string_view> &names);
// Removes the lines of `names`, in any case, and forgets the names.
bool unblock(const Run &run, const std::vector<std::string_view> &names);
// Removes the lines of every recorded name and empties the record: the package's removal.
bool release(const Run &run);

} // namespace Verbs
