// SPDX-FileCopyrightText: 2026 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QString>
#include <QStringList>

// The fixed diagnostic lines go to standard output, one line each, flushed at once so
// that they interleave correctly with anything else the process prints.
void printLine(const QString &line);

// From now on the fixed diagnostic lines go to standard error: for the commands whose
// standard output is their data (`tarnwick sites`, `tarnwick goals`).
void moveDiagnosticLinesToStandardError();

// One line of a command's data, always on standard output.
void printDataLine(const QString &line);

// While alive, also records every printed line, diagnostic or data (main thread only);
// for tests.
class ConsoleLineCapture
{
public:
    ConsoleLineCapture();
    ~ConsoleLineCapture();
    ConsoleLineCapture(const ConsoleLineCapture &) = delete;
    ConsoleLineCapture &operator=(const ConsoleLineCapture &) = delete;

    QStringList lines;

private:
    ConsoleLineCapture *m_previous;
};
