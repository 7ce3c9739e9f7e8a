// SPDX-FileCopyrightText: 2027 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <sys/types.h>

#include <string>

// The helper's command line, and who asked. Through pkexec only the system's own paths are
// used: a path option is refused there. Bad usage throws Failure (EX_USAGE).
namespace Arguments {

constexpr const char *program = "tarnwick-hosts-helper";
constexpr const char *systemHosts = "/etc/hosts";
constexpr const char *systemLockDirectory = "/run/tarnwick";
constexpr const char *systemRecordDirectory = "/var/lib/tarnwick";
constexpr const char *systemListDirectory = "/etc/tarnwick";

enum class Action { Block, AdminBlock, Unblock, Adopt, Release, BrowsersOn, BrowsersOff };

struct Options
{
    Action action = Action::Block;
    std::string hostsFile;
    std::string stateDirectory;
    std::string root;
    bool elevated = false;
    // The user who asked: pkexec's caller, else whoever runs this.
    uid_t caller = 0;

    bool browsers() const { return action == Action::BrowsersOn || action == Action::BrowsersOff; }
};

Options parse(int argc, char **argv);

} // namespace Arguments
