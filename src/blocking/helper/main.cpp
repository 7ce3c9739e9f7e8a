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
// any version kept a record, a line it left out was never this helper's. `release` reads nothing and removes every line
// this helper added and has not removed (the package's removal).
// `browsers on` turns the browsers' own DNS over HTTPS off through their managed policies,
// so that they read the hosts file too; `browsers off` puts back what was there before.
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

#include "BlockedDomains.h"
#include "BrowserPolicies.h"
#include "CacheFlush.h"
#include "ConnectionReset.h"
#include "Failure.h"
#include "FileWriting.h"
#include "HostName.h"
#include "HostsEdit.h"
#include "HostsFile.h"
#include "HostsLock.h"
#include "NameRecord.h"
#include "PrivateDirectory.h"
#include "RunContext.h"
#include "SystemNames.h"
#include "TestStop.h"
#include "Verbs.h"

#include <sys/stat.h>
#include <sysexits.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr const char *program = "tarnwick-hosts-helper";
constexpr const char *systemHosts = "/etc/hosts";
constexpr const char *systemLockDirectory = "/run/tarnwick";
constexpr const char *systemRecordDirectory = "/var/lib/tarnwick";
constexpr const char *systemListDirectory = "/etc/tarnwick";
constexpr std::size_t maxInputBytes = 8 * 1024 * 1024;
constexpr std::size_t maxNames = 100000;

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
};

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
    if (elevated)
        throw Failure{EX_USAGE, option + " is refused when run through pkexec: only " +
                                    systemHosts + " and root's own state are used then"};
    if (given)
        throw usageError(option + " given twice");
    if (i + 1 == argc || argv[i + 1][0] == '\0')
        throw usageError(option + " needs a path");
    return argv[++i];
}

Options parseArguments(int argc, char **argv)
{
    Options options;
    const char *pkexecUid = std::getenv("PKEXEC_UID");
    options.elevated = pkexecUid != nullptr;
    options.caller = getuid();
    if (pkexecUid) {
        const std::string_view text = pkexecUid;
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
            throw usageError("unexpected argument " + HostName::quoted(argument));
        }
    }
    if (!haveAction)
        throw usageError("block, admin-block, unblock, adopt, release or browsers missing");
    const bool browsers =
        options.action == Action::BrowsersOn || options.action == Action::BrowsersOff;
    if (browsers && (haveFile || haveState))
        throw usageError("browsers takes no --hosts-file or --state-dir");
    if (!haveFile)
        options.hostsFile = options.root + systemHosts;
    return options;
}

std::string readInput()
{
    std::string input;
    struct stat status;
    const bool sized = fstat(STDIN_FILENO, &status) == 0 && S_ISREG(status.st_mode);
    // One byte over the bound tells that the input goes past it.
    input.resize(sized ? std::min<std::size_t>(status.st_size + 1, maxInputBytes + 1) : 65536);
    std::size_t filled = 0;
    for (;;) {
        if (filled == input.size()) {
            if (filled > maxInputBytes)
                throw Failure{EX_DATAERR, "more than 8 MiB on standard input; nothing changed"};
            input.resize(std::min(input.size() * 2, maxInputBytes + 1));
        }
        const ssize_t got = read(STDIN_FILENO, input.data() + filled, input.size() - filled);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            throw Failure{EX_IOERR,
                          std::string("cannot read standard input: ") + std::strerror(errno)};
        if (got == 0)
            break;
        filled += static_cast<std::size_t>(got);
    }
    if (filled > maxInputBytes)
        throw Failure{EX_DATAERR, "more than 8 MiB on standard input; nothing changed"};
    input.resize(filled);
    return input;
}

// Checks every line and lowers it in place; the views point into `input`.
std::vector<std::string_view> parseNames(std::string &input)
{
    std::vector<std::string_view> names;
    char *pos = input.data();
    char *const end = pos + input.size();
    while (pos < end) {
        char *newline = static_cast<char *>(std::memchr(pos, '\n', end - pos));
        char *lineEnd = newline ? newline : end;
        if (names.size() == maxNames)
            throw Failure{EX_DATAERR, "more than " + std::to_string(maxNames) +
                                          " names on standard input; nothing changed"};
        const std::string_view line(pos, lineEnd - pos);
        if (const std::string why = HostName::refusal(line); !why.empty())
            throw Failure{EX_DATAERR, "line " + std::to_string(names.size() + 1) + ": " +
                                          HostName::quoted(line) + " " + why + "; nothing changed"};
        HostName::lower(pos, lineEnd);
        names.push_back(line);
        pos = newline ? newline + 1 : end;
    }
    return names;
}

