// SPDX-FileCopyrightText: 2027 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// What a child of bench_startup prints for its parent, which knows when it spawned it: the
// monotonic clock on entering main() and at the frame measured, and the peak resident size
// then. Plain C and C++ library calls only, so that the reference links nothing for it.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <unistd.h>

namespace StartupFrame {

inline long long clockNs()
{
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

inline void reportMain()
{
    std::printf("main-clock-ns %lld\n", clockNs());
}

// VmHWM, in KiB; 0 when unknown.
inline long long peakResidentKiB()
{
    std::FILE *status = std::fopen("/proc/self/status", "r");
    if (!status)
        return 0;
    char line[256];
    long long kib = 0;
    while (std::fgets(line, sizeof line, status)) {
        if (std::strncmp(line, "VmHWM:", 6) == 0)
            kib = std::atoll(line + 6);
    }
    std::fclose(status);
    return kib;
}

// Ends the process at once: a teardown is no part of a start.
[[noreturn]] inline void report()
{
    const long long now = clockNs();
    std::printf("peak-rss-kib %lld\n", peakResidentKiB());
    std::printf("first-frame-clock-ns %lld\n", now);
    std::fflush(stdout);
    ::_exit(0);
}

} // namespace StartupFrame
