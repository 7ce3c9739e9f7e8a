// SPDX-FileCopyrightText: 2026 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "HostsRunResult.h"

#include <QByteArray>
#include <QCoroTask>
#include <QStringList>

// Runs one program as a child of the main thread's event loop, feeds it its standard
// input and reports how it ended, with one "Success: " or "Error: " line on standard
// output. With `elevated`, exit status 126 or 127 is pkexec's: the prompt was dismissed
// (126), or authentication failed or no authentication agent answered (127).
namespace PrivilegedProcess {

struct Invocation
{
    QString program;
    QStringList arguments;
    QByteArray input;
    bool elevated = false;
    // Entries the caller did not send; the result carries them and the success line
    // names them.
    QStringList leftOut;
};

QCoro::Task<HostsRunResult> run(Invocation invocation);

} // namespace PrivilegedProcess