// Where the lock and the record live: the given state directory, root's own directories for
// /etc/hosts, or nowhere for a file of the user's own (locked through its directory). Only
// the record of /etc/hosts has a list for the resolver module.
struct State
{
    std::unique_ptr<PrivateDirectory> lockDirectory;
    std::unique_ptr<PrivateDirectory> recordDirectory;
    std::unique_ptr<BlockedDomains> domains;
};

State openState(const Options &options, const HostsFile &file)
{
    State state;
    if (!options.stateDirectory.empty()) {
        state.lockDirectory = std::make_unique<PrivateDirectory>(options.stateDirectory, 0700);
        state.recordDirectory = std::make_unique<PrivateDirectory>(options.stateDirectory, 0700);
    } else if (file.isSystem() || !options.root.empty()) {
        state.lockDirectory =
            std::make_unique<PrivateDirectory>(options.root + systemLockDirectory, 0755);
        state.recordDirectory =
            std::make_unique<PrivateDirectory>(options.root + systemRecordDirectory, 0755);
        if (options.hostsFile == options.root + systemHosts)
            state.domains = std::make_unique<BlockedDomains>(options.root + systemListDirectory);
    }
    return state;
}

int switchBrowsers(const Options &options)
{
    const PrivateDirectory lockDirectory(options.root + systemLockDirectory, 0755);
    const PrivateDirectory recordDirectory(options.root + systemRecordDirectory, 0755);
    const HostsLock lock(lockDirectory, "browsers.lock");
    FileWriting::removeStale(recordDirectory.fd(), BrowserPolicies::recordName);
    FileWriting::removeStale(recordDirectory.fd(), "firefox-policies.json.before");
    BrowserPolicies policies(options.root, recordDirectory);
    const std::vector<std::string> problems =
        options.action == Action::BrowsersOn ? policies.turnOn() : policies.turnOff();
    if (problems.empty())
        return EX_OK;
    std::string message;
    for (const std::string &problem : problems)
        message += (message.empty() ? "" : "; ") + problem;
    throw Failure{EX_DATAERR, message};
}

// What a run refuses, it refuses before the lock, from a read of the file without it, so
// that refused and idle runs keep no one waiting; the locked run checks again. A block
// drops from `names` those only an administrator may block.
// Returns false when the run has nothing to do.
bool checkBeforeLock(const Options &options, const HostsFile &file, const State &state,
                     std::vector<std::string_view> &names)
{
    const bool adding = options.action == Action::Block || options.action == Action::AdminBlock;
    if (!adding && options.action != Action::Adopt)
        return true;
    const HostsFile::Snapshot snapshot = file.read();
    if (options.action == Action::Block) {
        // A name the machine needs stays out, and the others are blocked all the same: one
        // such name in a list must not leave the whole list open. Each one left out is a
        // warning; only a run with nothing else to block fails.
        const SystemNames system(options.root, snapshot.content());
        std::vector<std::string_view> allowed;
        std::vector<std::pair<std::size_t, std::string>> refused;
        for (std::size_t i = 0; i < names.size(); ++i) {
            if (std::string why = system.refusal(names[i]); !why.empty())
                refused.emplace_back(i, HostName::quoted(names[i]) + " " + why +
                                            "; only an administrator may block it "
                                            "(admin-block)");
            else
                allowed.push_back(names[i]);
        }
        if (allowed.empty()) {
            const std::size_t others = refused.size() - 1;
            throw Failure{
                EX_DATAERR,
                "line " + std::to_string(refused.front().first + 1) + ": " +
                    refused.front().second +
                    (others ? " (nor the " + std::to_string(others) + " other names given)" : "") +
                    ". Nothing changed"};
        }
        // One form for the caller to find: not blocked: "NAME" why.
        for (const auto &entry : refused)
            printWarning("not blocked: " + entry.second);
        if (!system.aptProblem().empty())
            printWarning(system.aptProblem() + "; the hosts of apt's configuration were not "
                                               "checked");
        names = std::move(allowed);
    }
    if (!state.recordDirectory) {
        std::string added;
        std::vector<std::string_view> missing;
        return !adding || HostsEdit::block(snapshot.content(), names, added, missing);
    }
    NameRecord record(*state.recordDirectory, "blocked-names" + file.tag());
    record.reconcile(snapshot.content());
    if (!adding)
        return true;
    // Every name is recorded, so every line is there: the run still mends a list that a
    // failed run left behind.
    const std::vector<std::string_view> fresh = Verbs::unrecorded(record, names);
    if (fresh.empty()) {
        std::size_t left = 0;
        return state.domains && !state.domains->holds(Verbs::listOf(record, {}, left));
    }
    Verbs::checkBounds(record, options.caller, fresh, file.target());
    return true;
}

