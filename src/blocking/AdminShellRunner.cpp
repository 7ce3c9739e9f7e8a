/*
 * Turns a shell command line into a program, its arguments and its standard input, and leaves the
 * running to PrivilegedProcess, whose task is passed straight back to the caller. The script goes
 * through standard input on each platform, so its length never counts as an argument.
 */
#include "AdminShellRunner.h"

#include "AppleScriptSource.h"
#include "PrivilegedProcess.h"

#include <unistd.h>

namespace {

PrivilegedProcess::Invocation invocationFor(const QString &elevation, const QString &commandLine)
{
#ifdef Q_OS_MACOS
    Q_UNUSED(elevation);
    // osascript reads the script from standard input when given no file.
    return {QStringLiteral("/usr/bin/osascript"),
            {},
            AppleScriptSource::forCommandLine(commandLine).toUtf8(),
            false};
#else
    const QStringList shell{QStringLiteral("/bin/sh"), QStringLiteral("-s")};
    // Without an elevation program the shell itself is the program and only -s remains as
    // argument.
    if (elevation.isEmpty())
        return {shell.first(), shell.mid(1), commandLine.toUtf8(), false};
    return {elevation, shell, commandLine.toUtf8(), true};
#endif
}

} // namespace

AdminShellRunner::AdminShellRunner(QString elevationProgram)
    : m_elevationProgram(std::move(elevationProgram))
{}

QString AdminShellRunner::defaultElevationProgram()
{
    return ::geteuid() == 0 ? QString() : QStringLiteral("pkexec");
}

QCoro::Task<HostsRunResult> AdminShellRunner::runAdminShellScript(QString commandLine) const
{
    return PrivilegedProcess::run(invocationFor(m_elevationProgram, commandLine));
}
