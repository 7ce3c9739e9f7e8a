// SPDX-FileCopyrightText: 2026 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "TestStop.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

namespace TestStop {

namespace {
// Null until enable() finds a step to stop at, which makes at() return at once.
const char *wanted = nullptr;
long waitMs = 10000;
std::size_t cut = SIZE_MAX;
} // namespace

void enable(bool honour)
{
    wanted = honour ? std::getenv("TARNWICK_HELPER_TEST_STOP_AT") : nullptr;
    // Text that is no number reads as 0, so the stop is announced but not waited out.
    if (const char *ms = wanted ? std::getenv("TARNWICK_HELPER_TEST_STOP_MS") : nullptr)
        waitMs = std::clamp(std::strtol(ms, nullptr, 10), 0L, 10000L);
    if (const char *bytes = honour ? std::getenv("TARNWICK_HELPER_TEST_CUT_AFTER_BYTES") : nullptr)
        cut = std::strtoull(bytes, nullptr, 10);
}

std::size_t cutAfter()
{
    return cut;
}

void cutOff()
{
    // SIGKILL can't be caught, so no handler, destructor or buffer flush runs. The _exit keeps the
    // promise not to return, with 128 + 9 as its status.
    kill(getpid(), SIGKILL);
    _exit(137);
}

void at(const char *step)
{
    if (!wanted || std::strcmp(wanted, step) != 0)
        return;
    const std::string line = std::string("stopped at ") + step + "\n";
    [[maybe_unused]] const ssize_t written = write(STDERR_FILENO, line.data(), line.size());
    // Slept out whole: signals that are ignored must not cut the wait short.
    timespec rest = {waitMs / 1000, (waitMs % 1000) * 1000000};
    // An interrupted nanosleep stores the time left in `rest`, so each retry sleeps only the
    // remainder.
    while (nanosleep(&rest, &rest) != 0) {
    }
}

} // namespace TestStop
