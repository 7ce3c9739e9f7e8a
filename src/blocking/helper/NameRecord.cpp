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

namespace {

// Keeps a sorted map from site name to the uid that asked for it, loaded from one text file and
// written back whole. The constructor skips lines it cannot use, so the next save() drops them
// from the file. add(), remove() and reconcile() change only the map; disk contents follow when
// save() or erase() is called. The directory is held by reference and must outlive the record.
constexpr std::string_view notOurs = " not-ours";
constexpr mode_t recordMode = 0600;

} // namespace

NameRecord::NameRecord(const PrivateDirectory &directory, std::string name)
    : directory_(directory), name_(std::move(name))
{
    const std::string path = directory_.pathOf(name_);
    std::string content;
    if (!FileWriting::readWhole(directory_.fd(), name_, content))
        throw Failure{EX_IOERR, "cannot read " + path + ": " + std::strerror(errno)};
    struct stat status;
    existed_ = fstatat(directory_.fd(), name_.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0;
    // Older versions wrote it 0644. The directory is root's alone and the read above
    // refused a link, so this changes the record itself.
    if (existed_ && S_ISREG(status.st_mode) && (status.st_mode & 07777) != recordMode &&
        fchmodat(directory_.fd(), name_.c_str(), recordMode, 0) != 0)
        throw Failure{EX_IOERR, "cannot make " + path + " private: " + std::strerror(errno)};
    std::string_view rest = content;
    while (!rest.empty()) {
        const std::size_t end = rest.find('\n');
        std::string_view line = rest.substr(0, end);
        // A last line without a line break ends the loop here: npos + 1 would wrap to 0 and read
        // the same line forever.
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        Entry entry;
        // The suffix comes off first, so that "a.example 1000 not-ours" leaves "a.example 1000"
        // and the owner is digits alone.
        if (line.ends_with(notOurs)) {
            entry.ours = false;
            line.remove_suffix(notOurs.size());
        }
        const std::size_t space = line.find(' ');
        const std::string_view recorded = line.substr(0, space);
        if (space != std::string_view::npos) {
            const std::string_view owner = line.substr(space + 1);
            const auto [end, error] =
                std::from_chars(owner.data(), owner.data() + owner.size(), entry.uid);
            // The number must fill the whole field: "1000x" stops at the x, and a uid too large
            // for the type sets an error. Either way the line is skipped.
            if (error != std::errc() || end != owner.data() + owner.size())
                continue;
        } else if (!entry.ours) {
            // The suffix without a uid is a form save() never writes.
            continue;
        }
        // Only names this helper could have written; anything else was not ours.
        if (HostName::refusal(recorded).empty()) {
            std::string lowered(recorded);
            HostName::lower(lowered.data(), lowered.data() + lowered.size());
            // For a name listed twice the first line wins, since emplace() leaves an existing
            // entry alone; add() replaces it.
            entries_.emplace(std::move(lowered), entry);
        }
    }
}

bool NameRecord::ours(std::string_view name) const
{
    const auto found = entries_.find(name);
    return found != entries_.end() && found->second.ours;
}

std::size_t NameRecord::countOwnedBy(uid_t uid) const
{
    return std::count_if(entries_.begin(), entries_.end(),
                         [uid](const auto &entry) { return entry.second.uid == uid; });
}

std::size_t NameRecord::listBytes() const
{
    std::size_t bytes = 0;
    // One byte more per name for its separator: "a.example" and "b.example" come to 20.
    for (const auto &entry : entries_)
        bytes += entry.first.size() + 1;
    return bytes;
}

void NameRecord::remove(std::string_view name)
{
    // Erased through the iterator because erasing by a string_view key needs C++23, while
    // std::less<> lets find() take one.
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
    // True means the map has lost entries that the saved file may still list, until save() is
    // called.
    return std::erase_if(entries_,
                         [&](const auto &entry) { return !present.contains(entry.first); }) > 0;
}

void NameRecord::save() const
{
    std::string content;
    content.reserve(entries_.size() * 32);
    for (const auto &[name, entry] : entries_) {
        content += name;
        content += ' ';
        content += std::to_string(entry.uid);
        // Field order must match what the constructor takes apart, with the suffix last.
        if (!entry.ours)
            content += notOurs;
        content += '\n';
    }
    const std::string_view pieces[] = {content};
    FileWriting::replaceAtomically(directory_.fd(), directory_.path(), name_, pieces, recordMode);
}

void NameRecord::erase() const
{
    // A file already gone counts as removed. The map stays as it was, so a later save() would
    // create the file again.
    if (unlinkat(directory_.fd(), name_.c_str(), 0) != 0 && errno != ENOENT)
        throw Failure{EX_IOERR,
                      "cannot remove " + directory_.pathOf(name_) + ": " + std::strerror(errno)};
}
