// SPDX-FileCopyrightText: 2026 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "GoalsCommand.h"

#include "CheckCommand.h"
#include "base/ConsoleLine.h"

#include <QCoreApplication>
#include <QObject>

namespace {

using Action = GoalsCommand::Request::Action;

QString addHint()
{
    return QCoreApplication::translate("GoalsCommand", "Add one with: tarnwick goals add TEXT");
}

// One goal a line on standard output; what the list means beside that goes to standard
// error, so that `tarnwick goals | wc -l` counts the goals.
void printGoals(const DailyGoals &goals)
{
    const QList<DailyGoals::Goal> rows = goals.goals();
    if (rows.isEmpty())
        CheckCommand::explain(QCoreApplication::translate("GoalsCommand", "No goals for today. ") +
                              addHint());
    for (qsizetype i = 0; i < rows.size(); ++i)
        printDataLine(QStringLiteral("%1. [%2] %3")
                          .arg(QString::number(i + 1),
                               rows.at(i).done ? QStringLiteral("x") : QStringLiteral(" "),
                               rows.at(i).title));
    if (const QString elsewhere = goals.recordedElsewhere(); !elsewhere.isEmpty())
        CheckCommand::explain(elsewhere);
    if (goals.pending())
        CheckCommand::explain(QCoreApplication::translate(
            "GoalsCommand", "Not saved yet: there is no connection. The tick is kept on this "
                            "computer and sent by the next run of Tarnwick; until "
                            "then it does not count."));
}

void explainMistake(const QString &line, const QString &hint)
{
    CheckCommand::explain(line);
    CheckCommand::explain(hint);
}

// A number past the list is a mistake of the command line, as a number below 1 is; it is
// only known once the day is loaded. True when it was one, and said so.
bool explainMissingGoal(const DailyGoals &goals, const GoalsCommand::Request &request)
{
    if (request.action == Action::Add || request.number <= goals.count())
        return false;
    // Whole sentences, one for each count: English has no translation to pick plurals from.
    const QString line =
        goals.count() == 0 ? QCoreApplication::translate("GoalsCommand",
                                                         "There is no goal %1: today has no goals.")
                                 .arg(request.number)
        : goals.count() == 1
            ? QCoreApplication::translate("GoalsCommand", "There is no goal %1: today has 1 goal.")
                  .arg(request.number)
            : QCoreApplication::translate("GoalsCommand",
                                          "There is no goal %1: today has %2 goals.")
                  .arg(request.number)
                  .arg(goals.count());
    explainMistake(
        line, goals.count() == 0
                  ? addHint()
                  : QCoreApplication::translate("GoalsCommand", "List them with: tarnwick goals"));
    return true;
}

QCoro::Task<QString> change(DailyGoals &goals, const GoalsCommand::Request &request)
{
    const int row = request.number - 1;
    switch (request.action) {
    case Action::Add:
        return goals.add(request.title);
    case Action::Done:
    case Action::Undo:
        return goals.setDone(row, request.action == Action::Done);
    case Action::Remove:
    case Action::List:
        break;
    }
    return goals.remove(row);
}

// Sets `written` when a write makes the record complete or no longer complete; outside the
// coroutine, which keeps no lambda of its own.
QMetaObject::Connection watchRecord(DailyGoals &goals, bool &written)
{
    return QObject::connect(&goals, &DailyGoals::completenessChanged, &goals,
                            [&written] { written = true; });
}

} // namespace

std::variant<GoalsCommand::Request, QString> GoalsCommand::parse(const QStringList &words)
{
    Request request;
    if (words.isEmpty())
        return request;
    const QString &verb = words.first();
    const QStringList rest = words.mid(1);
    if (verb == QLatin1String("add")) {
        request.action = Action::Add;
        request.title = rest.join(QLatin1Char(' ')).trimmed();
        if (request.title.isEmpty())
            return QCoreApplication::translate("GoalsCommand",
                                               "Missing the goal's text after 'add'.");
        return request;
    }
    if (verb == QLatin1String("done"))
        request.action = Action::Done;
    else if (verb == QLatin1String("undo"))
        request.action = Action::Undo;
    else if (verb == QLatin1String("remove"))
        request.action = Action::Remove;
    else
        return QCoreApplication::translate("GoalsCommand", "Unknown goals command '%1'.").arg(verb);
    if (rest.isEmpty())
        return QCoreApplication::translate("GoalsCommand", "Missing the goal's number after '%1'.")
            .arg(verb);
    if (rest.size() > 1)
        return QCoreApplication::translate("GoalsCommand", "Unexpected argument '%1'.")
            .arg(rest.at(1));
    bool number = false;
    request.number = rest.first().toInt(&number);
    if (!number || request.number < 1)
        return QCoreApplication::translate(
                   "GoalsCommand", "'%1' is not a goal's number: goals are numbered from 1.")
            .arg(rest.first());
    return request;
}

QString GoalsCommand::usageHint()
{
    return QCoreApplication::translate(
        "GoalsCommand", "Usage: tarnwick [options] goals [add TEXT | done N | undo N | remove N]");
}

int GoalsCommand::exec(AppServices::Options options, const Request &request)
{
    CheckCommand::quietDiagnostics();
    moveDiagnosticLinesToStandardError();
    if (!options.keyringTimeLimit)
        options.keyringTimeLimit = CheckCommand::keyringTimeLimit;
    AppServices services(options);
    return QCoro::waitFor(run(services, request));
}

QCoro::Task<int> GoalsCommand::run(AppServices &services, Request request)
{
    if (const std::optional<int> refused = CheckCommand::refuseUnlessSignedIn(services))
        co_return *refused;
    DailyGoals &goals = services.dailyGoals();

    // Also a tick kept from an earlier run without a connection, which the load sends first.
    bool written = false;
    const QMetaObject::Connection watch = watchRecord(goals, written);
    const QString loadError = co_await goals.loadToday();
    if (!loadError.isEmpty()) {
        QObject::disconnect(watch);
        CheckCommand::explainDropped(services);
        CheckCommand::explain(loadError);
        co_return Failed;
    }
    if (request.action != Action::List && explainMissingGoal(goals, request)) {
        QObject::disconnect(watch);
        CheckCommand::explainDropped(services);
        co_return UsageMistake;
    }
    if (request.action != Action::List) {
        const QString changeError = co_await change(goals, request);
        if (!changeError.isEmpty()) {
            QObject::disconnect(watch);
            CheckCommand::explainDropped(services);
            CheckCommand::explain(changeError);
            co_return Failed;
        }
    }
    QObject::disconnect(watch);
    // What another computer changed shows in this computer's open windows too.
    if (request.action == Action::List)
        goals.tellWindowsIfNewer();
    printGoals(goals);
    // A kept change dropped by the load or by this change: the command did not do all it
    // was asked to.
    const bool dropped = CheckCommand::explainDropped(services);
    // As in the window: a write that changes whether the day is complete decides it at
    // once, blocking again after an untick as well as unblocking after the last tick.
    if (written) {
        const int passed = co_await CheckCommand::runPass(services);
        co_return dropped ? int(Failed) : passed;
    }
    co_return dropped ? int(Failed) : int(Done);
}
