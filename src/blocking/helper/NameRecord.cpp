// SPDX-FileCopyrightText: 2026 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "NameRecord.h"

#include "Failure.h"
#include "FileWriting.h"
#include "HostName.h"
#include "HostsEdit.h"
#include "PrivateDirectory.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sysexits.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <vector>

// Loads a text record into a map of names and user ids, lets callers change that map in memory,
// and writes it back when save() is called. The constructor reads the whole file and leaves out
// lines it cannot use instead of failing on them. add(), remove() and reconcile() touch only the
// map, so their changes are lost unless save() follows. The directory is held by reference and
// must outlive the record, since save() uses its descriptor and path again.
NameRecord::NameRecord(const PrivateDirectory &directory, std::string name)
    : directory_(directory), name_(std::move(name))
{
    const std::string path = directory_.pathOf(name_);
    std::string content;
    if (!FileWriting::readWhole(directory_.fd(), name_, content))
        throw Failure{EX_IOERR, "cannot read " + path + ": " + std::strerror(errno)};
    std::string_view rest = content;
    while (!rest.empty()) {
        const std::size_t end = rest.find('\n');
        const std::string_view line = rest.substr(0, end);
        // A last line without a line break is still read: find() gives npos, the line runs to the
        // end, and the emptied rest stops the loop.
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        const std::size_t space = line.find(' ');
        const std::string_view entry = line.substr(0, space);
        uid_t uid = 0;
        if (space != std::string_view::npos) {
            const std::string_view owner = line.substr(space + 1);
            const auto [end, error] =
                std::from_chars(owner.data(), owner.data() + owner.size(), uid);
            // The number must fill the rest of the line. "a.example 10x" parses 10 but stops at
            // the x, so the whole line is dropped rather than credited to uid 10.
            if (error != std::errc() || end != owner.data() + owner.size())
                continue;
        }
        // Only names this helper could have written; anything else was not ours.
        if (HostName::refusal(entry).empty()) {
            std::string lowered(entry);
            HostName::lower(lowered.data(), lowered.data() + lowered.size());
            // emplace() keeps the first entry, so "A.example 5" followed by "a.example 7" leaves
            // a.example with uid 5.
            entries_.emplace(std::move(lowered), uid);
        }
    }
}

std::size_t NameRecord::countOwnedBy(uid_t uid) const
{
    return std::count_if(entries_.begin(), entries_.end(),
                         [uid](const auto &entry) { return entry.second == uid; });
}

void NameRecord::remove(std::string_view name)
{
    // An unknown name is no error, so callers may pass names that were never recorded.
    if (const auto found = entries_.find(name); found != entries_.end())
        entries_.erase(found);
}

bool NameRecord::reconcile(std::string_view content)
{
    if (entries_.empty())
        return false;
    HostsEdit::NameSet recorded;
    for (const auto &entry : entries_)
        recorded.insert(entry.first);
    const HostsEdit::NameSet present = HostsEdit::present(content, recorded);
    // Which names are present is settled before the first erase. The count of erased entries
    // becomes the result, which tells the caller whether a save is due.
    return std::erase_if(entries_,
                         [&](const auto &entry) { return !present.contains(entry.first); }) > 0;
}

void NameRecord::save() const
{
    if (entries_.empty()) {
        // A file that is already missing is the wanted end state, so ENOENT passes.
        if (unlinkat(directory_.fd(), name_.c_str(), 0) != 0 && errno != ENOENT)
            throw Failure{EX_IOERR, "cannot remove " + directory_.pathOf(name_) + ": " +
                                        std::strerror(errno)};
        return;
    }
    std::string content;
    // 32 bytes a line is only an estimate to spare reallocations; longer names still fit, as the
    // string grows.
    content.reserve(entries_.size() * 32);
    for (const auto &[name, uid] : entries_) {
        content += name;
        content += ' ';
        content += std::to_string(uid);
        content += '\n';
    }
    const std::string_view pieces[] = {content};
    FileWriting::replaceAtomically(directory_.fd(), directory_.path(), name_, pieces, 0644);
}
