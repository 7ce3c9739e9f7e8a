#pragma once

#include <sys/stat.h>

#include <cstdlib>
#include <memory>
#include <span>
#include <string>
#include <string_view>

// One hosts file, replaced whole: the new content goes to a temporary file beside it (same
// owner, mode and extended attributes), which is renamed over it, so a kill or a full disk
// at any moment leaves the old file or the new one. All failures throw Failure.
class HostsFile
{
public:
    // `path` may be a symbolic link: the file it leads to is the one replaced.
    explicit HostsFile(const std::string &path);
    ~HostsFile();
    HostsFile(const HostsFile &) = delete;
    HostsFile &operator=(const HostsFile &) = delete;

    const std::string &target() const { return target_; }

    // Waits for the exclusive lock that every run of this helper takes for this file; held
    // until unlock or destruction. The lock file lives in /run/lock, or in `fallbackDir`
    // without it, and only while held.
    void lock(const std::string &fallbackDir);
    void unlock();

    // Temporary files that killed runs left beside the file; call with the lock held.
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
    void replaceWith(const std::string &temporary) const;

private:
    std::string target_;
    std::string directory_;
    std::string base_;
    std::string temporaryPrefix_;
    std::string lockName_;
    std::string lockPath_;
    int directoryFd_ = -1;
    int lockFd_ = -1;
};
