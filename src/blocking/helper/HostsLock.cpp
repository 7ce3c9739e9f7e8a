// SPDX-FileCopyrightText: 2026 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "HostsLock.h"

#include "Failure.h"
#include "PrivateDirectory.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sysexits.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <optional>

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto bound = std::chrono::seconds(3);
// From the first wait of the run on.
std::optional<Clock::time_point> deadline;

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
    if (!deadline)
        deadline = Clock::now() + bound;
    // A blocking flock, cut short by a timer without SA_RESTART; the timer repeats, so that
    // one that fires just before the flock starts cannot leave it waiting for ever.
    struct sigaction action = {};
    action.sa_handler = onAlarm;
    sigemptyset(&action.sa_mask);
    sigaction(SIGALRM, &action, nullptr);
    int result = -1;
    int error = EINTR;
    for (auto left = *deadline - Clock::now(); left > Clock::duration::zero();
         left = *deadline - Clock::now()) {
        const auto us = std::chrono::duration_cast<std::chrono::microseconds>(left).count() + 1;
        const itimerval timer = {{0, 10000}, {us / 1000000, us % 1000000}};
        setitimer(ITIMER_REAL, &timer, nullptr);
        result = flock(fd_, LOCK_EX);
        error = errno;
        const itimerval off = {};
        setitimer(ITIMER_REAL, &off, nullptr);
        if (result == 0 || error != EINTR)
            break;
    }
    // A last try once the time is up, so that a bound spent elsewhere still takes a free lock.
    if (result != 0 && error == EINTR) {
        result = flock(fd_, LOCK_EX | LOCK_NB);
        error = result == 0 || errno == EWOULDBLOCK ? EINTR : errno;
    }
    if (result == 0)
        return;
    close(fd_);
    fd_ = -1;
    throw Failure{EX_IOERR, error == EINTR ? "another edit held " + path + " for longer than " +
                                                 std::to_string(bound.count()) +
                                                 " s; gave up, nothing changed (try again)"
                                           : "cannot lock " + path + ": " + std::strerror(error)};
}
