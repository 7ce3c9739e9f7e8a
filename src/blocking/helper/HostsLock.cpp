// SPDX-FileCopyrightText: 2026 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "HostsLock.h"

#include "Failure.h"
#include "PrivateDirectory.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sysexits.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

// Takes an exclusive flock either on a private lock file or on a directory, with the same bounded
// wait for both. Each constructor obtains a descriptor and hands it to acquire, which returns with
// the lock held or closes the descriptor and throws. SIGALRM and the process's single alarm timer
// are used for the wait, so other code must not depend on them meanwhile.
constexpr unsigned timeoutSeconds = 60;

// Has to exist although it does nothing: the default action of SIGALRM would end the process, and
// ignoring the signal would not interrupt flock.
void onAlarm(int) {}

} // namespace

HostsLock::HostsLock(const PrivateDirectory &directory, const std::string &name)
{
    const std::string path = directory.pathOf(name);
    // No following a link and no hanging on a FIFO, although the directory is ours alone.
    fd_ = openat(directory.fd(), name.c_str(),
                 O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
    if (fd_ < 0)
        throw Failure{EX_CANTCREAT, "cannot open lock file " + path + ": " + std::strerror(errno)};
    struct stat status;
    // Also covers a file that was there before, which O_CREAT opens as it is. Any group or other
    // permission bit is refused: 0600 passes, 0640 does not.
    if (fstat(fd_, &status) != 0 || !S_ISREG(status.st_mode) || status.st_uid != geteuid() ||
        (status.st_mode & 077) != 0) {
        close(fd_);
        fd_ = -1;
        throw Failure{EX_CANTCREAT, path + " must be a regular file owned by uid " +
                                        std::to_string(geteuid()) +
                                        " that only its owner may open; remove it"};
    }
    acquire(path);
}

HostsLock::HostsLock(int directoryFd, const std::string &directoryPath)
{
    // flock belongs to the open file description, which a duplicate shares with the original.
    fd_ = fcntl(directoryFd, F_DUPFD_CLOEXEC, 0);
    if (fd_ < 0)
        throw Failure{EX_CANTCREAT, "cannot lock " + directoryPath + ": " + std::strerror(errno)};
    acquire(directoryPath);
}

HostsLock::~HostsLock()
{
    if (fd_ >= 0)
        close(fd_);
}

void HostsLock::acquire(const std::string &path)
{
    // A blocking flock, cut short by an alarm without SA_RESTART.
    struct sigaction action = {};
    action.sa_handler = onAlarm;
    sigemptyset(&action.sa_mask);
    sigaction(SIGALRM, &action, nullptr);
    alarm(timeoutSeconds);
    const int result = flock(fd_, LOCK_EX);
    // Read before alarm(0) or any other call can overwrite it.
    const int error = errno;
    alarm(0);
    if (result == 0)
        return;
    // The destructor does not run for an object whose constructor throws, so the descriptor is
    // closed here.
    close(fd_);
    fd_ = -1;
    throw Failure{EX_IOERR, error == EINTR ? "another edit held " + path + " for " +
                                                 std::to_string(timeoutSeconds) + " s; gave up"
                                           : "cannot lock " + path + ": " + std::strerror(error)};
}
