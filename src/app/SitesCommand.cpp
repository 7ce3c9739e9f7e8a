// SPDX-FileCopyrightText: 2026 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "SitesCommand.h"

#include "CheckCommand.h"
#include "base/ConsoleLine.h"
#include "blocking/SiteName.h"
#include "blocking/SortedSiteList.h"

#include <QCoreApplication>

namespace {

using Action = SitesCommand::Request::Action;

// One site a line on standard output, and nothing else there: `tarnwick sites | wc -l`
// counts them. In the window's order, named as the window names them.
void printSites(BlockList &list)
{
    // The hint is no site, so it goes through explain() and not printDataLine(); the loop below
    // then prints nothing.
    if (list.count() == 0)
        CheckCommand::explain(QCoreApplication::translate(
            "SitesCommand", "No websites blocked. Add one with: tarnwick sites add NAME"));
    // A sorting model laid over the list for this call only; the list keeps its own order.
    SortedSiteList sorted;
    sorted.setSourceModel(&list);
    for (int row = 0; row < sorted.rowCount(); ++row) {
        const QModelIndex index = sorted.index(row, 0);
        QString line = index.data(SortedSiteList::DisplayNameRole).toString();
        // A problem wins over waiting, so a line has at most one note: a waiting site without a
        // problem reads "example.org (not blocked yet)".
        const QString problem = index.data(BlockList::ProblemRole).toString();
        if (!problem.isEmpty())
            line += QStringLiteral(" (") + problem + QLatin1Char(')');
        else if (index.data(BlockList::WaitingRole).toBool())
            line += QStringLiteral(" (") +
                    QCoreApplication::translate("SitesCommand", "not blocked yet") +
                    QLatin1Char(')');
        printDataLine(line);
    }
}

// The window's line for a removal; here there is no Undo, so it says how to add it back.
QString removedLine(const QString &site)
{
    // The first place shows the site's display form, the second the plain host, which is what the
    // user is to type back. Both are filled in one call, so a percent sign in the first cannot be
    // taken for the second place.
    return QCoreApplication::translate("SitesCommand",
                                       "%1 was removed from your list on every computer. To add "
                                       "it back: tarnwick sites add %2")
        .arg(SiteName::displayForm(site), site);
}

QString notCompleteLine(const QString &site)
{
    return QCoreApplication::translate("SitesCommand",
                                       "%1 stays blocked until today's goals are complete.")
        .arg(site);
}

QString notListedLine(const QString &site)
{
    return QCoreApplication::translate("SitesCommand", "%1 is not in the list.").arg(site);
}

QString hostsFailedLine(const QString &why)
{
    return QCoreApplication::translate("SitesCommand", "The hosts file could not be changed: ") +
           why;
}

QString addedAgainLine(const QString &site)
{
    return QCoreApplication::translate("SitesCommand",
                                       "%1 was added again on another computer meanwhile; "
                                       "it stays blocked")
        .arg(site);
}

} // namespace

// Gives either a request or the text that says why there is none. The checks run from the verb to
// the number of words to the site's name, and the first that fails decides the text. No words at
// all give the default request.
std::variant<SitesCommand::Request, QString> SitesCommand::parse(const QStringList &words)
{
    Request request;
    if (words.isEmpty())
        return request;
    const QString &verb = words.first();
    if (verb == QLatin1String("add"))
        request.action = Action::Add;
    else if (verb == QLatin1String("remove"))
        request.action = Action::Remove;
    else
        return QCoreApplication::translate("SitesCommand", "Unknown sites command '%1'.").arg(verb);
    // "add" alone is one word and ends here; "add a.org b.org" is three and ends at the next
    // check, which names b.org.
    if (words.size() < 2)
        return QCoreApplication::translate("SitesCommand", "Missing the site after '%1'.")
            .arg(verb);
    if (words.size() > 2)
        return QCoreApplication::translate("SitesCommand", "Unexpected argument '%1'.")
            .arg(words.at(2));
    const SiteName::Checked site = SiteName::check(words.at(1));
    if (!site.ok())
        return site.refusal;
    // The checked host is kept, not the word as typed, because run() looks for exactly this text
    // in the list.
    request.site = site.host;
    return request;
}

QString SitesCommand::usageHint()
{
    return QCoreApplication::translate("SitesCommand",
                                       "Usage: tarnwick [options] sites [add NAME | remove NAME]");
}

