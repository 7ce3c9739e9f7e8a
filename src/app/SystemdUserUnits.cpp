// SPDX-FileCopyrightText: 2027 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "SystemdUserUnits.h"

#include <QCoroProcess>
#include <QDir>
#include <QList>
#include <QProcess>

#include <memory>

// Text and argument lists are built outside the coroutines: GCC 12 cannot keep string
// literals in a coroutine frame.
namespace {

// Runs systemctl for the user's service manager and turns each run into an Outcome. The helpers
// here build the argument lists and word the failures; run() starts the process, waits, kills it
// on a timeout and fills the Outcome. The public tasks differ only in their arguments, except
// managerAnswers(), which reduces the printed state to a yes or no.
QStringList managerQuery()
{
    return {QStringLiteral("--user"), QStringLiteral("is-system-running")};
}

QStringList stateQuery(const QString &unit)
{
    return {QStringLiteral("--user"), QStringLiteral("is-enabled"), unit};
}

QStringList switchCommand(const QString &unit, bool on)
{
    // With --now, enable also starts the unit and disable also stops it.
    return {QStringLiteral("--user"), on ? QStringLiteral("enable") : QStringLiteral("disable"),
            QStringLiteral("--now"), unit};
}

// "offline" is what systemctl says when no user manager answers.
bool answers(const QString &state)
{
    // Other states count as an answer, "degraded" included, although systemctl then ends non-zero;
    // an empty text covers a run that never started.
    return !state.isEmpty() && state != QLatin1String("offline");
}

QString describeRun(const QProcess &process, bool started, bool finished, const QByteArray &errors)
{
    // Keeps the last path component: "/usr/bin/systemctl" becomes "systemctl".
    const QString program = QDir(process.program()).dirName();
    if (!started)
        return QStringLiteral("%1 could not be started: %2").arg(program, process.errorString());
    if (!finished)
        return QStringLiteral("%1 did not finish in time").arg(program);
    if (process.exitStatus() != QProcess::NormalExit)
        return QStringLiteral("%1 crashed").arg(program);
    // An empty text means success, and run() relies on that for ok. The exit code is looked at
    // last because it has a meaning only after a normal exit.
    if (process.exitCode() == 0)
        return {};
    const QString said = SystemdUserUnits::firstLine(errors);
    return said.isEmpty()
               ? QStringLiteral("%1 ended with code %2").arg(program).arg(process.exitCode())
               : said;
}

} // namespace

SystemdUserUnits::SystemdUserUnits(QString systemctl, std::chrono::milliseconds timeout)
    : m_systemctl(std::move(systemctl)), m_timeout(timeout)
{}

QCoro::Task<bool> SystemdUserUnits::managerAnswers() const
{
    if (m_systemctl.isEmpty())
        co_return false;
    const Outcome answer = co_await run(m_systemctl, managerQuery(), m_timeout);
    co_return answers(firstLine(answer.output));
}

QCoro::Task<SystemdUserUnits::Outcome> SystemdUserUnits::enabledState(QString unit) const
{
    // Not a coroutine itself: it passes on the task of the static run(), which holds its own
    // copies of the program and timeout and so does not need this object.
    return run(m_systemctl, stateQuery(unit), m_timeout);
}

QCoro::Task<SystemdUserUnits::Outcome> SystemdUserUnits::setEnabled(QString unit, bool on) const
{
    return run(m_systemctl, switchCommand(unit, on), m_timeout);
}

bool SystemdUserUnits::isEnabled(const QString &state)
{
    return state == QLatin1String("enabled") || state == QLatin1String("enabled-runtime");
}

QString SystemdUserUnits::firstLine(const QByteArray &text)
{
    // Splitting an empty text still yields one empty element, so first() is valid without output.
    const QList<QByteArray> lines = text.trimmed().split('\n');
    return QString::fromLocal8Bit(lines.first().trimmed());
}

QCoro::Task<SystemdUserUnits::Outcome> SystemdUserUnits::run(QString program, QStringList arguments,
                                                             std::chrono::milliseconds timeout)
{
    // Lives in this frame, so that the run ends cleanly even if its caller goes first.
    auto process = std::make_unique<QProcess>();
    const bool started = co_await qCoro(*process).start(program, arguments, QIODevice::ReadOnly);
    bool finished = false;
    if (started)
        finished = co_await qCoro(*process).waitForFinished(timeout);
    // The second wait lets the killed process end before the QProcess is destroyed, which would
    // otherwise block the thread. finished stays false, so the Outcome reports the timeout.
    if (started && !finished) {
        process->kill();
        co_await qCoro(*process).waitForFinished(std::chrono::seconds(5));
    }
    Outcome outcome;
    outcome.output = process->readAllStandardOutput();
    outcome.problem = describeRun(*process, started, finished, process->readAllStandardError());
    // A unit that is "disabled" makes is-enabled exit with 1: finished is true, ok is false, and
    // output still holds the state.
    outcome.finished = started && finished && process->exitStatus() == QProcess::NormalExit;
    outcome.ok = outcome.finished && outcome.problem.isEmpty();
    co_return outcome;
}
