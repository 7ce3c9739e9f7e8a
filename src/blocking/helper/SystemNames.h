// SPDX-FileCopyrightText: 2026 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "PublicSuffixes.h"

#include <map>
#include <set>
#include <string>
#include <string_view>

// Names a block without an administrator's consent must not reach, because the resolver
// module sends every name under a listed site to 0.0.0.0: localhost forms, public
// suffixes, and every name the machine needs or a parent of one (debian.org, of
// deb.debian.org). Needed are the machine's own host name (and the names its hosts file
// gives it), the hosts of the package sources (/etc/apt/sources.list, the .list and deb822
// .sources files in /etc/apt/sources.list.d/, and wherever else apt's configuration puts
// them, and the mirror+file: lists they name) and every host apt's configuration names
// (proxies). All lower case.
class SystemNames
{
public:
    // Paths under `root` ("" for the machine's own); `hostsContent` is the hosts file as read.
    SystemNames(const std::string &root, std::string_view hostsContent);

    // Empty when `name` (lower case) is none of them, otherwise why it is needed.
    std::string refusal(std::string_view name) const;

    // Why apt's configuration could not be read (its hosts are then not known); empty
    // when it was.
    const std::string &aptProblem() const { return aptProblem_; }

private:
    void readOneLineSources(std::string_view content, const std::string &path);
    void readSourceParts(const std::string &directory);
    void addSource(std::string_view uri, const std::string &file);
    void addNeeded(std::string_view host, const std::string &what);

    std::string root_;
    PublicSuffixes suffixes_;
    // Host -> what it is needed for ("a host of the package sources in /etc/apt/...").
    std::map<std::string, std::string, std::less<>> needed_;
    // Every parent of a needed host, at a label boundary -> that host.
    std::map<std::string, std::string, std::less<>> parents_;
    std::set<std::string, std::less<>> mirrorLists_;
    std::string aptProblem_;
};
