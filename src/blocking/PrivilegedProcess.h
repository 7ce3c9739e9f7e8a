#pragma once

#include "HostsRunResult.h"

#include <QByteArray>
#include <QCoroTask>
#include <QStringList>

// Runs one program as a child of the main thread's event loop, feeds it its standard
// input and reports how it ended, with one "Success: " or "Error: " line on standard
// output. With `elevated`, exit status 126 or 127 is the elevation program's: the
// administrator's consent was not given.
namespace PrivilegedProcess {

struct Invocation
{
    QString program;
    QStringList arguments;
    QByteArray input;
    bool elevated = false;
};

QCoro::Task<HostsRunResult> run(Invocation invocation);

} // namespace PrivilegedProcess
