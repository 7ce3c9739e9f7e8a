// SPDX-FileCopyrightText: 2027 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "StatusCommand.h"

#include "CheckCommand.h"
#include "base/ConsoleLine.h"
#include "goals/BlockingGate.h"
#include "goals/DayText.h"
#include "goals/SystemTimeZone.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// Reports the day's goals and the state of the site list once, as a line of text or a JSON object.
// exec() prepares the console output and builds the services, then waits on run(), which ends
// early when the sign-in check refuses. Otherwise read() gathers everything into one Status, which
// line() or json() formats without asking the services again. The error field ties the steps
// together: read() fills it for a failed load or for an unblocked list that the gate wants back,
// both formats show it, and run() takes the exit code from it.
QString listWord(StatusCommand::Status::List list)
{
    switch (list) {
    case StatusCommand::Status::List::Unblocked:
        return QStringLiteral("unblocked");
    case StatusCommand::Status::List::Empty:
        return QStringLiteral("empty");
    case StatusCommand::Status::List::Blocked:
        break;
    }
    return QStringLiteral("blocked");
}

} // namespace

QString StatusCommand::usageHint()
{
    return QCoreApplication::translate("StatusCommand",
                                       "Usage: tarnwick [options] status [--json]");
}

QString StatusCommand::line(const Status &status)
{
    // An unread day carries its reason here, so the bracketed error at the end is only for days
    // that were read.
    const QString goals =
        status.goalsRead
            ? QStringLiteral("%1/%2 goals").arg(status.goalsDone).arg(status.goalsTotal)
            : QStringLiteral("?/? goals (not read: %1)").arg(status.error);
    const QString sites = status.sites == 0   ? QStringLiteral("no sites")
                          : status.sites == 1 ? QStringLiteral("1 site")
                                              : QStringLiteral("%1 sites").arg(status.sites);
    QStringList parts{goals};
    if (status.list != Status::List::Empty)
        parts << listWord(status.list);
    parts << sites;
    QString text = parts.join(QStringLiteral(" · "));
    // A read that worked but a list the day's decision does not hold.
    if (status.goalsRead && !status.error.isEmpty())
        text += QStringLiteral(" (") + status.error + QLatin1Char(')');
    return text;
}

QByteArray StatusCommand::json(const Status &status)
{
    // Both count keys stay when the goals were not read, but hold null, so a script cannot take a
    // failed read for 0 of 0 goals.
    QJsonObject object{
        {QStringLiteral("goalsRead"), status.goalsRead},
        {QStringLiteral("goalsDone"),
         status.goalsRead ? QJsonValue(status.goalsDone) : QJsonValue()},
        {QStringLiteral("goalsTotal"),
         status.goalsRead ? QJsonValue(status.goalsTotal) : QJsonValue()},
        {QStringLiteral("list"), listWord(status.list)},
        {QStringLiteral("sites"), status.sites},
        {QStringLiteral("day"), status.day.toString(Qt::ISODate)},
    };
    if (!status.error.isEmpty())
        object.insert(QStringLiteral("error"), status.error);
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

int StatusCommand::exec(AppServices::Options options, bool json)
{
    CheckCommand::quietDiagnostics();
    moveDiagnosticLinesToStandardError();
    if (!options.keyringTimeLimit)
        options.keyringTimeLimit = CheckCommand::keyringTimeLimit;
    AppServices services(options);
    return QCoro::waitFor(run(services, json));
}

QCoro::Task<StatusCommand::Status> StatusCommand::read(AppServices &services)
{
    DailyGoals &goals = services.dailyGoals();
    // Set before the load, so that loadToday() already runs read-only.
    goals.setReadOnly(true);
    const QString loadError = co_await goals.loadToday();

    Status status;
    status.sites = int(services.blockList().sites().size());
    status.goalsRead = loadError.isEmpty();
    status.day = status.goalsRead ? goals.day() : DayText::dayOf(services.options().clock());
    if (status.goalsRead)
        status.countGoals(goals.record());
    else
        status.error = loadError;

    // The gate's facts as a pass would have them after this read, on the stored state.
    const QDateTime dayStart = status.day.startOfDay(SystemTimeZone::zone());
    BlockingGate::Facts facts = services.dailyCycle().gateFacts(DayText::of(dayStart));
    // The stored facts give way to what this read found; a failed load leaves both false, whatever
    // was stored.
    facts.recordRead = status.goalsRead;
    facts.goalsCompleteToday = status.goalsRead && goals.recordComplete();
    // What the hosts file holds, whatever the gate now wants of it.
    status.list = DayStatus::listOf(status.sites, facts);
    // With 3 of 5 goals done and the list unblocked, a gate that wants the list back sets error
    // here, and run() returns Failed. Testing goalsRead keeps a load error from being replaced.
    if (status.list == Status::List::Unblocked && status.goalsRead &&
        BlockingGate::decide(facts).listInHostsFile)
        status.error = QStringLiteral("today's goals are not complete: the next check blocks "
                                      "the list");
    co_return status;
}

QCoro::Task<int> StatusCommand::run(AppServices &services, bool json)
{
    if (const std::optional<int> refused = CheckCommand::refuseUnlessSignedIn(services))
        co_return *refused;
    const Status status = co_await read(services);
    // Printed whatever the exit code will be, so a failing status still shows. The class name is
    // needed because the parameter json hides the method.
    printDataLine(json ? QString::fromUtf8(StatusCommand::json(status)) : line(status));
    co_return status.error.isEmpty() ? Done : Failed;
}
