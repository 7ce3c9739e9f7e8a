// SPDX-FileCopyrightText: 2026 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "PrivateDirectory.h"

#include <string>
#include <string_view>
#include <vector>

// The list that the resolver module (libnss_tarnwick) reads, /etc/tarnwick/blocked-domains:
// the sites whose lines the record of /etc/hosts holds, one a line, sorted, so that every
// name under a blocked site is refused too. The module trusts it only as a regular file of
// root's, in a directory of root's, that no one else may write and everyone may read (the
// module runs in every user's programs): so it is written here (0644, through a rename, so
// that a lookup that has it mapped keeps reading whole bytes) and nowhere else. Its format
// and bounds are the module's (BlockedList.h): a list the module would refuse is never
// written. It never names a site whose line is gone: a
// name leaves the list before its line leaves the hosts file, and joins it after.
class BlockedDomains
{
public:
    static constexpr const char *fileName = "blocked-domains";

    // Opens the list's directory, creating it 0755 when missing; refuses one that another
    // user could change (see PrivateDirectory). Throws Failure.
    explicit BlockedDomains(const std::string &directoryPath);

    // Whether the list holds exactly `names`, in any order, repeats counting once; a missing
    // list holds none.
    bool holds(const std::vector<std::string_view> &names) const;
    // Replaces the list with `names` (sorted here, each once) unless it holds them already.
    // Throws Failure, writing nothing, for more names than the module reads or a name that is
    // not a lower-case host name.
    void write(const std::vector<std::string_view> &names) const;
    // Temporary files that killed runs left; call with the lock held.
    void removeStaleTemporaries() const;

private:
    static std::vector<std::string_view> sorted(const std::vector<std::string_view> &names);
    static std::string contentOf(const std::vector<std::string_view> &list);

    PrivateDirectory directory_;
};
