// SPDX-FileCopyrightText: 2026 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "HostsFile.h"

#include "Failure.h"
#include "FileWriting.h"
#include "InPlaceRewrite.h"

#include <fcntl.h>
#include <sys/xattr.h>
#include <sysexits.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

namespace {

// Takes the error number as an argument so that callers can save it before cleaning up, which may
// change `errno`.
Failure failure(int status, const std::string &what, int error)
{
    return Failure{status, what + ": " + std::strerror(error)};
}

// Gives 16 digits, padded with zeros, so the names built from it have one length. It serves to
// tell paths apart, and the same path gives the same digits on each run.
std::string hashHex(std::string_view text)
{
    std::uint64_t hash = 0xcbf29ce484222325ull; // FNV-1a
    for (const char c : text) {
        // Without the cast, a byte from 0x80 up could be sign-extended and flip the upper bits of
        // the hash as well.
        hash ^= static_cast<unsigned char>(c);
        hash *= 0x100000001b3ull;
    }
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(hash));
    return hex;
}

bool sameTime(const timespec &a, const timespec &b)
{
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// Best effort: a SELinux label or ACL that cannot be copied must not stop the edit.
void copyExtendedAttributes(int from, int to)
{
    // A size of 0 asks how much room the list needs. If the list outgrows that before the second
    // call, that call fails and nothing is copied.
    const ssize_t listSize = flistxattr(from, nullptr, 0);
    if (listSize <= 0)
        return;
    std::vector<char> names(static_cast<std::size_t>(listSize));
    const ssize_t got = flistxattr(from, names.data(), names.size());
    if (got <= 0)
        return;
    std::vector<char> value;
    // The list is a run of NUL-terminated names, so the next begins one byte past the end of this
    // one.
    for (const char *name = names.data(); name < names.data() + got;
         name += std::strlen(name) + 1) {
        const ssize_t valueSize = fgetxattr(from, name, nullptr, 0);
        // An attribute that is gone or cannot be read is passed over, and the others are still
        // tried.
        if (valueSize < 0)
            continue;
        value.resize(static_cast<std::size_t>(valueSize));
        const ssize_t read = fgetxattr(from, name, value.data(), value.size());
        if (read >= 0)
            fsetxattr(to, name, value.data(), static_cast<std::size_t>(read), 0);
    }
}

} // namespace

