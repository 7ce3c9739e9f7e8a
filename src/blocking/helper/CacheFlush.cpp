// SPDX-FileCopyrightText: 2026 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "CacheFlush.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>
#include <vector>

namespace CacheFlush {

namespace {

// Asks the installed name caches to drop their entries without letting a slow one hold up the
// caller. run() starts the commands side by side through start(), which gives each a fixed
// environment, /dev/null for its standard streams and default signal handling. It then polls for
// their exits until one shared deadline, and kills and reaps what is left. Exit statuses are
// thrown away, so the caller learns nothing of a failure.
constexpr auto timeout = std::chrono::seconds(2);

struct Command
{
    const char *path;
    std::vector<const char *> arguments;
};

pid_t start(const Command &command)
{
    struct stat status;
    // A cache that is not installed ends here with -1, before anything is spawned.
    if (stat(command.path, &status) != 0 || !S_ISREG(status.st_mode) ||
        access(command.path, X_OK) != 0)
        return -1;
    std::vector<char *> argv;
    argv.push_back(const_cast<char *>(command.path));
    for (const char *argument : command.arguments)
        argv.push_back(const_cast<char *>(argument));
    argv.push_back(nullptr);
    char path[] = "PATH=/usr/sbin:/usr/bin:/sbin:/bin";
    char locale[] = "LC_ALL=C";
    // The child gets just these two variables; nothing of this process's own environment reaches
    // it.
    char *environment[] = {path, locale, nullptr};

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    for (const int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO})
        posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", O_RDWR, 0);
    // The signals this run ignores are the caches' own again.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults;
    sigemptyset(&defaults);
    for (const int signal : {SIGINT, SIGQUIT, SIGHUP, SIGTERM, SIGPIPE, SIGXFSZ})
        sigaddset(&defaults, signal);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
    pid_t pid = -1;
    if (posix_spawn(&pid, command.path, &actions, &attributes, argv.data(), environment) != 0)
        pid = -1;
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

} // namespace

void run()
{
    const Command commands[] = {
        {"/usr/sbin/nscd", {"-i", "hosts"}},
        {"/usr/bin/resolvectl", {"flush-caches"}},
    };
    std::vector<pid_t> running;
    for (const Command &command : commands) {
        // Only real process ids may enter the list: kill() further down would take -1 as every
        // process it may signal.
        if (const pid_t pid = start(command); pid > 0)
            running.push_back(pid);
    }
    // Taken after both starts, so the two seconds are shared by the commands, not granted to each
    // in turn.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!running.empty() && std::chrono::steady_clock::now() < deadline) {
        // With WNOHANG, 0 means still running. An exited child gives its pid and an error gives
        // -1; both leave the list, so a failed wait cannot keep the loop going.
        std::erase_if(running, [](pid_t pid) { return waitpid(pid, nullptr, WNOHANG) != 0; });
        if (!running.empty())
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Whatever outlived the deadline is killed first, so the blocking waitpid soon returns and
    // leaves no zombie.
    for (const pid_t pid : running) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
}

} // namespace CacheFlush
