// SPDX-FileCopyrightText: 2026 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

// tarnwick-hosts-helper block|admin-block|unblock|adopt|release [--hosts-file PATH]
//     [--state-dir DIR]
// tarnwick-hosts-helper browsers on|off
//
// Adds or removes the "0.0.0.0 <name>" lines of the site names on standard input, one per
// line, in the hosts file. Names are lower-cased: hosts lookups ignore case, and one spelling
// keeps block and unblock matching the same lines. `block` leaves out the names the machine
// needs (localhost forms, public suffixes, its own name, the hosts of its package sources
// and apt's configuration, and every parent of those), blocks the rest and names each one
// left out in a warning, "not blocked: "NAME" why"; `admin-block`, allowed only after an
// administrator's password, may block them. `unblock` removes only lines
// this helper added. `adopt` records the given names' lines that the file holds unrecorded
// (what a version without a record added), and only where no record file existed: once
// any version kept a record, a line it left out was never this helper's. `release` reads nothing
// and removes every line this helper added and has not removed (the package's removal). `browsers
// on` turns the browsers' own DNS over HTTPS off through their managed policies, so that they read
// the hosts file too; `browsers off` puts back what was there before.
//
// Run as root through pkexec, it edits /etc/hosts only, locks /run/tarnwick/hosts.lock,
// records the names it was asked to block (whether it added their lines or found them
// there) in /var/lib/tarnwick/blocked-names, 0600, and lists their sites for the
// resolver module in /etc/tarnwick/blocked-domains: directories only root can write, so no
// other local user can hold, plant or swap what decides the edit or what the module reads.
// Otherwise --hosts-file names another file and --state-dir a directory for its lock and
// record, and --root DIR puts every system path under DIR, apt's configuration too (tests).
//
// Exit status: 0 done (also when nothing needed changing), 64 bad usage, 65 bad input,
// 73 or 74 the file could not be written; anything but 0 leaves the hosts file as it was,
// with one line on standard error. `browsers` may end 65 after a partial change: a policy
// file that is not valid JSON or would pass 1 MiB once rewritten is left alone, and a
// browser whose file cannot be written or removed is left for the next run, while the
// other browsers are done. Warnings (the change is made) are lines on standard error too.
//
// A block of /etc/hosts also ends the caller's open TCP connections to the addresses its new
// names had (an administrator's block, everyone's): see ConnectionReset.h.

#include "Arguments.h"
#include "Dispatch.h"
#include "Failure.h"
#include "RunContext.h"
#include "TestStop.h"

#include <sys/stat.h>
#include <sysexits.h>

#include <exception>
#include <new>
#include <string>
#include <string_view>

namespace {

int run(int argc, char **argv)
{
    // What we create is readable by others at most; a caller's umask changes nothing.
    umask(022);
    const Arguments::Options options = Arguments::parse(argc, argv);
    TestStop::enable(!options.elevated);
    RunContext::leaveCallerGroup(options.elevated);
    return Dispatch::run(options);
}

// A failure once the hosts file holds the change is no "nothing changed": the change is
// made and stays, and the failure is a warning beside it.
int failed(int status, const std::string &message)
{
    if (hostsChanged()) {
        std::string what = message;
        for (const std::string_view claim : {"; nothing changed", ". Nothing changed"}) {
            if (what.ends_with(claim))
                what.resize(what.size() - claim.size());
        }
        printWarning(what + " (after the hosts file was changed: the change is made)");
        flushWarnings();
        return EX_OK;
    }
    flushWarnings();
    printComplaint(message);
    return status;
}

} // namespace

int main(int argc, char **argv)
{
    RunContext::takeOwnResources();
    try {
        const int status = run(argc, argv);
        flushWarnings();
        return status;
    } catch (const Failure &failure) {
        return failed(failure.status, failure.message);
    } catch (const std::bad_alloc &) {
        return failed(EX_IOERR, "out of memory; nothing changed");
    } catch (const std::exception &error) {
        return failed(EX_SOFTWARE, std::string(error.what()) + "; nothing changed");
    }
}
