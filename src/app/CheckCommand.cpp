#include "CheckCommand.h"

#include "AppServices.h"

#include <cstdio>

namespace {

void explain(const QString &line)
{
    std::fprintf(stderr, "%s\n", qPrintable(line));
}

} // namespace

QCoro::Task<int> CheckCommand::run(AppServices &services)
{
    if (!services.accounts().currentAccount()) {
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
