#pragma once

#include "AdminShellRunner.h"
#include "SiteBlocker.h"

// Edits the hosts file with the administrator's consent: one privileged run per call.
class HostsFileBlocker : public SiteBlocker
{
public:
    explicit HostsFileBlocker(QString hostsPath = QStringLiteral("/etc/hosts"),
                              AdminShellRunner runner = AdminShellRunner());

    QCoro::Task<HostsRunResult> blockWebsites(QStringList sites) override;
    QCoro::Task<HostsRunResult> unblockWebsites(QStringList sites) override;

    const QString &hostsPath() const { return m_hostsPath; }

private:
    QString m_hostsPath;
    AdminShellRunner m_runner;
};
