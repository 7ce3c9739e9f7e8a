// SPDX-FileCopyrightText: 2027 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "Arguments.h"

#include "Failure.h"
#include "HostName.h"

#include <sysexits.h>
#include <unistd.h>

#include <charconv>
#include <cstdlib>
#include <string_view>

namespace Arguments {

namespace {

// Returns the Failure instead of throwing it, so each call site reads as a throw and control
// visibly ends there. The reason comes first, then the whole synopsis.
Failure usageError(const std::string &why)
{
    return Failure{EX_USAGE, why + "; usage: " + program +
                                 " block|admin-block|unblock|adopt|release [--hosts-file PATH]"
                                 " [--state-dir DIR]"
                                 " [--root DIR] < names (one per line), or browsers on|off"};
}

// A path option's value; refused under pkexec, where only the system's own paths are used.
std::string pathValue(int argc, char **argv, int &i, bool elevated, bool given)
{
    const std::string option = argv[i];
    // Tested before the value is looked at, so an elevated run gets this refusal even when the
    // path is missing or the option is repeated.
    if (elevated)
        throw Failure{EX_USAGE, option + " is refused when run through pkexec: only " +
                                    systemHosts + " and root's own state are used then"};
    if (given)
        throw usageError(option + " given twice");
    // The first test guards the second: at the end of the arguments argv[i + 1] is a null pointer
    // and must not be indexed. A following option is taken as the path, so "--root --state-dir"
    // sets the root to "--state-dir".
    if (i + 1 == argc || argv[i + 1][0] == '\0')
        throw usageError(option + " needs a path");
    // The index is the caller's own, taken by reference. Advancing it here keeps the loop in parse
    // from reading the path as an argument of its own.
    return argv[++i];
}

} // namespace

// Options and the action may come in any order, so the loop only collects them. Checks and
// defaults that depend on several arguments wait until it has ended.
Options parse(int argc, char **argv)
{
    Options options;
    const char *pkexecUid = std::getenv("PKEXEC_UID");
    options.elevated = pkexecUid != nullptr;
    options.caller = getuid();
    if (pkexecUid) {
        const std::string_view text = pkexecUid;
        // The whole text must be one number that fits uid_t: "1000" is accepted, while "1000x"
        // stops early at the x, and "" or "-1" gives an error.
        const auto [end, error] =
            std::from_chars(text.data(), text.data() + text.size(), options.caller);
        if (error != std::errc() || end != text.data() + text.size())
            throw usageError("PKEXEC_UID is not a user id");
    }
    bool haveAction = false;
    bool haveFile = false;
    bool haveState = false;
    bool haveRoot = false;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--hosts-file") {
            options.hostsFile = pathValue(argc, argv, i, options.elevated, haveFile);
            haveFile = true;
        } else if (argument == "--state-dir") {
            options.stateDirectory = pathValue(argc, argv, i, options.elevated, haveState);
            haveState = true;
        } else if (argument == "--root") {
            options.root = pathValue(argc, argv, i, options.elevated, haveRoot);
            haveRoot = true;
        } else if (argument == "browsers" && !haveAction) {
            // With nothing after it, "browsers" gets an empty state, which the next test refuses
            // like any other wrong word.
            const std::string state = i + 1 < argc ? argv[++i] : "";
            if (state != "on" && state != "off")
                throw usageError("browsers needs on or off");
            options.action = state == "on" ? Action::BrowsersOn : Action::BrowsersOff;
            haveAction = true;
        } else if ((argument == "block" || argument == "admin-block" || argument == "unblock" ||
                    argument == "adopt" || argument == "release") &&
                   !haveAction) {
            options.action = argument == "block"         ? Action::Block
                             : argument == "admin-block" ? Action::AdminBlock
                             : argument == "unblock"     ? Action::Unblock
                             : argument == "adopt"       ? Action::Adopt
                                                         : Action::Release;
            haveAction = true;
        } else {
            // A second action also lands here, because the branches above need haveAction to be
            // false: "block unblock" is refused at "unblock".
            throw usageError("unexpected argument " + HostName::quoted(argument));
        }
    }
    if (!haveAction)
        throw usageError("block, admin-block, unblock, adopt, release or browsers missing");
    if (options.browsers() && (haveFile || haveState))
        throw usageError("browsers takes no --hosts-file or --state-dir");
    // Done after the loop so that a --root given last still counts: "--root /tmp/t" gives
    // "/tmp/t/etc/hosts". A path from --hosts-file is used as given, without the root in front.
    if (!haveFile)
        options.hostsFile = options.root + systemHosts;
    return options;
}

} // namespace Arguments
