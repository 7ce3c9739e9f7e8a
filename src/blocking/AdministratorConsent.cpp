// SPDX-FileCopyrightText: 2027 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "AdministratorConsent.h"

#include "AuthenticationAgent.h"
#include "base/Logging.h"

#include <QCoreApplication>
#include <QCoroSignal>
#include <QCoroTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <chrono>
#include <memory>

#include <unistd.h>

using namespace std::chrono_literals;

namespace {

// pkcheck's exit statuses.
constexpr int authorized = 0;
constexpr int notAuthorized = 1;
constexpr int noAgent = 2;
constexpr int dismissed = 3;

// "pid,start time,uid": the start time keeps a later process under a reused pid from
// standing for this one.
QString thisProcess()
{
    QFile stat(QStringLiteral("/proc/self/stat"));
    QByteArray line;
    if (stat.open(QIODevice::ReadOnly))
        line = stat.readAll();
    // The name in parentheses may hold spaces; the start time is the 20th field after it.
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    // Index 0 is the state letter, the third field of the whole line, so index 19 is field 22, the
    // start time. When the file could not be read, value() returns an empty array instead of
    // failing, and the middle part of the subject stays empty.
    const QByteArray startTime = fields.value(19);
    return QStringLiteral("%1,%2,%3")
        .arg(QString::number(::getpid()), QString::fromLatin1(startTime),
             QString::number(::getuid()));
}

// The outcome of one pkcheck run. The code counts only when ran is true; otherwise said explains
// what went wrong.
struct Ended
{
    bool ran = false;
    int code = -1;
    QString said;
};

// The setup is held by reference across the waits below, so the caller must keep it alive until
// the task ends. ask() does so with a copy in its own frame.
QCoro::Task<Ended> check(const AdministratorConsent::Setup &setup)
{
    QStringList arguments{QStringLiteral("--action-id"), setup.actionId,
                          QStringLiteral("--process"), thisProcess(),
                          QStringLiteral("--allow-user-interaction")};
    if (!setup.programDetail.isEmpty())
        arguments << QStringLiteral("--detail") << QStringLiteral("program") << setup.programDetail;
    auto process = std::make_unique<QProcess>();
    process->setProgram(setup.program);
    process->setArguments(arguments);
    process->setStandardInputFile(QProcess::nullDevice());
    process->start();
    // The state is tested before each wait, so a change that came earlier cannot leave the
    // coroutine waiting. Waiting for finished() would not do: Qt does not emit it for a program
    // that fails to start.
    while (process->state() == QProcess::Starting)
        co_await qCoro(process.get(), &QProcess::stateChanged);
    while (process->state() != QProcess::NotRunning)
        co_await qCoro(process.get(), &QProcess::stateChanged);
    Ended ended;
    // A crash counts as not having run, since its exit code says nothing about consent.
    ended.ran = process->error() != QProcess::FailedToStart &&
                process->exitStatus() == QProcess::NormalExit;
    ended.code = process->exitCode();
    // simplified() folds line breaks and runs of spaces, so the text fits inside a one-line
    // clause.
    ended.said = QString::fromUtf8(process->readAllStandardError()).simplified();
    // A program that never started wrote nothing, so Qt's own description of the failure takes its
    // place.
    if (ended.said.isEmpty())
        ended.said = process->errorString();
    co_return ended;
}

// Looks the text up when it is needed. QT_TRANSLATE_NOOP only marks a literal for extraction, so
// the context here must match the one given there.
QString why(const char *text)
{
    return QCoreApplication::translate("AdministratorConsent", text);
}

} // namespace

AdministratorConsent::Setup AdministratorConsent::defaultSetup()
{
    Setup setup;
    // Set before the early return, so that both outcomes carry the agents to start.
    setup.authenticationAgents = AuthenticationAgent::knownPaths();
#ifdef TARNWICK_INSTALLED_POLICY
    // Tested at run time: a build that names a policy still falls back to the generic action where
    // that file is absent.
    if (QFileInfo::exists(QStringLiteral(TARNWICK_INSTALLED_POLICY)))
        return setup;
#endif
    // No installed action to name: the administrator's generic consent, as pkexec asks it
    // for the build tree's helper.
    setup.actionId = QStringLiteral("org.freedesktop.policykit.exec");
#ifdef TARNWICK_BUILD_TREE_HELPER
    setup.programDetail = QStringLiteral(TARNWICK_BUILD_TREE_HELPER);
#endif
    return setup;
}

QCoro::Task<QString> AdministratorConsent::ask() const
{
    // Copied before the first wait; nothing after this line touches the object, so the question
    // can outlast it.
    const Setup setup = m_setup;
    Ended ended = co_await check(setup);
    // A bare window manager starts no agent: start one and ask again once it has had a
    // moment to register with polkit.
    if (ended.ran && ended.code == noAgent &&
        !AuthenticationAgent::startFirstInstalled(setup.authenticationAgents).isEmpty()) {
        // Up to four more checks over 5 seconds of pauses (0.5 + 1 + 1.5 + 2). The first answer
        // other than noAgent ends them, so a dismissed prompt is not shown again.
        for (const auto pause : {500ms, 1000ms, 1500ms, 2000ms}) {
            co_await QCoro::sleepFor(pause);
            ended = co_await check(setup);
            if (!ended.ran || ended.code != noAgent)
                break;
        }
    }
    qCDebug(lcBlocking).noquote() << "The administrator's consent for" << setup.actionId
                                  << (ended.ran ? QString::number(ended.code) : ended.said);
    // Must come before the switch, as the code holds no verdict when pkcheck did not run to its
    // end.
    if (!ended.ran)
        co_return why(
            QT_TRANSLATE_NOOP("AdministratorConsent", "the administrator could not be asked (%1)"))
            .arg(ended.said);
    switch (ended.code) {
    case authorized:
        co_return QString();
    case notAuthorized:
        co_return why(QT_TRANSLATE_NOOP("AdministratorConsent", "the administrator did not agree"));
    case noAgent:
        co_return why(QT_TRANSLATE_NOOP(
            "AdministratorConsent",
            "no authentication agent is running to ask the administrator: install and start "
            "one, such as policykit-1-gnome, lxpolkit, polkit-kde-agent-1 or mate-polkit"));
    case dismissed:
        co_return why(
            QT_TRANSLATE_NOOP("AdministratorConsent", "the administrator's prompt was dismissed"));
    default:
        break;
    }
    co_return why(
        QT_TRANSLATE_NOOP("AdministratorConsent", "the administrator could not be asked (%1)"))
        .arg(ended.said.isEmpty() ? QStringLiteral("exit status %1").arg(ended.code) : ended.said);
}
