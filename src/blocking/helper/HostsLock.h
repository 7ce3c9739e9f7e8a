// SPDX-FileCopyrightText: 2026 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <string>

class PrivateDirectory;

// The exclusive lock that every run of this helper on one hosts file takes before reading
// it, held until destruction. Waiting is bounded: after 60 s the run fails. All failures
// throw Failure.
class HostsLock
{
public:
    // On the file `name` in `directory`, created 0600 and kept there: only its owner can
    // open it, so no one else can hold it.
    HostsLock(const PrivateDirectory &directory, const std::string &name);
    // On an open directory itself, for a hosts file of the user's own with no state
    // directory. Takes a copy of `directoryFd`.
    HostsLock(int directoryFd, const std::string &directoryPath);
    ~HostsLock();
    HostsLock(const HostsLock &) = delete;
    HostsLock &operator=(const HostsLock &) = delete;

private:
    void acquire(const std::string &path);

    int fd_ = -1;
};
