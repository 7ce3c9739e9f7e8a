// SPDX-FileCopyrightText: 2027 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "RunContext.h"

#include "Failure.h"

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

namespace RunContext {

namespace {

constexpr const char *groupName = "tarnwick-hosts-helper";
// From <linux/magic.h>.
constexpr long cgroup2Magic = 0x63677270;

bool writeProcFile(const char *path, std::string_view text)
{
    const int fd = open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool written = write(fd, text.data(), text.size()) == ssize_t(text.size());
    close(fd);
    return written;
}

// The caller's timers keep running across exec: a SIGALRM, SIGVTALRM or SIGPROF would end
// the run at a moment of the caller's choosing, lock held or not. Ignored first, so that
// one that fires meanwhile ends nothing.
void cancelTimers()
{
    for (const int alarm : {SIGALRM, SIGVTALRM, SIGPROF})
        signal(alarm, SIG_IGN);
    const itimerval off = {};
    for (const int timer : {ITIMER_REAL, ITIMER_VIRTUAL, ITIMER_PROF})
        setitimer(timer, &off, nullptr);
}

// Every CPU the system lets this process use; a cpuset narrows the set, which the kernel
// applies itself, so asking for all is right under any.
void useEveryCpu()
{
    constexpr int most = 8192;
    cpu_set_t *all = CPU_ALLOC(most);
    if (!all)
        return;
    const std::size_t size = CPU_ALLOC_SIZE(most);
    CPU_ZERO_S(size, all);
    for (int cpu = 0; cpu < most; ++cpu)
        CPU_SET_S(cpu, size, all);
    sched_setaffinity(0, size, all);
    CPU_FREE(all);
}

// A nice autogroup is the session's: a session of our own starts one at nice 0. Where that
// is refused (this process leads its process group), the autogroup's nice goes back to 0.
void leaveCallerAutogroup()
{
    if (setsid() >= 0)
        return;
    writeProcFile("/proc/self/autogroup", "0");
}

// Refuses a directory that someone other than root could change.
bool rootsAlone(int fd)
{
    struct stat status;
    struct statfs fs;
    return fstat(fd, &status) == 0 && S_ISDIR(status.st_mode) && status.st_uid == 0 &&
           (status.st_mode & 022) == 0 && fstatfs(fd, &fs) == 0 && fs.f_type == cgroup2Magic;
}

std::string enterOwnGroup(const char *testRoot)
{
    const char *const systemRoots[] = {"/sys/fs/cgroup", "/sys/fs/cgroup/unified"};
    int root = -1;
    std::string rootPath;
    for (const char *candidate : systemRoots) {
        if (testRoot)
            candidate = testRoot;
        const int fd = open(candidate, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        struct statfs fs;
        if (fd >= 0 && fstatfs(fd, &fs) == 0 && fs.f_type == cgroup2Magic) {
            root = fd;
            rootPath = candidate;
            break;
        }
        if (fd >= 0)
            close(fd);
        if (testRoot)
            break;
    }
    // No cgroup v2 hierarchy: no caller can freeze or limit this run through one.
    if (root < 0)
        return {};
    const std::string path = rootPath + "/" + groupName;
    std::string problem;
    if (!rootsAlone(root))
        problem = rootPath + " is not root's alone";
    else if (mkdirat(root, groupName, 0755) != 0 && errno != EEXIST)
        problem = "cannot create " + path + ": " + std::strerror(errno);
    int group = -1;
    if (problem.empty()) {
        group = openat(root, groupName, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (group < 0)
            problem = "cannot open " + path + ": " + std::strerror(errno);
        else if (!rootsAlone(group))
            problem = path + " is not a control group of root's alone";
    }
    if (problem.empty()) {
        // A group that root froze would stop this run the moment it entered.
        const int freeze = openat(group, "cgroup.freeze", O_WRONLY | O_NOFOLLOW | O_CLOEXEC);
        if (freeze >= 0) {
            [[maybe_unused]] const ssize_t thawed = write(freeze, "0", 1);
            close(freeze);
        }
        const int procs = openat(group, "cgroup.procs", O_WRONLY | O_NOFOLLOW | O_CLOEXEC);
        struct stat status;
        if (procs < 0 || fstat(procs, &status) != 0 || status.st_uid != 0)
            problem = "cannot open " + path + "/cgroup.procs" +
                      (procs < 0 ? std::string(": ") + std::strerror(errno) : "");
        // "0" is the writing process itself.
        else if (write(procs, "0", 1) != 1)
            problem = "cannot enter " + path + ": " + std::strerror(errno);
        if (procs >= 0)
            close(procs);
    }
    if (group >= 0)
        close(group);
    close(root);
    return problem;
}

} // namespace

void takeOwnResources()
{
    struct Limit
    {
        int resource;
        rlim_t value;
    };
    const Limit limits[] = {
        {RLIMIT_FSIZE, RLIM_INFINITY},
        {RLIMIT_DATA, RLIM_INFINITY},
        {RLIMIT_AS, RLIM_INFINITY},
        {RLIMIT_STACK, 8 * 1024 * 1024},
        {RLIMIT_CPU, RLIM_INFINITY},
        {RLIMIT_NOFILE, 1024},
        {RLIMIT_CORE, 0},
        {RLIMIT_NPROC, RLIM_INFINITY},
    };
    for (const Limit &limit : limits) {
        rlimit wanted = {limit.value, limit.value};
        if (setrlimit(limit.resource, &wanted) == 0 || getrlimit(limit.resource, &wanted) != 0)
            continue;
        wanted.rlim_cur = limit.value == RLIM_INFINITY || limit.value > wanted.rlim_max
                              ? wanted.rlim_max
                              : limit.value;
        setrlimit(limit.resource, &wanted);
    }
    cancelTimers();
    setpriority(PRIO_PROCESS, 0, 0);
    const sched_param normal = {};
    sched_setscheduler(0, SCHED_OTHER, &normal);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    // A write to a closed pipe or past a limit is an error to report, not an end.
    signal(SIGPIPE, SIG_IGN);
    signal(SIGXFSZ, SIG_IGN);
    // Job control from the caller's terminal cannot stop a run part way.
    for (const int stop : {SIGTSTP, SIGTTIN, SIGTTOU})
        signal(stop, SIG_IGN);
    if (chdir("/") != 0) {
        // Nothing here uses a relative path; the directory only must not be held.
    }
    if (geteuid() != 0)
        return;
    useEveryCpu();
    leaveCallerAutogroup();
    // The OOM killer weighs this run as any other, not first as its caller asked.
    writeProcFile("/proc/self/oom_score_adj", "0");
}

void leaveCallerGroup(bool elevated)
{
    const char *testRoot = elevated ? nullptr : std::getenv("TARNWICK_HELPER_TEST_CGROUP");
    if (geteuid() != 0 || (!elevated && !testRoot))
        return;
    const std::string problem = enterOwnGroup(testRoot);
    if (!problem.empty())
        printWarning("cannot leave the caller's control group (" + problem +
                     "): a caller that freezes it can hold the other runs of this helper for "
                     "as long as their wait for the lock");
    // Its CPUs are this group's now: the caller's cpuset no longer narrows them.
    useEveryCpu();
}

void ignoreTerminalSignals()
{
    for (const int stop : {SIGINT, SIGQUIT, SIGHUP, SIGTERM})
        signal(stop, SIG_IGN);
}

} // namespace RunContext
