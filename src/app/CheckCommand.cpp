// SPDX-FileCopyrightText: 2026 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "CheckCommand.h"

#include <QLoggingCategory>

#include <cstdio>

namespace {

void explain(const QString &line)
{
    std::fprintf(stderr, "%s\n", qPrintable(line));
}

QString keyringLocked(std::chrono::milliseconds waited)
{
    return QStringLiteral("The keyring is locked or did not answer within %1 seconds: unlock it, "
                          "for example by logging in to the desktop, then run the check again.")
        .arg(waited.count() / 1000.0);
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

int CheckCommand::exec(AppServices::Options options)
{
    quietDiagnostics();
    if (!options.keyringTimeLimit)
        options.keyringTimeLimit = keyringTimeLimit;
    AppServices services(options);
    return QCoro::waitFor(run(services));
}

QCoro::Task<int> CheckCommand::run(AppServices &services)
{
    const FirebaseAccountService &accounts = services.accounts();
    if (!accounts.config()) {
        explain(accounts.configError());
        co_return Failed;
    }
    // Not "not signed in": the session may well be there, behind the unlock prompt.
    if (!accounts.currentAccount() &&
        accounts.keyringState() == AccountService::KeyringState::NotAnswering) {
        explain(keyringLocked(
            services.options().keyringTimeLimit.value_or(std::chrono::milliseconds{0})));
        co_return Failed;
    }
    if (!accounts.currentAccount() && !accounts.sessionReadError().isEmpty()) {
        explain(QStringLiteral("The remembered session could not be read from the keyring: ") +
                accounts.sessionReadError());
        co_return Failed;
    }
    if (!accounts.currentAccount()) {
        explain(QStringLiteral("Not signed in: open Tarnwick and sign in"));
        co_return NotSignedIn;
    }
    const DailyCycle::PassOutcome outcome = co_await services.dailyCycle().runPass(false);
    if (!outcome.runError.isEmpty()) {
        explain(QStringLiteral("The hosts file could not be changed: ") + outcome.runError);
        co_return Failed;
    }
    if (!outcome.lookupError.isEmpty()) {
        explain(QStringLiteral("Today's goals could not be read: ") + outcome.lookupError);
        co_return Failed;
    }
    co_return Done;
}
