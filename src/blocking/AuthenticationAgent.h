// SPDX-FileCopyrightText: 2027 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// A polkit authentication agent for this session, started where pkexec found none: a
// bare window manager runs no desktop's autostart entries, so no agent runs there unless
// something starts one. Only agents from a fixed list of Debian's install paths, and only
// where no user but root could have put them: the agent reads the administrator's password.
class AuthenticationAgent
{
public:
    // Debian's agents, in the order they are tried.
    static QStringList knownPaths();

    // pkexec's own verdict when no agent answered for the caller's session (it says the
    // same whether or not an agent is installed): "No authentication agent found", or,
    // where it tried its textual agent instead, that it has no terminal for one.
    static bool noneAnswered(int exitCode, const QByteArray &standardError);

    // Starts the first of `paths` that is installed, detached from this process so that it
    // stays for the session; nothing when the one started before still runs. The path of
    // the agent that runs, or empty when none of them could.
    static QString startFirstInstalled(const QStringList &paths);
};
