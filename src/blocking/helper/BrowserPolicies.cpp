// SPDX-FileCopyrightText: 2026 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "BrowserPolicies.h"

#include "Failure.h"

#include <sys/stat.h>
#include <sysexits.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

BrowserPolicies::BrowserPolicies(std::string root, const PrivateDirectory &recordDirectory)
    : root_(std::move(root)), recordDirectory_(recordDirectory), chromium_(root_),
      firefox_(root_, recordDirectory)
{}

std::vector<std::string> BrowserPolicies::turnOn()
{
    BrowserPolicyRecord record = BrowserPolicyRecord::load(recordDirectory_);
    std::vector<std::string> problems;
    // Planned first and recorded before anything is written: an interrupted run leaves a
    // record that `off` can still follow. Each browser is then written on its own: one whose
    // directory cannot be made or written is reported once the others are done.
    std::vector<PolicyFile::Change> changes;
    chromium_.plan(record, changes);
    firefox_.plan(record, changes, problems);

    record.save(recordDirectory_);
    for (const PolicyFile::Change &change : changes) {
        try {
            for (const std::string &directory : change.newDirectories) {
                const std::string path = root_ + directory;
                if (mkdir(path.c_str(), 0755) != 0 && errno != EEXIST)
                    throw Failure{EX_CANTCREAT,
                                  "cannot create " + path + ": " + std::strerror(errno)};
            }
            PolicyFile::write(change.path, change.content);
        } catch (const Failure &failure) {
            problems.push_back(failure.message + ", so " + change.browser +
                               " may still bypass the hosts file");
        }
    }
    return problems;
}

std::vector<std::string> BrowserPolicies::turnOff()
{
    BrowserPolicyRecord record = BrowserPolicyRecord::load(recordDirectory_);
    std::vector<std::string> problems;
    // Each on its own: what cannot be undone stays recorded for the next `off`.
    chromium_.remove(record, problems);
    firefox_.undo(record, problems);

    // Created from the top down; removed from the bottom up, and only when empty.
    for (auto directory = record.directories.rbegin(); directory != record.directories.rend();
         ++directory)
        rmdir((root_ + *directory).c_str());
    // Kept for the retry: the directories of what is still ours stay recorded.
    std::erase_if(record.directories, [&](const std::string &directory) {
        const auto holds = [&](const std::string &file) {
            return file.starts_with(directory + "/");
        };
        return !FirefoxPolicy::keeps(record, directory) &&
               std::none_of(record.files.begin(), record.files.end(), holds);
    });
    if (!record.firefox) {
        record.firefoxPrevious.clear();
        record.firefoxCreatedObjects.clear();
    }
    record.save(recordDirectory_);
    return problems;
}
