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
// beside it went wrong or was done differently. Control characters become blanks.
void printWarning(const std::string &message);

// What main prints for a Failure: "tarnwick-hosts-helper: <message>", one line.
void printComplaint(const std::string &message);
