#pragma once

#include "BoolCompletion.h"

#include <QString>

// Runs a shell command line with administrator rights on a worker of the global thread
// pool. The caller's thread never waits; the outcome is printed as one "Success: " or
// "Error: " line and handed to the completion exactly once, on the main thread.
//
// On Linux the command line goes to `<elevation program> /bin/sh -s` on standard input,
// which keeps long site lists clear of the argument size limit; an empty elevation
// program runs `/bin/sh -s` directly. On macOS it goes to osascript as an AppleScript
// `do shell script ... with administrator privileges`.
class AdminShellRunner
{
public:
    explicit AdminShellRunner(QString elevationProgram = defaultElevationProgram());

    void runAdminShellScript(const QString &commandLine, BoolCompletion completion) const;

    // Nothing when already running as root, pkexec otherwise.
    static QString defaultElevationProgram();

    const QString &elevationProgram() const { return m_elevationProgram; }

private:
    QString m_elevationProgram;
};
