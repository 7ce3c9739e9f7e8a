/*
 * Turns each request into one command line for the stored hosts path and passes it to the
 * administrator runner. The completion is moved along with it, so the outcome reaches the caller
 * from the runner.
 */
#include "HostsCommands.h"

#include "HostsCommandLine.h"

HostsCommands::HostsCommands(QString hostsPath, AdminShellRunner runner)
    : m_hostsPath(std::move(hostsPath)), m_runner(std::move(runner))
{}

void HostsCommands::blockWebsites(const QStringList &sites, BoolCompletion completion)
{
    m_runner.runAdminShellScript(HostsCommandLine::block(m_hostsPath, sites),
                                 std::move(completion));
}

void HostsCommands::unblockWebsites(const QStringList &sites, BoolCompletion completion)
{
    m_runner.runAdminShellScript(HostsCommandLine::unblock(m_hostsPath, sites),
                                 std::move(completion));
}
