// SPDX-FileCopyrightText: 2026 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <sys/stat.h>

#include <cstdlib>
#include <memory>
#include <span>
#include <string>
#include <string_view>

// One hosts file, normally replaced whole: the new content goes to a temporary file beside
// it (same owner, mode and extended attributes), which is renamed over it, so a kill or a
// full disk at any moment leaves the old file or the new one. A file that cannot be
// replaced (a mount point, or one with other hard links) is rewritten in place instead.
// All failures throw Failure. Callers hold the file's HostsLock.
class HostsFile
{
public:
    // `path` may be a symbolic link: the file it leads to is the one edited.
    explicit HostsFile(const std::string &path);
    ~HostsFile();
    HostsFile(const HostsFile &) = delete;
    HostsFile &operator=(const HostsFile &) = delete;

    const std::string &target() const { return target_; }
    const std::string &directory() const { return directory_; }
    int directoryFd() const { return directoryFd_; }
    // Whether this is the system's /etc/hosts.
    bool isSystem() const { return tag_.empty(); }
    // Empty for /etc/hosts, else a suffix that tells this file's state files from others'.
    const std::string &tag() const { return tag_; }

    // Temporary files that killed runs left beside the file.
    void removeStaleTemporaries() const;

    // What one read found; `fd` stays open to copy the attributes of that very file.
    struct Snapshot
    {
        Snapshot() = default;
        Snapshot(Snapshot &&other) noexcept;
        Snapshot &operator=(Snapshot &&) = delete;
        ~Snapshot();
        std::string_view content() const { return {bytes.get(), size}; }
        int fd = -1;
        struct stat status = {};
        // Not std::string: zero-filling megabytes first would cost more than reading them.
        std::unique_ptr<char, decltype(&std::free)> bytes{nullptr, &std::free};
        std::size_t size = 0;
    };
    Snapshot read() const;

    // Writes `pieces` one after the other to a new file beside this one, with the owner,
    // mode and extended attributes of `like`; returns its name in the file's directory.
    std::string writeTemporary(std::span<const std::string_view> pieces,
                               const Snapshot &like) const;
    void discard(const std::string &temporary) const noexcept;
    // Whether the file is no longer the one `status` describes (another program edited it).
    bool changedSince(const struct stat &status) const;
    // Renames `temporary` over the file. False, with `temporary` removed, when the file is a
    // mount point and cannot be replaced.
    bool replaceWith(const std::string &temporary) const;
    // Makes the file itself hold `pieces` (see InPlaceRewrite): a kill or crash at any byte
    // leaves whole lines only, old ones or new ones. False, with nothing written, when the
    // file at the path is no longer the one `old` read.
    bool rewriteInPlace(std::span<const std::string_view> pieces, const Snapshot &old) const;

private:
    std::string target_;
    std::string directory_;
    std::string base_;
    std::string tag_;
    std::string temporaryPrefix_;
    int directoryFd_ = -1;
};
