// SPDX-FileCopyrightText: 2026 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "HostsUpdate.h"

#include "Failure.h"
#include "FileWriting.h"
#include "HostsFile.h"
#include "TestStop.h"

#include <fcntl.h>
#include <sysexits.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <thread>
#include <unordered_set>

namespace HostsUpdate {

namespace {

// Edits by other programs between our read and our write make us start over, this often.
constexpr int maxAttempts = 5;
// Drives one edit from reading to replacement: each attempt takes a fresh snapshot, lets the edit
// callback build the new content from it, and writes that either to a temporary file for renaming
// or straight into the file. Pieces may point into the snapshot, so it has to live until they are
// written. An attempt that finds the file changed is dropped and the edit runs again on the new
// content.
constexpr const char *pauseVariable = "TARNWICK_HELPER_TEST_PAUSE_BEFORE_RENAME_MS";

void pauseForTests(const Setup &setup)
{
    const char *value = setup.honourTestPause ? std::getenv(pauseVariable) : nullptr;
    if (!value)
        return;
    // Text that is no number gives 0 and so no pause; 90000 is cut to 60000 ms.
    const long ms = std::strtol(value, nullptr, 10);
    if (ms > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(std::min(ms, 60000L)));
}

// Whether every line of `content` is empty, a comment, or a line of `old`.
bool onlyLinesOf(std::string_view content, std::string_view old)
{
    std::unordered_set<std::string_view> lines;
    for (std::size_t start = 0; start < old.size();) {
        const std::size_t end = std::min(old.find('\n', start), old.size());
        lines.insert(old.substr(start, end - start));
        start = end + 1;
    }
    for (std::size_t start = 0; start < content.size();) {
        const std::size_t end = std::min(content.find('\n', start), content.size());
        const std::string_view line = content.substr(start, end - start);
        if (!line.empty() && line[0] != '#' && !lines.contains(line))
            return false;
        start = end + 1;
    }
    return true;
}

std::string unfinishedName(const Setup &setup)
{
    return "hosts" + setup.file.tag() + ".unfinished";
}

// An in-place rewrite that takes lines out moves the lines after them, and one cut part way
// can leave some of those twice; an unblock would then take out one and leave the other.
// What that rewrite meant the file to hold is kept until it is done, and the next run
// completes it first.
void finishCutRewrite(const Setup &setup)
{
    const std::string name = unfinishedName(setup);
    FileWriting::removeStale(setup.copyDirectoryFd, name);
    std::string next;
    std::string old;
    if (!FileWriting::readWhole(setup.copyDirectoryFd, name, next) || next.empty()) {
        unlinkat(setup.copyDirectoryFd, name.c_str(), 0);
        return;
    }
    try {
        const HostsFile::Snapshot snapshot = setup.file.read();
        // Only what the cut rewrite left: lines of the old content and comments. A line of
        // anyone else's since means someone edited the file, and that edit stays.
        if (FileWriting::readWhole(setup.copyDirectoryFd, "hosts" + setup.file.tag() + ".saved",
                                   old) &&
            onlyLinesOf(snapshot.content(), old)) {
            const std::string_view pieces[] = {next};
            if (setup.file.rewriteInPlace(pieces, snapshot))
                noteHostsChanged();
        }
    } catch (const Failure &failure) {
        printWarning("cannot complete the rewrite of " + setup.file.target() +
                     " that a killed run began: " + failure.message);
    }
    unlinkat(setup.copyDirectoryFd, name.c_str(), 0);
}

// False when the file changed since `snapshot`: the caller starts over.
bool rewriteInPlace(const Setup &setup, const HostsFile::Snapshot &snapshot,
                    const std::vector<std::string_view> &pieces, const std::string &why,
                    const BeforeReplace &beforeReplace)
{
    const std::string copyName = "hosts" + setup.file.tag() + ".saved";
    const std::string_view old[] = {snapshot.content()};
    FileWriting::replaceAtomically(setup.copyDirectoryFd, setup.copyDirectoryPath, copyName, old,
                                   0600);
    std::size_t length = 0;
    for (const std::string_view piece : pieces)
        length += piece.size();
    const bool shrinking = length < snapshot.size;
    if (shrinking)
        FileWriting::replaceAtomically(setup.copyDirectoryFd, setup.copyDirectoryPath,
                                       unfinishedName(setup), pieces, 0600);
    pauseForTests(setup);
    if (beforeReplace)
        beforeReplace();
    TestStop::at("before-replace");
    if (!setup.file.rewriteInPlace(pieces, snapshot))
        return false;
    noteHostsChanged();
    if (shrinking)
        unlinkat(setup.copyDirectoryFd, unfinishedName(setup).c_str(), 0);
    TestStop::at("replaced");
    printWarning(setup.file.target() + " " + why + ", so it was rewritten in place; its " +
                 "previous content is in " + setup.copyDirectoryPath + "/" + copyName);
    return true;
}

} // namespace

bool apply(const Setup &setup, const Edit &edit, const BeforeReplace &beforeReplace)
{
    HostsFile &file = setup.file;
    std::vector<std::string_view> pieces;
    finishCutRewrite(setup);
    for (int attempt = 0; attempt < maxAttempts; ++attempt) {
        const HostsFile::Snapshot snapshot = file.read();
        if (!edit(snapshot.content(), pieces))
            return false;
        if (snapshot.status.st_nlink > 1) {
            if (rewriteInPlace(setup, snapshot, pieces,
                               "has " + std::to_string(snapshot.status.st_nlink) +
                                   " hard links that a replacement would split",
                               beforeReplace))
                return true;
            continue;
        }
        const std::string temporary = file.writeTemporary(pieces, snapshot);
        pauseForTests(setup);
        if (file.changedSince(snapshot.status)) {
            file.discard(temporary);
            continue;
        }
        if (beforeReplace) {
            try {
                beforeReplace();
            } catch (...) {
                file.discard(temporary);
                throw;
            }
        }
        TestStop::at("before-replace");
        if (file.replaceWith(temporary)) {
            noteHostsChanged();
            TestStop::at("replaced");
            return true;
        }
        if (rewriteInPlace(setup, snapshot, pieces, "is a mount point that cannot be replaced",
                           beforeReplace))
            return true;
    }
    throw Failure{EX_IOERR, file.target() + " kept changing while being edited; gave up after " +
                                std::to_string(maxAttempts) + " attempts, nothing changed"};
}

} // namespace HostsUpdate
