#pragma once

#include <QString>

// The fixed diagnostic lines go to standard output, one line each, flushed at once so
// that they interleave correctly with anything else the process prints.
void printLine(const QString &line);
