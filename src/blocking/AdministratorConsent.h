// SPDX-FileCopyrightText: 2027 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QCoroTask>
#include <QString>
#include <QStringList>

// Asks polkit whether the administrator agrees to what an unblock needs, without running
// anything as root: polkit's own checker (pkcheck) asks this session's authentication
// agent about this process, under the action that unblocking asks for, so a consent given
// for one is kept for the other as polkit keeps it. Without the installed policy (a build
// tree) the action is pkexec's generic one, the same prompt the build tree's helper gets.
class AdministratorConsent
{
public:
    struct Setup
    {
        // pkcheck, or a stand-in in tests.
        QString program = QStringLiteral("/usr/bin/pkcheck");
        QString actionId = QStringLiteral("app.tarnwick.hosts.unblock");
        // The program the prompt names, for an action that says "run $(program)".
        QString programDetail;
        // Agents to start when none answers for the session; empty: never.
        QStringList authenticationAgents;
    };

    explicit AdministratorConsent(Setup setup) : m_setup(std::move(setup)) {}

    // The installed policy's unblock action, else the build tree's generic one.
    static Setup defaultSetup();

    // Empty when the administrator agreed, else why not, in the user's language and as a
    // clause: "the administrator's prompt was dismissed".
    QCoro::Task<QString> ask() const;

    const Setup &setup() const { return m_setup; }

private:
    Setup m_setup;
};
