// SPDX-FileCopyrightText: 2027 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "AptConfig.h"

#include "HostName.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

namespace {

// Runs "apt-config dump" and turns its lines into directory settings and the hosts that apt's
// options name. The constructor drives it: start() spawns the child with a pipe, collect() drains
// the pipe and reaps the child within one deadline, and parse() fills directories_ and hosts_;
// path() later answers from directories_ alone. Once start() gives a pid, collect() must follow,
// as it closes the pipe and waits for the process. A failure leaves its text in problem_ and
// nothing to parse, while a missing apt-config leaves no problem either.
constexpr const char *aptConfig = "/usr/bin/apt-config";
constexpr auto timeout = std::chrono::seconds(4);
constexpr std::size_t maxDumpBytes = 1024 * 1024;
// Where the memory file with Dir appears in apt-config.
constexpr int configFd = 3;

// A file that lives in memory only, holding `Dir "ROOT/";`; -1 when it cannot be made.
int rootConfig(const std::string &root)
{
    // The root is written inside a quoted value on one line, which a quote, a backslash or a line
    // break could end or change.
    if (root.find_first_of("\"\\\n") != std::string::npos)
        return -1;
    const int fd = memfd_create("tarnwick-apt-root", MFD_CLOEXEC);
    if (fd < 0)
        return -1;
    const std::string text = "Dir \"" + root + "/\";\n";
    if (write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size())) {
        close(fd);
        return -1;
    }
    return fd;
}

// Both stay -1 until the spawn has worked; from then on the holder has a descriptor to close and a
// process to reap.
struct Child
{
    pid_t pid = -1;
    int output = -1;
};

Child start(const std::string &root, std::string &problem)
{
    Child child;
    struct stat status;
    if (stat(aptConfig, &status) != 0 || !S_ISREG(status.st_mode))
        return child; // no apt here: nothing of its to keep
    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC) != 0) {
        problem = std::string("cannot make a pipe: ") + std::strerror(errno);
        return child;
    }
    // -1 stands both for "no root asked for" and for a failure; the check below tells them apart
    // by the root being empty.
    const int memory = root.empty() ? -1 : rootConfig(root);
    if (!root.empty() && memory < 0) {
        problem = "cannot point apt at the root " + HostName::quoted(root);
        close(pipeFds[0]);
        close(pipeFds[1]);
        return child;
    }

    char locale[] = "LC_ALL=C";
    // Opening this path opens the memory file anew at offset 0, so rootConfig() need not rewind it
    // after writing. The number in it must stay equal to configFd.
    char rootVariable[] = "APT_CONFIG=/proc/self/fd/3";
    // This replaces the whole environment, so an APT_CONFIG of the caller does not reach the
    // child. Without a root the list ends after the locale.
    char *environment[] = {locale, memory >= 0 ? rootVariable : nullptr, nullptr};
    char *argv[] = {const_cast<char *>(aptConfig), const_cast<char *>("dump"), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    // The pipe is copied to standard output before the memory file takes descriptor 3: the pipe's
    // own end may have that number and would be overwritten in the child.
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    if (memory >= 0)
        posix_spawn_file_actions_adddup2(&actions, memory, configFd);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // Signals ignored in this process would stay ignored across the exec; these go back to their
    // default action in the child.
    sigset_t defaults;
    sigemptyset(&defaults);
    for (const int signal :
         {SIGINT, SIGQUIT, SIGHUP, SIGTERM, SIGPIPE, SIGXFSZ, SIGTSTP, SIGTTIN, SIGTTOU})
        sigaddset(&defaults, signal);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
    const int error = posix_spawn(&child.pid, aptConfig, &actions, &attributes, argv, environment);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    // While this process held the write end, the read in collect() would never see the end of the
    // output and would run into the deadline.
    close(pipeFds[1]);
    if (memory >= 0)
        close(memory);
    if (error != 0) {
        child.pid = -1;
        close(pipeFds[0]);
        problem = std::string("cannot start ") + aptConfig + ": " + std::strerror(error);
        return child;
    }
    child.output = pipeFds[0];
    return child;
}

