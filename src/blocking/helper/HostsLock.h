// SPDX-FileCopyrightText: 2026 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <string>

class PrivateDirectory;

// The exclusive lock that every run of this helper on one hosts file takes before reading
// it, held until destruction. Waiting is bounded: all the locks of one run wait 3 s
// together, after which the run fails with nothing changed. No run holds a lock for longer
// than its own edit, which takes well under that, so only a holder that makes no progress
// makes others fail, and then within the bound, not for as long as it likes. All failures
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
