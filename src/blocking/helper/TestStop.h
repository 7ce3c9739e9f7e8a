// SPDX-FileCopyrightText: 2026 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// Lets tests stop a run at a named step to signal or kill it there: with
// TARNWICK_HELPER_TEST_STOP_AT=<step> set, reaching that step writes "stopped at <step>" to
// standard error and waits TARNWICK_HELPER_TEST_STOP_MS (10,000 at most, and when unset).
// Never when run through pkexec.
namespace TestStop {

void enable(bool honour);
void at(const char *step);

} // namespace TestStop
