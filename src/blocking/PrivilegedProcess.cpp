// SPDX-FileCopyrightText: 2026 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "PrivilegedProcess.h"

#include "AuthenticationAgent.h"
#include "RootOwnedPath.h"
#include "base/ConsoleLine.h"
#include "base/Logging.h"

#include <QCoreApplication>
#include <QCoroSignal>
#include <QCoroTimer>
#include <QProcess>

#include <chrono>
#include <memory>

using namespace std::chrono_literals;

namespace PrivilegedProcess {

namespace {

// One diagnostic line, whatever the tool printed.
QString oneLine(const QByteArray &output)
{
    QStringList lines = QString::fromUtf8(output).trimmed().split(QLatin1Char('\n'));
    for (QString &line : lines)
        line = line.trimmed();
    lines.removeAll(QString());
    return lines.join(QLatin1String("; "));
}

// English for the printed line, translated for the screen.
// The values go in in one pass: a "%1" in a tool's message stays as it is.
HostsRunResult failed(const char *text, const QString &first, const QString &second)
{
    HostsRunResult result;
    result.error = QString::fromLatin1(text).arg(first, second);
    result.shownError = QCoreApplication::translate("PrivilegedProcess", text).arg(first, second);
    return result;
}

// What a failed hosts-helper run means for the user, by the helper's exit status (see
// helper/main.cpp); pkexec's own statuses are judged before.
HostsRunResult helperFailed(int code, const QString &hostsFile, const QString &detail)
{
    HostsRunResult result;
    result.error = QStringLiteral("the command line failed with exit status %1%2")
                       .arg(QString::number(code), detail);
    qCWarning(lcBlocking).noquote() << "The hosts helper ended with exit status" << code
                                    << QLatin1String("(nothing changed)") + detail;
    switch (code) {
    case 64:
        result.shownError = QCoreApplication::translate(
            "PrivilegedProcess", "Tarnwick and its hosts helper do not match; nothing was "
                                 "changed. Reinstall Tarnwick to bring them back in step.");
        break;
    case 65:
        result.shownError = QCoreApplication::translate(
            "PrivilegedProcess", "A website name was refused by the hosts helper, or the list is "
                                 "too long; nothing was changed.");
        break;
    case 73:
    case 74:
        // The helper's own words for a hosts file that is not there (helper/HostsFile.cpp).
        if (detail.contains(QLatin1String("cannot find hosts file"))) {
            result.hostsFileMissing = true;
            result.shownError =
                QCoreApplication::translate(
                    "PrivilegedProcess",
                    "Cannot find the hosts file %1, so no website is blocked on this computer. "
                    "Restore the file, then sync.")
                    .arg(hostsFile);
            break;
        }
        result.shownError =
            QCoreApplication::translate(
                "PrivilegedProcess",
                "The hosts file could not be changed. Nothing was changed; try again, and if it "
                "keeps failing, check that %1 is a writable file.")
                .arg(hostsFile);
        break;
    default:
        result.shownError =
            QCoreApplication::translate(
                "PrivilegedProcess",
                "The hosts helper failed (exit status %1), so nothing was changed: try again.")
                .arg(code);
        break;
    }
    return result;
}

// pkexec ran nothing: 126 when the prompt was dismissed, 127 when the password was not
// accepted or no agent answered, told apart by what pkexec said. Its words go to the log
// with the run's line.
HostsRunResult promptRefused(int code, const QByteArray &standardError, const QString &program,
                             const QString &detail)
{
    HostsRunResult result;
    if (code == 126) {
        result = failed(QT_TRANSLATE_NOOP("PrivilegedProcess",
                                          "the administrator's prompt was dismissed, so nothing "
                                          "changed: try again (%1 exited with code 126)%2"),
                        program, detail);
        result.prompt = HostsRunResult::Prompt::Dismissed;
        result.shownError = QCoreApplication::translate(
            "PrivilegedProcess", "The administrator's prompt was closed: nothing changed.");
        return result;
    }
    result = failed(QT_TRANSLATE_NOOP("PrivilegedProcess",
                                      "authentication failed or no authentication agent is "
                                      "running: check the password, or install and start an "
                                      "agent such as policykit-1-gnome, lxpolkit, "
                                      "polkit-kde-agent-1 or mate-polkit "
                                      "(%1 exited with code 127)%2"),
                    program, detail);
    if (AuthenticationAgent::noneAnswered(code, standardError)) {
        result.prompt = HostsRunResult::Prompt::NoAgent;
        result.shownError = QCoreApplication::translate(
            "PrivilegedProcess",
            "No authentication agent is running, so the administrator's password could not "
            "be asked for and nothing changed. Install one (on Debian: policykit-1-gnome, or "
            "lxpolkit for LXDE), log in again and try again.");
    } else if (standardError.contains("Not authorized")) {
        result.prompt = HostsRunResult::Prompt::NotAuthorized;
        result.shownError = QCoreApplication::translate(
            "PrivilegedProcess",
            "The administrator's password was not accepted, so nothing changed: try again.");
    } else {
        result.shownError = QCoreApplication::translate(
            "PrivilegedProcess",
            "The administrator's permission could not be obtained, so nothing changed: try "
            "again.");
    }
    return result;
}

// How one run of the program ended.
struct Ended
{
    bool failedToStart = false;
    QString errorString;
    bool crashed = false;
    int code = 0;
    QByteArray output;
    QByteArray standardError;
};

QCoro::Task<Ended> runOnce(const Invocation &invocation)
{
    // The process belongs to this coroutine alone; it ends before the coroutine does.
    auto process = std::make_unique<QProcess>();
    process->setProgram(invocation.program);
    process->setArguments(invocation.arguments);
    process->start();
    while (process->state() == QProcess::Starting)
        co_await qCoro(process.get(), &QProcess::stateChanged);
    if (process->state() == QProcess::Running) {
        process->write(invocation.input);
        process->closeWriteChannel();
    }
    while (process->state() != QProcess::NotRunning)
        co_await qCoro(process.get(), &QProcess::stateChanged);

    Ended ended;
    ended.failedToStart = process->error() == QProcess::FailedToStart;
    ended.errorString = process->errorString();
    ended.crashed = process->exitStatus() == QProcess::CrashExit;
    ended.code = process->exitCode();
    ended.output = process->readAllStandardOutput();
    ended.standardError = process->readAllStandardError();
    co_return ended;
}

bool noAgentAnswered(const Invocation &invocation, const Ended &ended)
{
    return invocation.elevated && !ended.failedToStart && !ended.crashed &&
           AuthenticationAgent::noneAnswered(ended.code, ended.standardError);
}

HostsRunResult judge(const Ended &ended, const Invocation &run, const QString &err)
{
    const QString detail = err.isEmpty() ? QString() : QLatin1String(": ") + err;
    if (ended.failedToStart)
        return failed(QT_TRANSLATE_NOOP("PrivilegedProcess", "could not start %1: %2"), run.program,
                      ended.errorString);
    if (ended.crashed) {
        HostsRunResult result =
            failed(QT_TRANSLATE_NOOP("PrivilegedProcess", "%1 was ended by a signal%2"),
                   run.program, detail);
        result.shownError =
            QCoreApplication::translate("PrivilegedProcess", "%1 was ended by a signal%2")
                .arg(run.program, QString());
        return result;
    }
    const int code = ended.code;
    if (code == 0) {
        HostsRunResult done;
        done.ok = true;
        return done;
    }
    // pkexec's own statuses; the helper never exits with either. The printed line keeps
    // pkexec's words; the screen says what happened without them.
    if (run.elevated && (code == 126 || code == 127))
        return promptRefused(code, ended.standardError, run.program, detail);
    if (!run.hostsFile.isEmpty())
        return helperFailed(code, run.hostsFile, detail);
    return failed(
        QT_TRANSLATE_NOOP("PrivilegedProcess", "the command line failed with exit status %1%2"),
        QString::number(code), detail);
}

// The helper's warnings for the names it left out of a block:
// tarnwick-hosts-helper: warning: not blocked: "NAME" why; only an administrator may ...
QList<HostsRunResult::NotBlocked> notBlocked(const QByteArray &output)
{
    static const QByteArray prefix = "tarnwick-hosts-helper: warning: not blocked: \"";
    static const QByteArray administrator = "; only an administrator may block it (admin-block)";
    QList<HostsRunResult::NotBlocked> found;
    for (QByteArray line : output.split('\n')) {
        if (!line.startsWith(prefix))
            continue;
        line.remove(0, prefix.size());
        const qsizetype quote = line.indexOf("\" ");
        if (quote <= 0)
            continue;
        QByteArray why = line.mid(quote + 2);
        if (why.endsWith(administrator))
            why.chop(administrator.size());
        found.append({QString::fromUtf8(line.left(quote)), QString::fromUtf8(why)});
    }
    return found;
}

} // namespace

QCoro::Task<HostsRunResult> run(Invocation invocation)
{
    // What runs as root must be a program only root can change: any other user could
    // otherwise put their own at the path first, or swap it later.
    if (invocation.elevated && !invocation.arguments.isEmpty()) {
        const RootOwnedPath::Checked program = RootOwnedPath::check(invocation.arguments.first());
        if (!program.ok()) {
            HostsRunResult refused = failed(
                QT_TRANSLATE_NOOP("PrivilegedProcess",
                                  "%1 was not run as an administrator: %2. Only root may be able "
                                  "to change it and the folders above it; install Tarnwick, or "
                                  "build it in a folder that only root can write"),
                invocation.arguments.first(), program.refusal);
            refused.leftOut = invocation.leftOut;
            qCDebug(lcBlocking).noquote() << "privileged run refused:" << refused.error;
            printLine(QLatin1String("Error: ") + refused.error);
            co_return refused;
        }
        invocation.arguments.first() = program.path;
    }
    Ended ended = co_await runOnce(invocation);
    // No agent for this session (a bare window manager starts none): start one and ask
    // again once it has had a moment to register with polkit. pkexec answers at once
    // while none has, and the helper has not run.
    if (noAgentAnswered(invocation, ended) &&
        !AuthenticationAgent::startFirstInstalled(invocation.authenticationAgents).isEmpty()) {
        for (const auto pause : {500ms, 1000ms, 1500ms, 2000ms}) {
            co_await QCoro::sleepFor(pause);
            ended = co_await runOnce(invocation);
            if (!noAgentAnswered(invocation, ended))
                break;
        }
    }

    const QString err = oneLine(ended.standardError);
    HostsRunResult result = judge(ended, invocation, err);
    result.leftOut = invocation.leftOut;
    if (result.ok)
        result.notBlocked = notBlocked(ended.standardError);
    // After a success, what the helper said on standard error is a warning about how the
    // change was made (a file rewritten in place): part of the run's line.
    QStringList said{oneLine(ended.output), result.ok ? err : QString(), result.leftOutLine()};
    said.removeAll(QString());
    const QString line = result.ok ? QLatin1String("Success: ") + said.join(QLatin1String("; "))
                                   : QLatin1String("Error: ") + result.error;
    qCDebug(lcBlocking) << "privileged run finished:" << line;
    printLine(line);
    co_return result;
}

} // namespace PrivilegedProcess
