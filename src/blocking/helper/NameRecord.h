// SPDX-FileCopyrightText: 2026 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <sys/types.h>

#include <cstddef>
#include <map>
#include <string>
#include <string_view>

class PrivateDirectory;

// The sites users asked to block in one hosts file and have not unblocked since, in a file
// of the helper's state directory (0600: it tells which user blocked which site), one line
// each, sorted by name:
//
//   "<name> <uid>"          the "0.0.0.0 <name>" line is this helper's: the run of <uid>
//                           added it (lower case), and unblock and release take it out;
//   "<name> <uid> not-ours" <uid> asked for it while the file held a line for it already,
//                           an administrator's or another program's: it stays.
//
// Both kinds are listed for the resolver module and count against the bounds. Older
// versions' lines (a name alone: uid 0, ours) still read; they skip the second kind.
//
// The record is never behind the file: names are saved before the lines they stand for
// are written, and dropped only once their lines are gone. At worst it names a line the
// file does not hold, which reconcile() drops under the next run's lock. Once this version
// has written it the file stays, empty if need be, until release: it tells adopt that a
// record exists, and what it left out was never Tarnwick's.
class NameRecord
{
public:
    struct Entry
    {
        uid_t uid = 0;
        // The hosts line is this helper's.
        bool ours = true;
    };

    // Reads the record; a missing file is an empty record. Throws Failure when it cannot.
    // A record that others may read is made 0600 at once.
    NameRecord(const PrivateDirectory &directory, std::string name);

    const std::map<std::string, Entry, std::less<>> &entries() const { return entries_; }
    bool contains(std::string_view name) const { return entries_.find(name) != entries_.end(); }
    bool ours(std::string_view name) const;
    // Whether the file was there when this was read: a record of some version exists.
    bool existed() const { return existed_; }
    std::size_t countOwnedBy(uid_t uid) const;
    // The bytes of the resolver module's list of every recorded name.
    std::size_t listBytes() const;
    // Adds or replaces the entry of `name`.
    void add(std::string_view name, Entry entry)
    {
        entries_.insert_or_assign(std::string(name), entry);
    }
    void remove(std::string_view name);
    // Drops the names whose lines `content` no longer holds; whether any went.
    bool reconcile(std::string_view content);

    // Writes the record atomically, an empty one too. Throws Failure.
    void save() const;
    // Removes the file: nothing is recorded and nothing will be (the package's removal).
    void erase() const;

private:
    const PrivateDirectory &directory_;
    std::string name_;
    std::map<std::string, Entry, std::less<>> entries_;
    bool existed_ = false;
};