// The options are taken by value, since a missing keyring limit is filled in below.
int SitesCommand::exec(AppServices::Options options, const Request &request)
{
    // Both calls come before the services are made, so that what these log on starting does not
    // mix with the site lines on standard output.
    CheckCommand::quietDiagnostics();
    moveDiagnosticLinesToStandardError();
    if (!options.keyringTimeLimit)
        options.keyringTimeLimit = CheckCommand::keyringTimeLimit;
    AppServices services(options);
    // waitFor runs an event loop until the coroutine ends; the services live in this frame and so
    // outlast it.
    return QCoro::waitFor(run(services, request));
}

// Returns the exit code. An add changes the list first and then runs the pass, which carries the
// change out; a listing or a removal runs the pass first, as it needs the state the pass brings
// in. A removal then goes through the gate, the local change and a sync, and each failure ends the
// command with its reason. The list is printed only at the end of a path.
QCoro::Task<int> SitesCommand::run(AppServices &services, Request request)
{
    // A value here is the exit code of a refusal; nothing has been changed yet.
    if (const std::optional<int> refused = CheckCommand::refuseUnlessSignedIn(services))
        co_return *refused;
    BlockList &list = services.blockList();
    SiteListSync &sync = services.siteSync();

    if (request.action == Action::Add) {
        // A site already listed is no error: the add is skipped, and the pass and the printing go
        // on as usual.
        if (!list.sites().contains(request.site)) {
            // Listed first; the check's block writes it (unless the list is unblocked for a
            // completed day, as in the window) and its sync uploads it.
            const bool added = co_await list.addSite(request.site, false);
            // A failed add ends before the pass, with the list's own reason.
            if (!added) {
                CheckCommand::explain(list.errorText());
                co_return GoalsCommand::Failed;
            }
        }
        const int passed = co_await CheckCommand::runPass(services);
        // Asked after the pass, and before printing: while the question of keeping the list is
        // open, the command fails whatever the pass returned.
        if (sync.askToKeep()) {
            CheckCommand::explain(SiteListSync::keptForAnotherAccountLine());
            co_return GoalsCommand::Failed;
        }
        printSites(list);
        // The list is printed even after a pass that did not succeed; only the exit code tells.
        co_return passed;
    }

    // The pass brings the cloud list in and says whether the day's goals are complete.
    const int passed = co_await CheckCommand::runPass(services);
    if (sync.askToKeep()) {
        CheckCommand::explain(SiteListSync::keptForAnotherAccountLine());
        co_return GoalsCommand::Failed;
    }
    if (request.action == Action::List) {
        printSites(list);
        co_return passed;
    }
    // A listing can do with an incomplete pass, but a removal cannot: the checks below rest on
    // what the pass found out.
    if (passed != CheckCommand::Done)
        co_return passed;
    // Looked up only after the pass, so a site that was added on another computer and came in with
    // it can be removed too.
    if (!list.sites().contains(request.site)) {
        CheckCommand::explain(notListedLine(request.site));
        co_return GoalsCommand::Failed;
    }
    DailyCycle &cycle = services.dailyCycle();
    // The gate stands before both ways of removing, so an unfinished day leaves the list as it
    // was.
    if (!cycle.mayUnblockNow()) {
        CheckCommand::explain(notCompleteLine(request.site));
        co_return GoalsCommand::Failed;
    }
    // While the list is in the hosts file, the site has to come out of there as well, which can
    // fail. Otherwise there is nothing to take out, and it is only dropped from the list.
    if (cycle.listInHostsFile()) {
        const bool removed = co_await list.unblockSite(request.site);
        if (!removed) {
            CheckCommand::explain(hostsFailedLine(list.errorText()));
            co_return GoalsCommand::Failed;
        }
    } else {
        list.forgetSite(request.site);
    }
    // The removal's own sync deletes the document; this waits for it.
    const SiteListSync::Outcome synced = co_await sync.sync();
    // The site is already gone from the list here; a sync error still makes the command fail, so
    // that the line about every computer is not printed.
    if (!synced.error.isEmpty()) {
        CheckCommand::explain(synced.error);
        co_return GoalsCommand::Failed;
    }
    // Added again elsewhere meanwhile: an add and a removal at once end blocked.
    if (list.sites().contains(request.site)) {
        CheckCommand::explain(addedAgainLine(request.site));
        co_return GoalsCommand::Failed;
    }
    // Reached only when the sync gave no error and the site is still absent, which is what the
    // message claims.
    CheckCommand::explain(removedLine(request.site));
    printSites(list);
    co_return GoalsCommand::Done;
}
