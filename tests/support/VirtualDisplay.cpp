// SPDX-FileCopyrightText: 2027 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "VirtualDisplay.h"

#include <poll.h>
#include <unistd.h>

// Starts Xvfb and reads its display number from a pipe, blocking until a newline, the end of the
// pipe or 10 seconds without a byte; the destructor stops the server.
VirtualDisplay::VirtualDisplay()
{
    // Xvfb writes the number it took to -displayfd once it accepts connections: no race
    // for a free number with other tests.
    int pipeEnds[2];
    if (::pipe(pipeEnds) != 0)
        return;
    const int readEnd = pipeEnds[0];
    const int writeEnd = pipeEnds[1];
    m_server.setChildProcessModifier([readEnd] { ::close(readEnd); });
    m_server.start(QStringLiteral("Xvfb"),
                   {QStringLiteral("-displayfd"), QString::number(writeEnd),
                    QStringLiteral("-screen"), QStringLiteral("0"), QStringLiteral("1024x768x24"),
                    QStringLiteral("-nolisten"), QStringLiteral("tcp")});
    // The parent's write end is closed once the child has its copy, so an Xvfb that exits early
    // ends the read loop at once instead of after the poll timeout.
    const bool started = m_server.waitForStarted();
    ::close(writeEnd);
    QByteArray number;
    pollfd ready{readEnd, POLLIN, 0};
    while (started && ::poll(&ready, 1, 10000) == 1) {
        char c;
        if (::read(readEnd, &c, 1) != 1 || c == '\n')
            break;
        number += c;
    }
    ::close(readEnd);
    // The bytes 9, 9 and a newline give :99.
    if (!number.isEmpty())
        m_name = QLatin1Char(':') + QString::fromLatin1(number);
}

VirtualDisplay::~VirtualDisplay()
{
    if (m_server.state() == QProcess::NotRunning)
        return;
    m_server.terminate();
    // Killed only if it has not exited 5 seconds after terminate.
    if (!m_server.waitForFinished(5000)) {
        m_server.kill();
        m_server.waitForFinished();
    }
}
