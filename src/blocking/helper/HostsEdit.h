// SPDX-FileCopyrightText: 2026 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

// The hosts lines this helper owns are HostsLine's block lines, "0.0.0.0 <name>", with the
// name in any case (host names compare without case; lines written by hand or by older
// versions may differ). Nothing else in the file is ever changed. Names given to these
// functions are lower case.
namespace HostsEdit {

using NameSet = std::unordered_set<std::string_view>;

// Sets `added` to what follows `content`: a line for each of `names` (distinct, in order)
// that is not there yet, and `addedNames` to those names. Returns false when every line is
// already present. New lines end in CRLF when the first line of `content` does; a missing
// final line break comes first.
bool block(std::string_view content, const std::vector<std::string_view> &names, std::string &added,
           std::vector<std::string_view> &addedNames);

// Sets `kept` to the parts of `content` that remain without the lines of `names`, in order;
// they point into `content`, which is not copied. Returns false when none of the lines is
// there. With `onePerName`, only one line goes for each name: the one this helper wrote
// ("0.0.0.0 <name>" in lower case) when it is there, so that a line someone else added
// for the same name stays.
bool unblock(std::string_view content, const NameSet &names, std::vector<std::string_view> &kept,
             bool onePerName = false);

// Which of `names` have a line in `content`.
NameSet present(std::string_view content, const NameSet &names);

} // namespace HostsEdit