// The output, or a problem when it ran too long, said too much or failed.
std::string collect(Child child, std::string &problem)
{
    std::string output;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    char buffer[16384];
    for (;;) {
        // The cast rounds down, so less than a millisecond counts as none left. poll() thus never
        // gets a negative timeout, which would wait without limit.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            problem = std::string(aptConfig) + " took too long";
            break;
        }
        pollfd ready = {child.output, POLLIN, 0};
        const int polled = poll(&ready, 1, static_cast<int>(left.count()));
        if (polled < 0 && errno == EINTR)
            continue;
        if (polled <= 0)
            continue; // the deadline decides
        const ssize_t got = read(child.output, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        // Checked before appending, so the output never grows past the limit; exactly 1048576
        // bytes still pass.
        if (output.size() + static_cast<std::size_t>(got) > maxDumpBytes) {
            problem = std::string(aptConfig) + " said more than 1 MiB";
            break;
        }
        output.append(buffer, static_cast<std::size_t>(got));
    }
    close(child.output);
    // One that closed its output and goes on is bound by the same deadline.
    int status = 0;
    pid_t ended = 0;
    // After a problem while reading, this wait is skipped and ended stays 0, which leads straight
    // to the kill below.
    while (problem.empty() && (ended = waitpid(child.pid, &status, WNOHANG)) == 0) {
        if (std::chrono::steady_clock::now() >= deadline)
            problem = std::string(aptConfig) + " took too long";
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    if (ended <= 0) {
        kill(child.pid, SIGKILL);
        while (waitpid(child.pid, &status, 0) < 0 && errno == EINTR) {
        }
    }
    if (problem.empty() && !(WIFEXITED(status) && WEXITSTATUS(status) == 0))
        problem = std::string(aptConfig) + " failed";
    // Part of a dump would read like a full configuration with options missing, so none of it is
    // passed on.
    if (!problem.empty())
        output.clear();
    return output;
}

bool isHost(std::string_view name)
{
    return !name.empty() && HostName::refusal(name).empty();
}

std::string lowered(std::string_view text)
{
    std::string out(text);
    HostName::lower(out.data(), out.data() + out.size());
    return out;
}

} // namespace

AptConfig::AptConfig(const std::string &root)
{
    const Child child = start(root, problem_);
    if (child.pid > 0)
        parse(collect(child, problem_));
}

void AptConfig::parse(const std::string &dump)
{
    // One option a line: Key::Sub "value";
    std::string_view rest = dump;
    while (!rest.empty()) {
        const std::size_t end = rest.find('\n');
        const std::string_view line = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        // In `Dir::Etc "etc/apt/";` the space before the quote is at 8: the key is the first 8
        // characters, and the value starts at 10 and loses its closing quote and semicolon.
        const std::size_t open = line.find(" \"");
        if (open == std::string_view::npos)
            continue;
        const std::string_view key = line.substr(0, open);
        std::string_view value = line.substr(open + 2);
        if (value.ends_with("\";"))
            value.remove_suffix(2);
        if (key == "RootDir" || key == "Dir" || key.starts_with("Dir::"))
            directories_[std::string(key)] = value;
        // A value that is a URI, whatever its option (proxies, mirror lists, hooks' own).
        const std::size_t scheme = value.find("://");
        if (scheme != std::string_view::npos && scheme > 0 && value.find_first_of(" \t") > scheme) {
            const std::string_view host = HostName::ofUri(value);
            if (isHost(host))
                hosts_.push_back({lowered(host), std::string(key)});
        }
        // Acquire::<method>::<host>::... and Acquire::<method>::Proxy::<host>: options for
        // one host, which apt therefore reaches.
        if (!key.starts_with("Acquire::"))
            continue;
        // 9 is the length of "Acquire::". For Acquire::http::Proxy::deb.example.org the parts are
        // http, Proxy and deb.example.org, and only the last has a dot. A host may enter hosts_
        // more than once, here and from a value above.
        std::string_view parts = key.substr(9);
        while (!parts.empty()) {
            const std::size_t next = parts.find("::");
            const std::string_view part = parts.substr(0, next);
            if (part.find('.') != std::string_view::npos && isHost(part))
                hosts_.push_back({lowered(part), std::string(key)});
            parts = next == std::string_view::npos ? std::string_view() : parts.substr(next + 2);
        }
    }
}

std::string AptConfig::path(const std::string &key) const
{
    // As apt's Configuration::FindFile: the value, under each parent's value up to the
    // first absolute one, all under RootDir.
    const auto found = directories_.find(key);
    // An option that is not set and one set to nothing both give an empty path.
    if (found == directories_.end() || found->second.empty())
        return {};
    std::string value = found->second;
    std::string parent = key;
    // With Dir "/", Dir::Etc "etc/apt" and Dir::Etc::parts "apt.conf.d", the value grows to
    // "etc/apt/apt.conf.d" and then "/etc/apt/apt.conf.d", where the leading slash ends the loop.
    // A parent that is unset or empty is passed over; the key is already shortened by then, so the
    // climb still ends.
    while (!value.starts_with('/') && !value.starts_with("./") && !value.starts_with("~/") &&
           !value.starts_with("../")) {
        const std::size_t up = parent.rfind("::");
        if (up == std::string::npos)
            break;
        parent.resize(up);
        const auto above = directories_.find(parent);
        if (above == directories_.end() || above->second.empty())
            continue;
        value.insert(0, above->second.ends_with('/') ? above->second : above->second + '/');
    }
    std::string root;
    if (const auto rootDir = directories_.find("RootDir"); rootDir != directories_.end())
        root = rootDir->second;
    if (!root.empty() && !root.ends_with('/'))
        root += '/';
    // RootDir goes before absolute values too: "/mnt" and "/etc/apt" give "/mnt//etc/apt", where
    // the doubled slash means the same as one. If no parent was absolute and there is no RootDir,
    // the result stays relative.
    return root + value;
}
