// SPDX-FileCopyrightText: 2027 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// A fresh process, run to its end, with the time from its spawn to its end and its own peak
// resident size. The peak is read from /proc at the process's exit stop (ptrace's exit
// event), while its memory is still there: wait4's ru_maxrss would also count the
// spawning process's memory, which the kernel carries over into the child at its exec.

#include <QByteArray>
#include <QFile>
#include <QList>

#include <csignal>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <sys/ptrace.h>
#include <sys/wait.h>
#include <unistd.h>

struct MeasuredChild
{
    // The exit status; -1 when the child did not exit normally.
    int exitCode = -1;
    // The monotonic clock (CLOCK_MONOTONIC) when the child was spawned and when it ended.
    qint64 spawnedNs = 0;
    qint64 endedNs = 0;
    // VmHWM at the exit stop, in KiB; 0 when unknown.
    qint64 peakKiB = 0;
    QByteArray output;

    double ms() const { return double(endedNs - spawnedNs) / 1e6; }

    static qint64 monotonicNs()
    {
        timespec now{};
        ::clock_gettime(CLOCK_MONOTONIC, &now);
        return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
    }

    // Runs `argv` (the program first) with `environment` ("NAME=value" words; the caller's
    // when empty); its standard output is kept when `keepOutput`, else it goes nowhere.
    static MeasuredChild run(QList<QByteArray> argv, bool keepOutput,
                             QList<QByteArray> environment = {})
    {
        MeasuredChild measured;
        std::vector<char *> words;
        for (QByteArray &word : argv)
            words.push_back(word.data());
        words.push_back(nullptr);
        std::vector<char *> variables;
        for (QByteArray &word : environment)
            variables.push_back(word.data());
        variables.push_back(nullptr);

        int pipe[2] = {-1, -1};
        if (keepOutput && ::pipe2(pipe, O_CLOEXEC) != 0)
            return measured;
        const int devNull = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        measured.spawnedNs = monotonicNs();
        const pid_t pid = ::vfork();
        if (pid == 0)
            execTraced(keepOutput ? pipe[1] : devNull, words.data(),
                       environment.isEmpty() ? nullptr : variables.data());
        ::close(devNull);
        if (keepOutput)
            ::close(pipe[1]);
        if (pid < 0)
            return measured;

        int status = 0;
        bool traced = false;
        for (;;) {
            if (::waitpid(pid, &status, 0) != pid)
                break;
            if (WIFEXITED(status) || WIFSIGNALED(status)) {
                measured.endedNs = monotonicNs();
                if (WIFEXITED(status))
                    measured.exitCode = WEXITSTATUS(status);
                break;
            }
            if (!WIFSTOPPED(status))
                continue;
            int forward = 0;
            if (!traced && WSTOPSIG(status) == SIGTRAP) {
                // The stop after the exec: from here on, only the exit is of interest.
                traced = true;
                ::ptrace(PTRACE_SETOPTIONS, pid, nullptr,
                         reinterpret_cast<void *>(PTRACE_O_TRACEEXIT | PTRACE_O_TRACEEXEC |
                                                  PTRACE_O_EXITKILL));
            } else if (status >> 8 == (SIGTRAP | (PTRACE_EVENT_EXIT << 8))) {
                measured.peakKiB = peakOf(pid);
            } else if (status >> 8 == (SIGTRAP | (PTRACE_EVENT_EXEC << 8))) {
                // A further exec (a wrapper's): the peak is the last program's.
            } else {
                forward = WSTOPSIG(status);
            }
            ::ptrace(PTRACE_CONT, pid, nullptr, reinterpret_cast<void *>(qintptr(forward)));
        }
        if (keepOutput) {
            char buffer[4096];
            ssize_t got = 0;
            while ((got = ::read(pipe[0], buffer, sizeof buffer)) > 0)
                measured.output.append(buffer, got);
            ::close(pipe[0]);
        }
        return measured;
    }

private:
    // `environment` null for the caller's own.
    [[noreturn]] static void execTraced(int output, char **argv, char **environment)
    {
        extern char **environ;
        if (!environment)
            environment = environ;
        ::dup2(output, STDOUT_FILENO);
        ::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
        ::execve(argv[0], argv, environment);
        ::_exit(127);
    }

    static qint64 peakOf(pid_t pid)
    {
        QFile status(QStringLiteral("/proc/%1/status").arg(pid));
        if (!status.open(QIODevice::ReadOnly))
            return 0;
        const QList<QByteArray> lines = status.readAll().split('\n');
        for (const QByteArray &line : lines) {
            if (line.startsWith("VmHWM:"))
                return line.mid(6).trimmed().split(' ').value(0).toLongLong();
        }
        return 0;
    }
};
