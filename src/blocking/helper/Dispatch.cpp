// SPDX-FileCopyrightText: 2027 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "Dispatch.h"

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
#include "NameInput.h"
#include "NameRecord.h"
#include "PrivateDirectory.h"
#include "RunContext.h"
#include "SystemNames.h"
#include "TestStop.h"
#include "Verbs.h"

#include <sys/stat.h>
#include <sysexits.h>

#include <cerrno>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace Dispatch {

namespace {

using Arguments::Action;
using Arguments::Options;
using Arguments::systemHosts;
using Arguments::systemListDirectory;
using Arguments::systemLockDirectory;
using Arguments::systemRecordDirectory;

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

} // namespace

int run(const Options &options)
{
    if (options.browsers())
        return switchBrowsers(options);
    std::string input;
    std::vector<std::string_view> names;
    if (options.action != Action::Release) {
        input = NameInput::read();
        names = NameInput::parse(input);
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

} // namespace Dispatch
