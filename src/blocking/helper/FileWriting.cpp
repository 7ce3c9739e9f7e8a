// SPDX-FileCopyrightText: 2026 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "FileWriting.h"

#include "Failure.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <sysexits.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <vector>

namespace FileWriting {

namespace {

// Reads and replaces small files relative to an open directory descriptor. A replacement is
// written to a temporary file with a random suffix beside the target, synced, and renamed over it,
// so a reader finds either the old content or the new. A run that dies before the rename leaves
// its temporary behind, and `removeStale` finds it again by the same prefix, suffix length and
// alphabet. Writers and `removeStale` must not overlap for one name, since a temporary still in
// use looks just like a stale one.
constexpr std::string_view randomAlphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
// `createUnique` writes this many characters and `removeStale` expects exactly as many.
constexpr std::size_t randomLength = 6;

} // namespace

// Returns false with errno set by writev; part of the data may be written by then.
bool writeAll(int fd, std::span<const std::string_view> pieces)
{
    std::vector<iovec> parts;
    parts.reserve(pieces.size());
    for (const std::string_view piece : pieces) {
        // Empty pieces must stay out: writev would return 0 for a list of nothing else, and the
        // loop would never advance.
        if (!piece.empty())
            parts.push_back({const_cast<char *>(piece.data()), piece.size()});
    }
    for (std::size_t next = 0; next < parts.size();) {
        // writev refuses more than IOV_MAX parts in one call.
        const int count = static_cast<int>(std::min<std::size_t>(parts.size() - next, IOV_MAX));
        ssize_t put = writev(fd, &parts[next], count);
        if (put < 0 && errno == EINTR)
            continue;
        if (put < 0)
            return false;
        // A short write stops inside some part: skip what went, resume there.
        for (; put > 0 && static_cast<std::size_t>(put) >= parts[next].iov_len; ++next)
            put -= static_cast<ssize_t>(parts[next].iov_len);
        // With parts of 5 and 10 bytes and 8 written, the first is passed over and the second
        // resumes 3 bytes in with 7 left.
        if (put > 0) {
            parts[next].iov_base = static_cast<char *>(parts[next].iov_base) + put;
            parts[next].iov_len -= static_cast<std::size_t>(put);
        }
    }
    return true;
}

// Returns a descriptor the caller must close and leaves the file's name in `name`. O_EXCL makes an
// existing entry an error, and only that error leads to another try.
int createUnique(int directoryFd, const std::string &directoryPath, const std::string &prefix,
                 mode_t mode, std::string &name)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        unsigned char random[randomLength];
        if (getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random))
            throw Failure{EX_CANTCREAT,
                          std::string("cannot get random bytes: ") + std::strerror(errno)};
        name = prefix;
        for (const unsigned char byte : random)
            name += randomAlphabet[byte % randomAlphabet.size()];
        const int fd = openat(directoryFd, name.c_str(),
                              O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (fd >= 0)
            return fd;
        if (errno != EEXIST)
            break;
    }
    throw Failure{EX_CANTCREAT,
                  "cannot create a file in " + directoryPath + ": " + std::strerror(errno)};
}

// Leaves the descriptor open for the caller. Unless the result is `Whole`, `content` may be empty
// or partial.
ReadEnd readOpened(int fd, std::size_t maxBytes, std::string &content)
{
    content.clear();
    struct stat status;
    if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode))
        return ReadEnd::NotRegular;
    if (static_cast<std::size_t>(status.st_size) > maxBytes)
        return ReadEnd::TooLarge;
    char buffer[65536];
    for (;;) {
        const ssize_t got = read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return ReadEnd::Failed;
        if (got == 0)
            return ReadEnd::Whole;
        content.append(buffer, static_cast<std::size_t>(got));
        // Checked again while reading, because the file can grow after fstat.
        if (content.size() > maxBytes)
            return ReadEnd::TooLarge;
    }
}

// A missing file counts as success with empty content; other failures return false with errno set.
// O_NONBLOCK keeps the open from hanging on a FIFO, and O_NOFOLLOW refuses a symbolic link.
bool readWhole(int directoryFd, const std::string &name, std::string &content)
{
    content.clear();
    const int fd =
        openat(directoryFd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return errno == ENOENT;
    const ReadEnd end = readOpened(fd, SIZE_MAX, content);
    // fstat may have succeeded here and left no errno to report.
    if (end == ReadEnd::NotRegular)
        errno = EINVAL;
    const int error = errno;
    close(fd);
    errno = error;
    return end == ReadEnd::Whole;
}

void removeStale(int directoryFd, const std::string &name)
{
    // closedir closes the descriptor it was given, so it gets a duplicate. The duplicate shares
    // its read position with the original, hence the rewind below.
    const int fd = dup(directoryFd);
    if (fd < 0)
        return;
    DIR *dir = fdopendir(fd);
    if (!dir) {
        close(fd);
        return;
    }
    const std::string prefix = "." + name + ".";
    rewinddir(dir);
    while (const dirent *entry = readdir(dir)) {
        const std::string_view found = entry->d_name;
        // For "hosts", ".hosts.aB3xY9" matches, but ".hosts.saved.aB3xY9" is too long and belongs
        // to "hosts.saved".
        if (found.size() == prefix.size() + randomLength && found.starts_with(prefix) &&
            found.substr(prefix.size()).find_first_not_of(randomAlphabet) == std::string_view::npos)
            unlinkat(directoryFd, entry->d_name, 0);
    }
    closedir(dir);
}

// Throws with the old file still in place if anything fails up to the rename.
void replaceAtomically(int directoryFd, const std::string &directoryPath, const std::string &name,
                       std::span<const std::string_view> pieces, mode_t mode)
{
    std::string temporary;
    const int fd = createUnique(directoryFd, directoryPath, "." + name + ".", mode, temporary);
    const bool written = writeAll(fd, pieces) && fsync(fd) == 0;
    // Saved now, because close may overwrite errno.
    const int error = errno;
    // close comes first so that it runs even after a failed write; the rename happens only when
    // both went well.
    if (close(fd) != 0 || !written ||
        renameat(directoryFd, temporary.c_str(), directoryFd, name.c_str()) != 0) {
        const int failed = written ? errno : error;
        unlinkat(directoryFd, temporary.c_str(), 0);
        throw Failure{EX_IOERR,
                      "cannot write " + directoryPath + "/" + name + ": " + std::strerror(failed)};
    }
    // The rename is made; a failed sync only weakens its survival of a crash.
    if (fsync(directoryFd) != 0)
        printWarning("wrote " + directoryPath + "/" + name + " but cannot sync " + directoryPath +
                     ": " + std::strerror(errno));
}

} // namespace FileWriting
