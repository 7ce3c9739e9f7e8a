#include "HostsFile.h"

#include "Failure.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/uio.h>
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

constexpr unsigned lockTimeoutSeconds = 60;
constexpr std::string_view randomAlphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr std::size_t randomLength = 6;

Failure failure(int status, const std::string &what, int error)
{
    return Failure{status, what + ": " + std::strerror(error)};
}

std::string hashHex(std::string_view text)
{
    std::uint64_t hash = 0xcbf29ce484222325ull; // FNV-1a
    for (const char c : text) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 0x100000001b3ull;
    }
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(hash));
    return hex;
}

void onAlarm(int) {}

bool sameTime(const timespec &a, const timespec &b)
{
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// Best effort: a SELinux label or ACL that cannot be copied must not stop the edit.
void copyExtendedAttributes(int from, int to)
{
    const ssize_t listSize = flistxattr(from, nullptr, 0);
    if (listSize <= 0)
        return;
    std::vector<char> names(static_cast<std::size_t>(listSize));
    const ssize_t got = flistxattr(from, names.data(), names.size());
    if (got <= 0)
        return;
    std::vector<char> value;
    for (const char *name = names.data(); name < names.data() + got;
         name += std::strlen(name) + 1) {
        const ssize_t valueSize = fgetxattr(from, name, nullptr, 0);
        if (valueSize < 0)
            continue;
        value.resize(static_cast<std::size_t>(valueSize));
        const ssize_t read = fgetxattr(from, name, value.data(), value.size());
        if (read >= 0)
            fsetxattr(to, name, value.data(), static_cast<std::size_t>(read), 0);
    }
}

} // namespace

