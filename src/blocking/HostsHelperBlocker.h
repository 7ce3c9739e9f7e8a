// SPDX-FileCopyrightText: 2026 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "SiteBlocker.h"

#include <QString>
#include <QStringList>

// Edits the hosts file through tarnwick-hosts-helper: the host names go to its standard
// input, and nothing runs through a shell. Elevated through pkexec, the installed polkit
// policy tells block from unblock; run from the build tree without that policy, pkexec
// shows its generic prompt for the build's helper, and only where no user but root can
// change that helper (a package build names no build tree at all). As root the helper
// runs directly.
class HostsHelperBlocker : public SiteBlocker
{
public:
    struct Setup
    {
        QString hostsPath = QStringLiteral("/etc/hosts");
        // pkexec, a stand-in in tests, or empty to run the helper directly (as root).
        QString elevationProgram;
        QString installedHelper;
        QString installedPolicy;
        QString buildTreeHelper;
        // Agents to start when pkexec finds none for the session; empty: never.
        QStringList authenticationAgents;
        // A version that kept no record of its lines ran here when `earlierPreferences`
        // exists and neither `adoptedMarker` nor `recordDirectory` does (every version that
        // kept a record made that folder at its first run): the first block first asks the
        // helper to adopt the list's lines, so that removing the package takes them out.
        // Where a record was kept, a line it left out is someone else's, and nothing is
        // adopted. Empty: never.
        QString earlierPreferences;
        QString adoptedMarker;
        QString recordDirectory;
    };

    explicit HostsHelperBlocker(Setup setup);

    QCoro::Task<HostsRunResult> blockWebsites(QStringList sites) override;
    QCoro::Task<HostsRunResult> unblockWebsites(QStringList sites) override;

    // The helper this blocker runs: the installed one when its policy is installed too,
    // otherwise the build tree's.
    QString helperPath() const { return m_helper; }

    // Nothing when already running as root, pkexec otherwise.
    static QString defaultElevationProgram();

    // The setup of this build: the installed paths, the build tree's helper, pkexec
    // unless already root, and Debian's authentication agents.
    static Setup defaultSetup(const QString &hostsPath);

private:
    QCoro::Task<HostsRunResult> run(const char *verb, QStringList sites);
    void markAdopted();

    Setup m_setup;
    QString m_helper;
    bool m_adoptPending = false;
};
