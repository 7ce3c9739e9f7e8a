// SPDX-FileCopyrightText: 2026 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "PrivateDirectory.h"

#include "Failure.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sysexits.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

// Creates the directory if it is missing, opens it, and checks what was opened, so an object
// exists only for a directory that passed. The descriptor stays open for the object's life, and
// callers work relative to it through fd(). The destructor closes it, which is why copies are
// ruled out.
PrivateDirectory::PrivateDirectory(const std::string &path, mode_t mode) : path_(path)
{
    // Something that already exists is accepted here because the checks below judge it. Missing
    // parent directories are not created.
    if (mkdir(path.c_str(), mode) != 0 && errno != EEXIST)
        throw Failure{EX_CANTCREAT,
                      "cannot create directory " + path + ": " + std::strerror(errno)};
    fd_ = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd_ < 0) {
        // Kept at once, as building the message may change errno.
        const int error = errno;
        throw Failure{EX_CANTCREAT, path + " is not a directory that can be opened: " +
                                        (error == ELOOP || error == ENOTDIR
                                             ? std::string("it is a link or a file")
                                             : std::string(std::strerror(error)))};
    }
    // The descriptor is examined, not the path, so the answer is about the very directory that
    // later calls use.
    struct stat status;
    const bool sound = fstat(fd_, &status) == 0 && S_ISDIR(status.st_mode) &&
                       status.st_uid == geteuid() && (status.st_mode & (S_IWGRP | S_IWOTH)) == 0;
    if (!sound) {
        // No destructor runs when a constructor throws, so the descriptor is closed by hand.
        close(fd_);
        fd_ = -1;
        throw Failure{EX_CANTCREAT, path + " must be a directory owned by uid " +
                                        std::to_string(geteuid()) +
                                        " that no one else may write; remove it or fix it"};
    }
}

PrivateDirectory::~PrivateDirectory()
{
    if (fd_ >= 0)
        close(fd_);
}