HostsFile::HostsFile(const std::string &path)
{
    char resolved[PATH_MAX];
    if (!realpath(path.c_str(), resolved))
        throw failure(EX_IOERR, "cannot find hosts file " + path, errno);
    target_ = resolved;
    const std::size_t slash = target_.rfind('/');
    directory_ = slash == 0 ? "/" : target_.substr(0, slash);
    base_ = target_.substr(slash + 1);
    const bool system = target_ == "/etc/hosts";
    const std::string tag = system ? "" : "-" + hashHex(target_);
    temporaryPrefix_ = ".tarnwick-hosts" + tag + ".";
    lockName_ = "tarnwick-hosts" + tag + ".lock";
    directoryFd_ = open(directory_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (directoryFd_ < 0)
        throw failure(EX_IOERR, "cannot open directory " + directory_, errno);
}

HostsFile::~HostsFile()
{
    unlock();
    if (directoryFd_ >= 0)
        close(directoryFd_);
}

void HostsFile::lock(const std::string &fallbackDir)
{
    // Both candidate directories are world-writable: no following a planted link, no
    // hanging on a planted FIFO.
    const int flags = O_RDONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
    std::string path = "/run/lock/" + lockName_;
    int fd = open(path.c_str(), flags, 0600);
    if (fd < 0 && (errno == ENOENT || errno == EACCES || errno == EROFS)) {
        path = fallbackDir + "/" + lockName_;
        fd = open(path.c_str(), flags, 0600);
    }

    // A blocking flock, cut short by an alarm without SA_RESTART.
    struct sigaction action = {};
    action.sa_handler = onAlarm;
    sigemptyset(&action.sa_mask);
    sigaction(SIGALRM, &action, nullptr);
    alarm(lockTimeoutSeconds);
    const auto fail = [&](int status, const std::string &why) {
        alarm(0);
        if (fd >= 0)
            close(fd);
        return Failure{status, why};
    };
    for (;;) {
        if (fd < 0)
            throw fail(EX_CANTCREAT, "cannot open lock file " + path + ": " + std::strerror(errno));
        struct stat held;
        if (fstat(fd, &held) != 0 || !S_ISREG(held.st_mode))
            throw fail(EX_CANTCREAT, path + " is not a regular file");
        if (flock(fd, LOCK_EX) != 0) {
            const int error = errno;
            throw fail(EX_IOERR, error == EINTR
                                     ? "another edit of " + target_ + " held " + path + " for " +
                                           std::to_string(lockTimeoutSeconds) + " s; gave up"
                                     : "cannot lock " + path + ": " + std::strerror(error));
        }
        // Each holder removes the lock file before letting go, so that none is left behind;
        // a lock won on a file no longer at the path locks nothing: take the one there now.
        struct stat current;
        if (lstat(path.c_str(), &current) == 0 && current.st_dev == held.st_dev &&
            current.st_ino == held.st_ino)
            break;
        close(fd);
        fd = open(path.c_str(), flags, 0600);
    }
    alarm(0);
    lockFd_ = fd;
    lockPath_ = path;
}

void HostsFile::unlock()
{
    if (lockFd_ < 0)
        return;
    unlink(lockPath_.c_str());
    close(lockFd_);
    lockFd_ = -1;
}

void HostsFile::removeStaleTemporaries() const
{
    const int fd = dup(directoryFd_);
    if (fd < 0)
        return;
    DIR *dir = fdopendir(fd);
    if (!dir) {
        close(fd);
        return;
    }
    rewinddir(dir);
    while (const dirent *entry = readdir(dir)) {
        const std::string_view name = entry->d_name;
        if (name.size() == temporaryPrefix_.size() + randomLength &&
            name.starts_with(temporaryPrefix_) &&
            name.substr(temporaryPrefix_.size()).find_first_not_of(randomAlphabet) ==
                std::string_view::npos)
            unlinkat(directoryFd_, entry->d_name, 0);
    }
    closedir(dir);
}

HostsFile::Snapshot HostsFile::read() const
{
    Snapshot snapshot;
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
    for (;;) {
        if (snapshot.size == capacity || !snapshot.bytes) {
            capacity = snapshot.bytes ? capacity * 2 : capacity;
            char *grown = static_cast<char *>(std::realloc(snapshot.bytes.get(), capacity));
            if (!grown)
                throw std::bad_alloc();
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

std::string HostsFile::writeTemporary(std::span<const std::string_view> pieces,
                                      const Snapshot &like) const
{
    std::string name;
    int fd = -1;
    for (int attempt = 0; fd < 0 && attempt < 100; ++attempt) {
        unsigned char random[randomLength];
        if (getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random))
            throw failure(EX_CANTCREAT, "cannot get random bytes", errno);
        name = temporaryPrefix_;
        for (const unsigned char byte : random)
            name += randomAlphabet[byte % randomAlphabet.size()];
        fd = openat(directoryFd_, name.c_str(),
                    O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0 && errno != EEXIST)
            throw failure(EX_CANTCREAT, "cannot create a file in " + directory_, errno);
    }
    if (fd < 0)
        throw failure(EX_CANTCREAT, "cannot create a file in " + directory_, EEXIST);

    const auto fail = [&](const std::string &what, int error) {
        close(fd);
        discard(name);
        return failure(EX_IOERR, what + " " + directory_ + "/" + name, error);
    };
    std::vector<iovec> parts;
    parts.reserve(pieces.size());
    for (const std::string_view piece : pieces) {
        if (!piece.empty())
            parts.push_back({const_cast<char *>(piece.data()), piece.size()});
    }
    for (std::size_t next = 0; next < parts.size();) {
        const int count = static_cast<int>(std::min<std::size_t>(parts.size() - next, IOV_MAX));
        ssize_t put = writev(fd, &parts[next], count);
        if (put < 0 && errno == EINTR)
            continue;
        if (put < 0)
            throw fail("cannot write", errno);
        // A short write stops inside some part: skip what went, resume there.
        for (; put > 0 && static_cast<std::size_t>(put) >= parts[next].iov_len; ++next)
            put -= static_cast<ssize_t>(parts[next].iov_len);
        if (put > 0) {
            parts[next].iov_base = static_cast<char *>(parts[next].iov_base) + put;
            parts[next].iov_len -= static_cast<std::size_t>(put);
        }
    }
    // The owner first: chown may clear set-id bits that chmod then puts back.
    if (fchown(fd, like.status.st_uid, like.status.st_gid) != 0)
        throw fail("cannot give the owner of " + target_ + " to", errno);
    copyExtendedAttributes(like.fd, fd);
    if (fchmod(fd, like.status.st_mode & 07777) != 0)
        throw fail("cannot give the mode of " + target_ + " to", errno);
    if (fsync(fd) != 0)
        throw fail("cannot write", errno);
    if (close(fd) != 0) {
        const int error = errno;
        discard(name);
        throw failure(EX_IOERR, "cannot write " + directory_ + "/" + name, error);
    }
    return name;
}

void HostsFile::discard(const std::string &temporary) const noexcept
{
    unlinkat(directoryFd_, temporary.c_str(), 0);
}

bool HostsFile::changedSince(const struct stat &status) const
{
    struct stat now;
    if (fstatat(directoryFd_, base_.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0)
        return true;
    return now.st_dev != status.st_dev || now.st_ino != status.st_ino ||
           now.st_size != status.st_size || !sameTime(now.st_mtim, status.st_mtim) ||
           !sameTime(now.st_ctim, status.st_ctim);
}

void HostsFile::replaceWith(const std::string &temporary) const
{
    if (renameat(directoryFd_, temporary.c_str(), directoryFd_, base_.c_str()) != 0) {
        const int error = errno;
        discard(temporary);
        throw failure(EX_IOERR, "cannot replace " + target_, error);
    }
    // Makes the rename itself survive a crash.
    if (fsync(directoryFd_) != 0)
        throw failure(EX_IOERR, "replaced " + target_ + " but cannot sync " + directory_, errno);
}
