// SPDX-FileCopyrightText: 2026 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "NameRecord.h"

#include "Failure.h"
#include "FileWriting.h"
#include "HostName.h"
#include "PrivateDirectory.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sysexits.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

NameRecord::NameRecord(const PrivateDirectory &directory, std::string name)
    : directory_(directory), name_(std::move(name))
{
    const std::string path = directory_.pathOf(name_);
    const int fd =
        openat(directory_.fd(), name_.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0 && errno == ENOENT)
        return;
    if (fd < 0)
        throw Failure{EX_IOERR, "cannot read " + path + ": " + std::strerror(errno)};
    std::string content;
    struct stat status;
    bool ok = fstat(fd, &status) == 0 && S_ISREG(status.st_mode);
    char buffer[65536];
    while (ok) {
        const ssize_t got = read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        ok = got >= 0;
        if (got <= 0)
            break;
        content.append(buffer, static_cast<std::size_t>(got));
    }
    close(fd);
    if (!ok)
        throw Failure{EX_IOERR, "cannot read " + path};
    std::string_view rest = content;
    while (!rest.empty()) {
        const std::size_t end = rest.find('\n');
        const std::string_view line = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        // Only names this helper could have written; anything else was not ours.
        if (HostName::refusal(line).empty()) {
            std::string lowered(line);
            HostName::lower(lowered.data(), lowered.data() + lowered.size());
            names_.insert(std::move(lowered));
        }
    }
}

void NameRecord::remove(std::string_view name)
{
    if (const auto found = names_.find(name); found != names_.end())
        names_.erase(found);
}

void NameRecord::save() const
{
    try {
        if (names_.empty()) {
            if (unlinkat(directory_.fd(), name_.c_str(), 0) != 0 && errno != ENOENT)
                throw Failure{EX_IOERR, "cannot remove " + directory_.pathOf(name_) + ": " +
                                            std::strerror(errno)};
            return;
        }
        std::vector<std::string_view> pieces;
        pieces.reserve(names_.size() * 2);
        for (const std::string &name : names_) {
            pieces.push_back(name);
            pieces.push_back("\n");
        }
        FileWriting::replaceAtomically(directory_.fd(), directory_.path(), name_, pieces, 0644);
    } catch (const Failure &failure) {
        printWarning(failure.message + "; the hosts file is changed, but removing the package "
                                       "may not take out what this run changed");
    }
}
