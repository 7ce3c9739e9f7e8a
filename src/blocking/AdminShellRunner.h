#pragma once

#include "HostsRunResult.h"

#include <QCoroTask>
#include <QString>

// Runs a shell command line with administrator rights as a child process of the main
// thread's event loop; the caller's thread never blocks. The outcome is printed as one
// "Success: " or "Error: " line when the run ends, and the task ends with it.
//
// On Linux the command line goes to `<elevation program> /bin/sh -s` on standard input,
// which keeps long site lists clear of the argument size limit; an empty elevation
// program runs `/bin/sh -s` directly. On macOS it goes to osascript as an AppleScript
// `do shell script ... with administrator privileges`.
class AdminShellRunner
{
public:
    explicit AdminShellRunner(QString elevationProgram = defaultElevationProgram());

    QCoro::Task<HostsRunResult> runAdminShellScript(QString commandLine) const;

    // Nothing when already running as root, pkexec otherwise.
    static QString defaultElevationProgram();

    const QString &elevationProgram() const { return m_elevationProgram; }

private:
    QString m_elevationProgram;
};