int run(int argc, char **argv)
{
    // What we create is readable by others at most; a caller's umask changes nothing.
    umask(022);
    const Options options = parseArguments(argc, argv);
    TestStop::enable(!options.elevated);
    RunContext::leaveCallerGroup(options.elevated);
    if (options.action == Action::BrowsersOn || options.action == Action::BrowsersOff)
        return switchBrowsers(options);
    std::string input;
    std::vector<std::string_view> names;
    if (options.action != Action::Release) {
        input = readInput();
        names = parseNames(input);
        if (names.empty())
            return EX_OK;
    }

    // Nothing recorded for /etc/hosts and nothing listed: a release has nothing to do, even
    // with no hosts file.
    struct stat recordStatus;
    struct stat listStatus;
    if (options.action == Action::Release && options.stateDirectory.empty() &&
        options.hostsFile == options.root + systemHosts &&
        lstat((options.root + systemRecordDirectory + "/blocked-names").c_str(), &recordStatus) !=
            0 &&
        errno == ENOENT &&
        (lstat((options.root + systemListDirectory + "/" + BlockedDomains::fileName).c_str(),
               &listStatus) == 0
             ? S_ISREG(listStatus.st_mode) && listStatus.st_size == 0
             : errno == ENOENT))
        return EX_OK;

    HostsFile file(options.hostsFile);
    const State state = openState(options, file);
    // One run at a time for each user, before any work and before the file's own lock:
    // however many runs one user starts, they take one share of the machine, and another
    // user's run waits for one of them at most.
    std::optional<HostsLock> userLock;
    if (state.lockDirectory)
        userLock.emplace(*state.lockDirectory,
                         "hosts" + file.tag() + "-uid" + std::to_string(options.caller) + ".lock");
    if (!checkBeforeLock(options, file, state, names))
        return EX_OK;
    // The new names' addresses, while they still resolve, and before the lock: a slow
    // lookup keeps no one else waiting.
    std::optional<ConnectionReset> reset;
    if ((options.action == Action::Block || options.action == Action::AdminBlock) &&
        file.isSystem())
        reset.emplace(file, names,
                      options.action == Action::Block ? std::optional(options.caller)
                                                      : std::nullopt);
    std::optional<HostsLock> lock =
        state.lockDirectory
            ? std::optional<HostsLock>(std::in_place, *state.lockDirectory,
                                       "hosts" + file.tag() + ".lock")
            : std::optional<HostsLock>(std::in_place, file.directoryFd(), file.directory());
    RunContext::ignoreTerminalSignals();
    TestStop::at("locked");
    file.removeStaleTemporaries();
    if (state.recordDirectory) {
        FileWriting::removeStale(state.recordDirectory->fd(), "blocked-names" + file.tag());
        FileWriting::removeStale(state.recordDirectory->fd(), "hosts" + file.tag() + ".saved");
    }
    if (state.domains)
        state.domains->removeStaleTemporaries();
    std::optional<NameRecord> record;
    if (state.recordDirectory)
        record.emplace(*state.recordDirectory, "blocked-names" + file.tag());

    const Verbs::Run verbRun{
        {file, state.recordDirectory ? state.recordDirectory->fd() : file.directoryFd(),
         state.recordDirectory ? state.recordDirectory->path() : file.directory(),
         !options.elevated},
        record ? &*record : nullptr,
        state.domains.get(),
        options.caller};
    bool changed = false;
    switch (options.action) {
    case Action::Block:
    case Action::AdminBlock:
        changed = Verbs::block(verbRun, names);
        break;
    case Action::Unblock:
        changed = Verbs::unblock(verbRun, names);
        break;
    case Action::Adopt:
        Verbs::adopt(verbRun, names);
        break;
    case Action::Release:
        changed = Verbs::release(verbRun);
        break;
    case Action::BrowsersOn:
    case Action::BrowsersOff:
        break;
    }
    // The flush waits for other programs: no one waits for it.
    lock.reset();
    userLock.reset();
    // Only the system file feeds the caches; flushing for any other would be noise.
    if (changed && file.isSystem())
        CacheFlush::run();
    // After the caches forgot the old addresses: a program that reconnects looks up again.
    if (changed && reset)
        reset->endConnections();
    return EX_OK;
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
