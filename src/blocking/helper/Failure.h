// SPDX-FileCopyrightText: 2026 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <string>

// Ends the run: main prints `message` as the one line on standard error and exits with `status`.
struct Failure
{
    int status;
    std::string message;
};

// A line on standard error that does not end the run: the change is made, but something
// beside it went wrong or was done differently. Control characters become blanks. Kept
// until flushWarnings(), which main calls once the lock is released: a caller that stops
// reading standard error must not hold the lock for everyone else.
void printWarning(const std::string &message);
void flushWarnings();

// What main prints for a Failure: "tarnwick-hosts-helper: <message>", one line.
void printComplaint(const std::string &message);

// Set once the hosts file holds a run's change: from then on, a failure is a warning about
// a change that was made, never "nothing changed".
void noteHostsChanged();
bool hostsChanged();
