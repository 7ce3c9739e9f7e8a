#pragma once

#include "AdminShellRunner.h"
#include "SiteBlocker.h"

// Edits the hosts file with the administrator's consent: one privileged run per call.
class HostsCommands : public SiteBlocker
{
public:
    explicit HostsCommands(QString hostsPath = QStringLiteral("/etc/hosts"),
                           AdminShellRunner runner = AdminShellRunner());

    void blockWebsites(const QStringList &sites, BoolCompletion completion) override;
    void unblockWebsites(const QStringList &sites, BoolCompletion completion) override;

    const QString &hostsPath() const { return m_hostsPath; }

private:
    QString m_hostsPath;
    AdminShellRunner m_runner;
};
