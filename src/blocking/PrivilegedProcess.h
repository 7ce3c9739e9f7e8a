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
// (126), or authentication failed or no authentication agent answered (127); where none
// answered, one of `authenticationAgents` is started and the run asked again. The printed
// line and the log keep what the program said; the screen's text of a hosts helper's
// failure says what happened and what to do.
namespace PrivilegedProcess {

struct Invocation
{
    QString program;
    QStringList arguments;
    QByteArray input;
    bool elevated = false;
    // The hosts file that the hosts helper edits in this run (block, unblock, release);
    // empty for any other program or verb, whose exit statuses mean something else.
    QString hostsFile;
    // Entries the caller did not send; the result carries them and the success line
    // names them.
    QStringList leftOut;
    // Authentication agents to start, the first one installed, when an elevated run finds
    // none for the session; empty: never start one.
    QStringList authenticationAgents;
};

QCoro::Task<HostsRunResult> run(Invocation invocation);

} // namespace PrivilegedProcess
