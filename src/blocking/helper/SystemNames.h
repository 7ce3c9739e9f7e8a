// SPDX-FileCopyrightText: 2026 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <map>
#include <set>
#include <string>
#include <string_view>

// Names the machine itself needs, which a block without an administrator's consent must
// not reach: localhost forms, the machine's own host name (and the names its hosts file
// gives it), and the hosts of the package sources (/etc/apt/sources.list, and the .list and
// deb822 .sources files in /etc/apt/sources.list.d/). All lower case.
class SystemNames
{
public:
    // Paths under `root` ("" for the machine's own); `hostsContent` is the hosts file as read.
    SystemNames(const std::string &root, std::string_view hostsContent);

    // Empty when `name` (lower case) is none of them, otherwise why it is needed.
    std::string refusal(std::string_view name) const;

private:
    void readOneLineSources(std::string_view content, const std::string &path);
    void addSourceHost(std::string_view uri, const std::string &file);

    std::set<std::string, std::less<>> hostNames_;
    // Host -> the sources file that names it.
    std::map<std::string, std::string, std::less<>> sourceHosts_;
};
