// SPDX-FileCopyrightText: 2026 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "CheckCommand.h"

#include "Notifier.h"
#include "UnblockOffer.h"
#include "base/Logging.h"
#include "blocking/SiteListSync.h"

#include <QCoreApplication>
#include <QLocale>
#include <QLoggingCategory>

#include <cstdio>

namespace {

QString keyringLocked(std::chrono::milliseconds waited)
{
    return QCoreApplication::translate(
               "CheckCommand",
               "The keyring is locked or did not answer within %1 seconds: unlock it, for "
               "example by logging in to the desktop, then run the check again.")
        .arg(QLocale().toString(waited.count() / 1000.0));
}

QString unsentLine(const QString &why)
{
    return QCoreApplication::translate("CheckCommand",
                                       "A tick kept on this computer is not saved yet: %1")
        .arg(why);
}

} // namespace

void CheckCommand::quietDiagnostics()
{
    // A timer's run leaves one line on failure and nothing else: not the notes a window's
    // run writes (a session that could not be checked now, a build tree's helper), nor the
    // warnings whose cause that line names (a missing configuration, a locked keyring).
    // QT_LOGGING_RULES still wins, for a look at the details.
    QLoggingCategory::setFilterRules(
        QStringLiteral("*.info=false\n*.warning=false\n*.critical=false"));
}

int CheckCommand::exec(AppServices::Options options, Unblock unblock)
{
    quietDiagnostics();
    if (!options.keyringTimeLimit)
        options.keyringTimeLimit = keyringTimeLimit;
    AppServices services(options);
    return QCoro::waitFor(run(services, unblock));
}

void CheckCommand::explain(const QString &line)
{
    std::fprintf(stderr, "%s\n", qPrintable(line));
}

QCoro::Task<int> CheckCommand::run(AppServices &services, Unblock unblock)
{
    if (const std::optional<int> refused = refuseUnlessSignedIn(services))
        co_return *refused;
    // Asked while the kept ticks go: one call, which the pass does not wait for.
    QCoro::Task<bool> present = services.notifications().available();
    // A tick kept while there was no connection reaches the record before it is read; a
    // failure here leaves it kept, for the next run.
    const QString unsent = co_await services.dailyGoals().sendPending();
    if (!unsent.isEmpty())
        qCInfo(lcGoals) << "A kept goal tick is still not saved:" << unsent;
    const bool notifications = co_await std::move(present);
    services.dailyCycle().setUnblockWithheld(notifications && unblock == Unblock::Offer);
    const int passed = co_await runPass(services);
    // The file holds what the gate decided (the sites blocked); the choice is still the user's.
    if (services.siteSync().askToKeep())
        explain(SiteListSync::keptForAnotherAccountLine());
    // The window's grey line under the list, for a look with QT_LOGGING_RULES.
    if (!services.blockList().sites().isEmpty())
        qCInfo(lcBlocking).noquote() << services.resolverModule().text();
    const QStringList dropped = services.dailyGoals().takeDropped();
    for (const QString &line : dropped)
        explain(line);
    if (notifications) {
        QStringList notSaved = dropped;
        if (!unsent.isEmpty())
            notSaved.prepend(unsentLine(unsent));
        co_await notify(services, notSaved);
    }
    if (!dropped.isEmpty())
        co_return Failed;
    co_return passed;
}

bool CheckCommand::explainDropped(AppServices &services)
{
    const QStringList lines = services.dailyGoals().takeDropped();
    for (const QString &line : lines)
        explain(line);
    return !lines.isEmpty();
}

QCoro::Task<> CheckCommand::notify(AppServices &services, QStringList notSaved)
{
    Notifier notifier(&services.notifications(), &services.noticeMemory());
    const bool offer =
        co_await notifier.tell(Notifier::factsOf(services, notSaved), Notifier::Offer::Elsewhere);
    // The offer outlives this run, to hear the user's answer.
    if (offer && !co_await UnblockOffer::start(services.options()))
        services.noticeMemory().forget(NoticeDecision::Kind::GoalsDone);
}

std::optional<int> CheckCommand::refuseUnlessSignedIn(AppServices &services)
{
    const FirebaseAccountService &accounts = services.accounts();
    if (!accounts.config()) {
        explain(accounts.configError());
        return Failed;
    }
    // Not "not signed in": the session may well be there, behind the unlock prompt.
    if (!accounts.currentAccount() &&
        accounts.keyringState() == AccountService::KeyringState::NotAnswering) {
        explain(keyringLocked(
            services.options().keyringTimeLimit.value_or(std::chrono::milliseconds{0})));
        return Failed;
    }
    if (!accounts.currentAccount() && !accounts.sessionReadError().isEmpty()) {
        explain(QCoreApplication::translate(
                    "CheckCommand", "The remembered session could not be read from the keyring: ") +
                accounts.sessionReadError());
        return Failed;
    }
    if (!accounts.currentAccount()) {
        explain(QCoreApplication::translate("CheckCommand",
                                            "Not signed in: open Tarnwick and sign in"));
        return NotSignedIn;
    }
    return std::nullopt;
}

QCoro::Task<int> CheckCommand::runPass(AppServices &services)
{
    const DailyCycle::PassOutcome outcome = co_await services.dailyCycle().runPass(false);
    if (!outcome.runError.isEmpty()) {
        // The run's own "Error: " line has said it in English already: this one says it in
        // the user's words, and a dismissed prompt as no failure of the file.
        const DailyCycle &cycle = services.dailyCycle();
        const QString changeFailed =
            QCoreApplication::translate("CheckCommand", "The hosts file could not be changed: ");
        if (!cycle.runErrorText().isEmpty())
            explain(changeFailed + cycle.runErrorText());
        else if (!cycle.noticeText().isEmpty())
            explain(cycle.noticeText());
        else
            explain(changeFailed + outcome.runError);
        co_return Failed;
    }
    if (!outcome.lookupError.isEmpty()) {
        explain(QCoreApplication::translate("CheckCommand", "Today's goals could not be read: ") +
                outcome.lookupError);
        co_return Failed;
    }
    // The decision stood on the list as it was here; the account's changes wait.
    if (!outcome.syncError.isEmpty()) {
        explain(outcome.syncError);
        co_return Failed;
    }
    co_return Done;
}
