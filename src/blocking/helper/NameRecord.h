// SPDX-FileCopyrightText: 2026 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <sys/types.h>

#include <cstddef>
#include <map>
#include <string>
#include <string_view>

class PrivateDirectory;

// The lines this helper added to one hosts file and has not removed since, in a file of its
// state directory: one "<name> <uid>" a line, sorted by name. Each stands for exactly one
// hosts line, "0.0.0.0 <name>" as this helper writes it (lower case), and the uid is the
// user whose run added it. Lines that were in the hosts file before, or that someone else
// added, are never recorded: removal takes out exactly these. The first word of each line
// is the name whose line is Tarnwick's.
//
// The record is never behind the file: names are saved before the lines they stand for
// are written, and dropped only once their lines are gone. At worst it names a line the
// file does not hold, which reconcile() drops under the next run's lock.
class NameRecord
{
public:
    // Reads the record; a missing file is an empty record. Throws Failure when it cannot.
    // Lines of the older form, a name alone, belong to uid 0.
    NameRecord(const PrivateDirectory &directory, std::string name);

    const std::map<std::string, uid_t, std::less<>> &entries() const { return entries_; }
    bool contains(std::string_view name) const { return entries_.find(name) != entries_.end(); }
    std::size_t countOwnedBy(uid_t uid) const;
    void add(std::string_view name, uid_t uid) { entries_.emplace(name, uid); }
    void remove(std::string_view name);
    // Drops the names whose lines `content` no longer holds; whether any went.
    bool reconcile(std::string_view content);

    // Writes the record atomically (an empty one is removed). Throws Failure.
    void save() const;

private:
    const PrivateDirectory &directory_;
    std::string name_;
    std::map<std::string, uid_t, std::less<>> entries_;
};
