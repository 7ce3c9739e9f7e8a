#include "CheckCommand.h"

#include <QLoggingCategory>

#include <cstdio>

namespace {

void explain(const QString &line)
{
    std::fprintf(stderr, "%s\n", qPrintable(line));
}

} // namespace

int CheckCommand::exec(const AppServices::Options &options)
{
    // A timer's run leaves one line on failure, not the notes a window's run writes (a
    // session that could not be checked now, a build tree's helper). Warnings stay, and
    // QT_LOGGING_RULES still wins.
    QLoggingCategory::setFilterRules(QStringLiteral("tarnwick.*.info=false"));
    AppServices services(options);
    return QCoro::waitFor(run(services));
}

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
