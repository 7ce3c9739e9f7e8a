// SPDX-FileCopyrightText: 2026 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <set>
#include <string>
#include <string_view>

class PrivateDirectory;

// The host names whose lines this helper added to one hosts file and has not removed since,
// one lower-case name per line in a file of its state directory. Lines that were in the
// hosts file before are never recorded: removing the package takes out exactly these.
class NameRecord
{
public:
    // Reads the record; a missing file is an empty record. Throws Failure when it cannot.
    NameRecord(const PrivateDirectory &directory, std::string name);

    const std::set<std::string, std::less<>> &names() const { return names_; }
    void add(std::string_view name) { names_.emplace(name); }
    void remove(std::string_view name);
    void clear() { names_.clear(); }

    // Writes the record atomically (an empty one is removed). The hosts file is already
    // changed when this runs, so a failure is reported as a warning, not as the run's.
    void save() const;

private:
    const PrivateDirectory &directory_;
    std::string name_;
    std::set<std::string, std::less<>> names_;
};
