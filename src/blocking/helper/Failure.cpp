// SPDX-FileCopyrightText: 2026 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "Failure.h"

#include <cstdio>
#include <vector>

namespace {

// Formats the helper's messages for standard error and keeps the run's shared state. Complaints
// are printed at once, while warnings collect in a list until flushWarnings() writes them in the
// order they came. A separate flag, set once and never reset, remembers that the hosts file was
// changed.
void printLine(const char *kind, std::string line)
{
    // One line whatever a path holds.
    for (char &c : line) {
        if (c == '\n' || c == '\r')
            c = ' ';
    }
    std::fprintf(stderr, "tarnwick-hosts-helper: %s%s\n", kind, line.c_str());
}

} // namespace

static std::vector<std::string> &pendingWarnings()
{
    static std::vector<std::string> warnings;
    return warnings;
}

void printWarning(const std::string &message)
{
    pendingWarnings().push_back(message);
}

void flushWarnings()
{
    for (const std::string &warning : pendingWarnings())
        printLine("warning: ", warning);
    // Emptied after printing, so a second flush does not repeat a warning.
    pendingWarnings().clear();
}

void printComplaint(const std::string &message)
{
    printLine("", message);
}

namespace {
bool changed = false;
} // namespace

void noteHostsChanged()
{
    changed = true;
}

bool hostsChanged()
{
    return changed;
}
