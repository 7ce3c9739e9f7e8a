// SPDX-FileCopyrightText: 2027 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "AuthenticationAgent.h"

#include "RootOwnedPath.h"
#include "base/Logging.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <csignal>
#include <sys/types.h>

namespace {

struct Started
{
    QString path;
    qint64 pid = 0;
};

// The agent this process started last; detached, so never reaped by it.
Started lastStarted;

// Alive and not a zombie left unreaped (the state follows the name's closing parenthesis
// in /proc/PID/stat).
bool stillRuns(const Started &agent)
{
    if (agent.pid <= 0 || ::kill(static_cast<pid_t>(agent.pid), 0) != 0)
        return false;
    QFile stat(QStringLiteral("/proc/%1/stat").arg(agent.pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray line = stat.readAll();
    const qsizetype end = line.lastIndexOf(')');
    return end > 0 && line.size() > end + 2 && line.at(end + 2) != 'Z';
}

} // namespace

QStringList AuthenticationAgent::knownPaths()
{
    return {
        QStringLiteral("/usr/lib/policykit-1-gnome/polkit-gnome-authentication-agent-1"),
        QStringLiteral("/usr/bin/lxpolkit"),
        QStringLiteral("/usr/libexec/polkit-mate-authentication-agent-1"),
        QStringLiteral(TARNWICK_MULTIARCH_LIBEXEC "/polkit-kde-authentication-agent-1"),
        QStringLiteral("/usr/bin/lxqt-policykit-agent"),
    };
}

bool AuthenticationAgent::noneAnswered(int exitCode, const QByteArray &standardError)
{
    // Without a terminal, pkexec's own textual agent cannot stand in either.
    return exitCode == 127 &&
           (standardError.contains("No authentication agent found") ||
            standardError.contains("Error creating textual authentication agent"));
}

QString AuthenticationAgent::startFirstInstalled(const QStringList &paths)
{
    if (stillRuns(lastStarted))
        return lastStarted.path;
    for (const QString &candidate : paths) {
        if (!QFileInfo(candidate).isExecutable())
            continue;
        const RootOwnedPath::Checked agent = RootOwnedPath::check(candidate);
        if (!agent.ok()) {
            qCWarning(lcBlocking).noquote() << "Not starting the authentication agent" << candidate
                                            << QLatin1String(":") << agent.refusal;
            continue;
        }
        QProcess process;
        process.setProgram(agent.path);
        process.setWorkingDirectory(QStringLiteral("/"));
        // Standard output is Tarnwick's one line per run; the agent's warnings go to
        // standard error.
        process.setStandardInputFile(QProcess::nullDevice());
        process.setStandardOutputFile(QProcess::nullDevice());
        qint64 pid = 0;
        if (!process.startDetached(&pid)) {
            qCWarning(lcBlocking).noquote()
                << "Cannot start the authentication agent" << agent.path;
            continue;
        }
        qCDebug(lcBlocking).noquote() << "No authentication agent answered pkexec: started"
                                      << agent.path << "for this session";
        lastStarted = {agent.path, pid};
        return agent.path;
    }
    return QString();
}
