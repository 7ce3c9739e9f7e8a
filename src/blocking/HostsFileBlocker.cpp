/*
 * Builds a script for the stored hosts path and returns the runner's task as it is, so callers
 * await the run's own result.
 */
#include "HostsFileBlocker.h"

#include "HostsScript.h"

HostsFileBlocker::HostsFileBlocker(QString hostsPath, AdminShellRunner runner)
    : m_hostsPath(std::move(hostsPath)), m_runner(std::move(runner))
{}

QCoro::Task<HostsRunResult> HostsFileBlocker::blockWebsites(QStringList sites)
{
    return m_runner.runAdminShellScript(HostsScript::block(m_hostsPath, sites));
}

QCoro::Task<HostsRunResult> HostsFileBlocker::unblockWebsites(QStringList sites)
{
    return m_runner.runAdminShellScript(HostsScript::unblock(m_hostsPath, sites));
}