// Links are resolved once, here, so a later rename replaces the real file and leaves the link
// standing. The methods then work relative to the open directory, not by walking the path again.
HostsFile::HostsFile(const std::string &path)
{
    char resolved[PATH_MAX];
    if (!realpath(path.c_str(), resolved))
        throw failure(EX_IOERR, "cannot find hosts file " + path, errno);
    target_ = resolved;
    // "/etc/hosts" splits into "/etc" and "hosts". A file directly under the root has its slash at
    // 0, where the directory would come out empty, hence "/".
    const std::size_t slash = target_.rfind('/');
    directory_ = slash == 0 ? "/" : target_.substr(0, slash);
    base_ = target_.substr(slash + 1);
    // /etc/hosts may itself be a link (to a file under /run, say).
    char system[PATH_MAX];
    const bool isSystem = realpath("/etc/hosts", system) && target_ == system;
    // Any file but the system's own gets a hash of its path, so two hosts files in one directory
    // do not take each other's temporaries for their own.
    tag_ = isSystem ? "" : "-" + hashHex(target_);
    temporaryPrefix_ = ".tarnwick-hosts" + tag_ + ".";
    directoryFd_ = open(directory_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (directoryFd_ < 0)
        throw failure(EX_IOERR, "cannot open directory " + directory_, errno);
}

HostsFile::~HostsFile()
{
    if (directoryFd_ >= 0)
        close(directoryFd_);
}

// The name passed is `temporaryPrefix_` without its outer dots; the two must change together, or
// leftovers are no longer found. The lock must be held, since another run's temporary in progress
// looks the same.
void HostsFile::removeStaleTemporaries() const
{
    FileWriting::removeStale(directoryFd_, "tarnwick-hosts" + tag_);
}

HostsFile::Snapshot HostsFile::read() const
{
    Snapshot snapshot;
    // The descriptor goes into the snapshot at once, so its destructor closes it on each throw
    // below. O_NOFOLLOW refuses a link put in place since the constructor ran, and O_NONBLOCK
    // keeps a FIFO from hanging the open before the type check.
    const int fd = snapshot.fd =
        openat(directoryFd_, base_.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        throw failure(EX_IOERR, "cannot open " + target_, errno);
    if (fstat(fd, &snapshot.status) != 0)
        throw failure(EX_IOERR, "cannot read " + target_, errno);
    if (!S_ISREG(snapshot.status.st_mode))
        throw Failure{EX_IOERR, target_ + " is not a regular file"};
    // Sized from fstat, read until end of file in case it grew meanwhile.
    std::size_t capacity = static_cast<std::size_t>(snapshot.status.st_size) + 1;
    // The spare byte lets the end be seen without growing: for 100 bytes the buffer has 101, the
    // first read can take 100, and the next has room for one and gets 0. If that byte fills up,
    // the file grew, and the buffer doubles.
    for (;;) {
        if (snapshot.size == capacity || !snapshot.bytes) {
            capacity = snapshot.bytes ? capacity * 2 : capacity;
            char *grown = static_cast<char *>(std::realloc(snapshot.bytes.get(), capacity));
            if (!grown)
                throw std::bad_alloc();
            // `realloc` has already taken care of the old block, so the pointer is let go without
            // freeing it. When `realloc` fails, the old block is still owned and is freed as
            // usual.
            snapshot.bytes.release();
            snapshot.bytes.reset(grown);
        }
        const ssize_t got =
            ::read(fd, snapshot.bytes.get() + snapshot.size, capacity - snapshot.size);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            throw failure(EX_IOERR, "cannot read " + target_, errno);
        if (got == 0)
            break;
        snapshot.size += static_cast<std::size_t>(got);
    }
    return snapshot;
}

// The source gives up its descriptor, or both destructors would close it.
HostsFile::Snapshot::Snapshot(Snapshot &&other) noexcept
    : fd(other.fd), status(other.status), bytes(std::move(other.bytes)), size(other.size)
{
    other.fd = -1;
}

HostsFile::Snapshot::~Snapshot()
{
    if (fd >= 0)
        close(fd);
}

// Prepares the complete new file beside the old one and returns its name, for `replaceWith` to
// rename or `discard` to delete. It stays at mode 0600 until the content and owner are in place. A
// failed step here removes it before throwing.
std::string HostsFile::writeTemporary(std::span<const std::string_view> pieces,
                                      const Snapshot &like) const
{
    std::string name;
    const int fd =
        FileWriting::createUnique(directoryFd_, directory_, temporaryPrefix_, 0600, name);
    // `error` is received by value, before `close` and `discard` can change `errno`.
    const auto fail = [&](const std::string &what, int error) {
        close(fd);
        discard(name);
        return failure(EX_IOERR, what + " " + directory_ + "/" + name, error);
    };
    if (!FileWriting::writeAll(fd, pieces))
        throw fail("cannot write", errno);
    // The owner first: chown may clear set-id bits that chmod then puts back.
    if (fchown(fd, like.status.st_uid, like.status.st_gid) != 0)
        throw fail("cannot give the owner of " + target_ + " to", errno);
    // Before the mode is set, because copying an ACL can change the permission bits.
    copyExtendedAttributes(like.fd, fd);
    // The mask keeps the permission, set-id and sticky bits and drops the file type.
    if (fchmod(fd, like.status.st_mode & 07777) != 0)
        throw fail("cannot give the mode of " + target_ + " to", errno);
    // The content must be on disk before the rename, or a crash could leave the new name on an
    // incomplete file.
    if (fsync(fd) != 0)
        throw fail("cannot write", errno);
    // `fail` cannot be used here, as it would close the descriptor a second time.
    if (close(fd) != 0) {
        const int error = errno;
        discard(name);
        throw failure(EX_IOERR, "cannot write " + directory_ + "/" + name, error);
    }
    return name;
}

// A failure is ignored, but may still set `errno`, so callers save theirs first.
void HostsFile::discard(const std::string &temporary) const noexcept
{
    unlinkat(directoryFd_, temporary.c_str(), 0);
}

// A file that cannot be examined counts as changed. Device and inode reveal a replacement, size
// and mtime an edit, and ctime also one whose mtime was set back. Links are not followed, so a
// link put in the file's place is noticed too.
bool HostsFile::changedSince(const struct stat &status) const
{
    struct stat now;
    if (fstatat(directoryFd_, base_.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0)
        return true;
    return now.st_dev != status.st_dev || now.st_ino != status.st_ino ||
           now.st_size != status.st_size || !sameTime(now.st_mtim, status.st_mtim) ||
           !sameTime(now.st_ctim, status.st_ctim);
}

// False means the target is busy, as when it is itself a mount point, and cannot be renamed over.
// The temporary is gone by then, so the caller has to write another way, such as `rewriteInPlace`.
bool HostsFile::replaceWith(const std::string &temporary) const
{
    if (renameat(directoryFd_, temporary.c_str(), directoryFd_, base_.c_str()) != 0) {
        const int error = errno;
        discard(temporary);
        if (error == EBUSY)
            return false;
        throw failure(EX_IOERR, "cannot replace " + target_, error);
    }
    // Makes the rename itself survive a crash; the change is made whatever this says.
    if (fsync(directoryFd_) != 0)
        printWarning("replaced " + target_ + " but cannot sync " + directory_ + ": " +
                     std::strerror(errno) + "; the change may not survive a crash");
    return true;
}

// Writes into the existing file, so its inode, owner and mode stay. Unlike the rename, this can
// stop halfway, which is why the rewrite is given the old content as well as the new.
bool HostsFile::rewriteInPlace(std::span<const std::string_view> pieces, const Snapshot &old) const
{
    // Opened without O_TRUNC, so the old content is still there while the checks below run.
    const int fd =
        openat(directoryFd_, base_.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        throw failure(EX_IOERR, "cannot open " + target_ + " for writing", errno);
    // Replaced since it was read: the caller reads again rather than write an old edit
    // over someone else's file.
    struct stat now;
    // Two checks: the opened descriptor must be the file that was read, and the name must still
    // lead to that file, unmodified.
    if (fstat(fd, &now) != 0 || now.st_dev != old.status.st_dev ||
        now.st_ino != old.status.st_ino || changedSince(old.status)) {
        close(fd);
        return false;
    }
    std::string next;
    // The pieces are joined into one string of their own, since the rewrite takes the new content
    // whole; adding up the lengths first means a single allocation.
    std::size_t length = 0;
    for (const std::string_view piece : pieces)
        length += piece.size();
    next.reserve(length);
    for (const std::string_view piece : pieces)
        next.append(piece);
    InPlaceRewrite rewrite(fd, old.content(), next);
    const InPlaceRewrite::Outcome outcome = rewrite.run();
    if (outcome != InPlaceRewrite::Outcome::Done) {
        // Saved before `close` can overwrite it. The message then tells the two failures apart:
        // old content restored, or part of the change left in the file.
        const int error = errno;
        close(fd);
        throw failure(EX_IOERR,
                      "cannot rewrite " + target_ + " in place (" + rewrite.failedStep() + ", " +
                          (outcome == InPlaceRewrite::Outcome::Unchanged
                               ? std::string("its old content is back)")
                               : std::string("it holds whole lines only, part of the change)")),
                      error);
    }
    close(fd);
    return true;
}
