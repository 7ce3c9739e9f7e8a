// SPDX-FileCopyrightText: 2026 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "TestStop.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

namespace TestStop {

namespace {
const char *wanted = nullptr;
} // namespace

void enable(bool honour)
{
    wanted = honour ? std::getenv("TARNWICK_HELPER_TEST_STOP_AT") : nullptr;
}

void at(const char *step)
{
    if (!wanted || std::strcmp(wanted, step) != 0)
        return;
    const std::string line = std::string("stopped at ") + step + "\n";
    [[maybe_unused]] const ssize_t written = write(STDERR_FILENO, line.data(), line.size());
    // Slept out whole: signals that are ignored must not cut the wait short.
    timespec rest = {10, 0};
    while (nanosleep(&rest, &rest) != 0) {
    }
}

} // namespace TestStop
