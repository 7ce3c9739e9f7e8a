// SPDX-FileCopyrightText: 2026 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "HostsHelperBlocker.h"

#include "AuthenticationAgent.h"
#include "PrivilegedProcess.h"
#include "SiteName.h"
#include "base/Logging.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QStandardPaths>

#include <unistd.h>

namespace {

const QString systemHosts = QStringLiteral("/etc/hosts");

QString chooseHelper(const HostsHelperBlocker::Setup &setup)
{
    const bool installed =
        QFileInfo(setup.installedHelper).isExecutable() && QFileInfo::exists(setup.installedPolicy);
    if (installed || setup.buildTreeHelper.isEmpty())
        return setup.installedHelper;
    if (!setup.elevationProgram.isEmpty())
        qCInfo(lcBlocking).noquote()
            << "The polkit policy" << setup.installedPolicy
            << "is not installed: running the build tree's helper" << setup.buildTreeHelper
            << "with the generic administrator prompt, each time.";
    return setup.buildTreeHelper;
}

// The helper refuses a whole run for one name it cannot take. Entries listed before
// names were checked (a pasted address, upper case) are sent as the host they stand for;
// an entry that is no host name at all could never have blocked anything and is left out
// and reported. Every run (block, unblock, adopt) takes both line forms of each site:
// this is the one place they are made, so a removal or an adoption names what a block
// wrote, each name once. A "www." form over the length limit is never written or sent.
struct NamesInput
{
    QByteArray input;
    QStringList leftOut;
};

NamesInput namesInput(const QStringList &sites)
{
    NamesInput names;
    QSet<QString> sent;
    for (const QString &site : sites) {
        const SiteName::Checked checked = SiteName::hostForm(site);
        if (!checked.ok()) {
            qCDebug(lcBlocking).noquote()
                << "Left out of the hosts-file run, not a host name:" << site;
            if (!names.leftOut.contains(site))
                names.leftOut.append(site);
            continue;
        }
        for (const QString &form : SiteName::bothForms(checked.host)) {
            if (sent.contains(form))
                continue;
            sent.insert(form);
            names.input += form.toLatin1() + '\n';
        }
    }
    return names;
}

} // namespace

HostsHelperBlocker::HostsHelperBlocker(Setup setup)
    : m_setup(std::move(setup)), m_helper(chooseHelper(m_setup))
{
    if (m_setup.adoptedMarker.isEmpty() || QFileInfo::exists(m_setup.adoptedMarker))
        return;
    // Told apart at start-up, before this version writes preferences of its own or runs
    // the helper.
    if (QFileInfo::exists(m_setup.earlierPreferences) &&
        (m_setup.recordDirectory.isEmpty() || !QFileInfo::exists(m_setup.recordDirectory)))
        m_adoptPending = true;
    else
        markAdopted();
}

void HostsHelperBlocker::markAdopted()
{
    m_adoptPending = false;
    QDir().mkpath(QFileInfo(m_setup.adoptedMarker).path());
    QFile marker(m_setup.adoptedMarker);
    if (!marker.open(QIODevice::WriteOnly))
        qCWarning(lcBlocking).noquote() << "Cannot write" << m_setup.adoptedMarker;
}

QString HostsHelperBlocker::defaultElevationProgram()
{
    return ::geteuid() == 0 ? QString() : QStringLiteral("pkexec");
}

HostsHelperBlocker::Setup HostsHelperBlocker::defaultSetup(const QString &hostsPath)
{
    Setup setup;
    setup.hostsPath = hostsPath;
    setup.elevationProgram = defaultElevationProgram();
    setup.authenticationAgents = AuthenticationAgent::knownPaths();
#ifdef TARNWICK_INSTALLED_HELPER
    setup.installedHelper = QStringLiteral(TARNWICK_INSTALLED_HELPER);
    setup.installedPolicy = QStringLiteral(TARNWICK_INSTALLED_POLICY);
#endif
#ifdef TARNWICK_BUILD_TREE_HELPER
    setup.buildTreeHelper = QStringLiteral(TARNWICK_BUILD_TREE_HELPER);
#endif
    // Only /etc/hosts has a record: a sandbox file has nothing to adopt.
    if (QFileInfo(hostsPath).absoluteFilePath() == systemHosts) {
        const QString config = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
        setup.earlierPreferences = config + QStringLiteral("/preferences.json");
        setup.adoptedMarker = config + QStringLiteral("/hosts-lines-adopted");
        setup.recordDirectory = QStringLiteral("/var/lib/tarnwick");
    }
    return setup;
}

QCoro::Task<HostsRunResult> HostsHelperBlocker::blockWebsites(QStringList sites)
{
    if (m_adoptPending) {
        const HostsRunResult adopted = co_await run("adopt", sites);
        // Tried again at the next block when refused or cancelled.
        if (adopted.ok)
            markAdopted();
    }
    co_return co_await run("block", std::move(sites));
}

QCoro::Task<HostsRunResult> HostsHelperBlocker::unblockWebsites(QStringList sites)
{
    return run("unblock", std::move(sites));
}

QCoro::Task<HostsRunResult> HostsHelperBlocker::run(const char *verb, QStringList sites)
{
    QStringList helperArguments{QString::fromLatin1(verb)};
    // Under pkexec the helper edits /etc/hosts only; a sandbox file is for direct runs
    // and stand-in prompts.
    if (QFileInfo(m_setup.hostsPath).absoluteFilePath() != systemHosts)
        helperArguments << QStringLiteral("--hosts-file") << m_setup.hostsPath;

    PrivilegedProcess::Invocation invocation;
    NamesInput names = namesInput(sites);
    invocation.input = std::move(names.input);
    invocation.leftOut = std::move(names.leftOut);
    invocation.hostsFile = m_setup.hostsPath;
    if (m_setup.elevationProgram.isEmpty()) {
        invocation.program = m_helper;
        invocation.arguments = helperArguments;
    } else {
        invocation.program = m_setup.elevationProgram;
        invocation.arguments = QStringList{m_helper} + helperArguments;
        invocation.elevated = true;
        invocation.authenticationAgents = m_setup.authenticationAgents;
    }
    return PrivilegedProcess::run(invocation);
}
