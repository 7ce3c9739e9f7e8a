// SPDX-FileCopyrightText: 2026 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "ConsoleLine.h"

#include <cstdio>

namespace {

ConsoleLineCapture *activeCapture = nullptr;
// Null stands for standard output. printLine looks at it on every call, so a switch affects later
// lines only.
FILE *diagnosticStream = nullptr;

void writeLine(FILE *stream, const QString &line)
{
    const QByteArray bytes = line.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
    std::fputc('\n', stream);
    std::fflush(stream);
    // Recorded whichever stream took the line, without the newline.
    if (activeCapture)
        activeCapture->lines.append(line);
}

} // namespace

void printLine(const QString &line)
{
    writeLine(diagnosticStream ? diagnosticStream : stdout, line);
}

void moveDiagnosticLinesToStandardError()
{
    diagnosticStream = stderr;
}

void printDataLine(const QString &line)
{
    writeLine(stdout, line);
}

ConsoleLineCapture::ConsoleLineCapture() : m_previous(activeCapture)
{
    activeCapture = this;
}

// Captures nest: each one restores the capture it replaced, so they must end in the reverse order
// of their creation.
ConsoleLineCapture::~ConsoleLineCapture()
{
    activeCapture = m_previous;
}
