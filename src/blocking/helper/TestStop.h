// SPDX-FileCopyrightText: 2026 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <cstddef>

// Lets tests stop a run at a named step to signal or kill it there: with
// TARNWICK_HELPER_TEST_STOP_AT=<step> set, reaching that step writes "stopped at <step>" to
// standard error and waits TARNWICK_HELPER_TEST_STOP_MS (10,000 at most, and when unset).
// With TARNWICK_HELPER_TEST_CUT_AFTER_BYTES=<n>, an in-place rewrite of the hosts file
// kills the run with SIGKILL once it has written n bytes, as a kill or crash between any
// two bytes would. Never when run through pkexec.
namespace TestStop {

void enable(bool honour);
void at(const char *step);
// The bytes an in-place rewrite may write before cutOff(); SIZE_MAX when unset.
std::size_t cutAfter();
[[noreturn]] void cutOff();

} // namespace TestStop
