// SPDX-FileCopyrightText: 2026 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <sys/types.h>

#include <string>

// A directory that only the user this helper runs as may change. What decides root's edits
// (the lock, the record of added names) must not live where another local user can plant,
// hold or swap files. All failures throw Failure.
class PrivateDirectory
{
public:
    // Opens `path`, creating its last component with `mode` when missing. Refuses a symbolic
    // link, anything but a directory, another owner, and write access for group or others.
    PrivateDirectory(const std::string &path, mode_t mode);
    ~PrivateDirectory();
    PrivateDirectory(const PrivateDirectory &) = delete;
    PrivateDirectory &operator=(const PrivateDirectory &) = delete;

    int fd() const { return fd_; }
    const std::string &path() const { return path_; }
    std::string pathOf(const std::string &name) const { return path_ + "/" + name; }

private:
    std::string path_;
    int fd_ = -1;
};
