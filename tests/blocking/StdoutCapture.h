// SPDX-FileCopyrightText: 2026 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QFile>
#include <QStringList>
#include <QTemporaryFile>

#include <cstdio>
#include <unistd.h>

// Sends a file descriptor (standard output unless told otherwise) to a temporary file
// until finish(), which hands back the lines written meanwhile. Keep it short: test
// failures printed in between land there too.
class StdoutCapture
{
public:
    explicit StdoutCapture(int fd = STDOUT_FILENO) : m_fd(fd)
    {
        m_file.open();
        std::fflush(stdout);
        std::fflush(stderr);
        m_saved = ::dup(m_fd);
        ::dup2(m_file.handle(), m_fd);
    }
    ~StdoutCapture() { finish(); }
    StdoutCapture(const StdoutCapture &) = delete;
    StdoutCapture &operator=(const StdoutCapture &) = delete;

    QStringList finish()
    {
        if (m_saved >= 0) {
            std::fflush(stdout);
            std::fflush(stderr);
            ::dup2(m_saved, m_fd);
            ::close(m_saved);
            m_saved = -1;
            QFile written(m_file.fileName());
            if (written.open(QIODevice::ReadOnly))
                m_lines = QString::fromUtf8(written.readAll()).split(QLatin1Char('\n'));
            if (!m_lines.isEmpty() && m_lines.last().isEmpty())
                m_lines.removeLast();
        }
        return m_lines;
    }

private:
    QTemporaryFile m_file;
    int m_fd;
    int m_saved = -1;
    QStringList m_lines;
};
