// SPDX-FileCopyrightText: 2026 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "ConsoleLine.h"

#include <cstdio>

namespace {
ConsoleLineCapture *activeCapture = nullptr;
}

void printLine(const QString &line)
{
    const QByteArray bytes = line.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
    if (activeCapture)
        activeCapture->lines.append(line);
}

ConsoleLineCapture::ConsoleLineCapture() : m_previous(activeCapture)
{
    activeCapture = this;
}

ConsoleLineCapture::~ConsoleLineCapture()
{
    activeCapture = m_previous;
}
