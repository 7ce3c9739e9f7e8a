/*
 * Keeps the blocked-site list in step with the stored preferences and the hosts file, and blocks
 * or unblocks the whole list as the goals' status changes. A lookup's answer goes to
 * applyGoalsStatus(), which unblocks when the goals are complete and otherwise re-blocks. Each
 * successful whole-list run stores its day, and later passes on that day skip it. Hosts runs
 * finish through completions that can outlive the view, so these hold a guarded pointer to it and
 * a plain pointer to the preferences, which must outlive every run.
 */
#include "ContentView.h"

#include "SiteBlocker.h"
#include "SiteName.h"
#include "accounts/AuthenticationViewModel.h"
#include "services/AccountService.h"
#include "services/ConsoleLine.h"
#include "services/Logging.h"
#include "services/PreferenceKeys.h"
#include "services/PreferencesStore.h"
#include "services/ServiceRegistry.h"

namespace {

ContentView::Dependencies fromRegistry()
{
    const ServiceRegistry &registry = ServiceRegistry::instance();
    return {registry.preferences, registry.siteBlocker, registry.accounts, registry.goalLookups,
            registry.clock};
}

// Accepts a QStringList, the type saveBlockedWebsites() hands over, as well as a QVariantList; a
// missing value or any other type reads as an empty list.
QStringList storedList(const PreferencesStore &preferences)
{
    const QVariant stored = preferences.object(PreferenceKeys::blockedWebsites);
    if (stored.typeId() != QMetaType::QVariantList && stored.typeId() != QMetaType::QStringList)
        return {};
    QStringList sites;
    for (const QVariant &element : stored.toList()) {
        // One element of another kind drops the whole list.
        if (element.typeId() != QMetaType::QString)
            return {};
        sites.append(element.toString());
    }
    return sites;
}

} // namespace

ContentView::ContentView(QObject *parent) : ContentView(fromRegistry(), parent) {}

ContentView::ContentView(Dependencies dependencies, QObject *parent)
    : QObject(parent), m_deps(std::move(dependencies))
{
    // Only these two pointers are required: accounts and goalLookups are tested before use. The
    // clock is called untested, so a replacement for the default must be callable.
    Q_ASSERT(m_deps.preferences && m_deps.siteBlocker);
    m_blockedWebsites = loadBlockedWebsites();
}

void ContentView::setAuthViewModel(AuthenticationViewModel *model)
{
    if (m_authViewModel == model)
        return;
    // Without this, a replaced model that is still alive would go on triggering
    // accountLineChanged.
    if (m_authViewModel)
        disconnect(m_authViewModel, nullptr, this, nullptr);
    m_authViewModel = model;
    // The line's text comes from the account service, not from the model; the model's state change
    // is just the cue to read it again.
    if (model)
        connect(model, &AuthenticationViewModel::stateChanged, this,
                &ContentView::accountLineChanged);
    Q_EMIT authViewModelChanged();
    Q_EMIT accountLineChanged();
}

void ContentView::setWebsiteToBlock(const QString &text)
{
    if (m_websiteToBlock == text)
        return;
    m_websiteToBlock = text;
    Q_EMIT websiteToBlockChanged();
}

QString ContentView::accountLine() const
{
    if (m_deps.accounts) {
        const auto account = m_deps.accounts->currentAccount();
        if (account && account->emailAddress)
            return QStringLiteral("Signed in as: ") + *account->emailAddress;
    }
    return QStringLiteral("No user email available");
}

QStringList ContentView::loadBlockedWebsites() const
{
    return storedList(*m_deps.preferences);
}

void ContentView::saveBlockedWebsites()
{
    m_deps.preferences->setObject(m_blockedWebsites, PreferenceKeys::blockedWebsites);
}

void ContentView::addWebsite()
{
    const QString site = SiteName::normalized(m_websiteToBlock);
    if (site.isEmpty())
        return;

    if (m_goalsComplete) {
        // Written to the hosts file by the next re-block.
        setBlockedWebsites(m_blockedWebsites + QStringList{site});
        // Writes the member, so it must follow the update of the list.
        saveBlockedWebsites();
        setWebsiteToBlock(QString());
        return;
    }

    QPointer<ContentView> self(this);
    PreferencesStore *preferences = m_deps.preferences;
    m_deps.siteBlocker->blockWebsites(
        {site, QStringLiteral("www.") + site}, [self, preferences, site](bool ok) {
            // After a failure the list and the typed text stay as they were, so the user can try
            // again.
            if (!ok)
                return;
            if (!self) {
                // The screen went away meanwhile; the site is blocked, so keep it listed
                // where the next screen will find it.
                preferences->setObject(storedList(*preferences) + QStringList{site},
                                       PreferenceKeys::blockedWebsites);
                return;
            }
            // Appends to the list as it is when the run ends, not as it was at the start, so
            // changes made meanwhile are kept.
            self->setBlockedWebsites(self->m_blockedWebsites + QStringList{site});
            self->saveBlockedWebsites();
            self->setWebsiteToBlock(QString());
        });
}

// The site stays listed until the run has succeeded; a failed run changes neither the list nor the
// preferences.
void ContentView::unblockWebsite(const QString &site)
{
    const QString normalized = SiteName::normalized(site);
    QPointer<ContentView> self(this);
    PreferencesStore *preferences = m_deps.preferences;
    m_deps.siteBlocker->unblockWebsites(
        {normalized, site}, [self, preferences, normalized](bool ok) {
            if (!ok)
                return;
            if (!self) {
                QStringList sites = storedList(*preferences);
                sites.removeAll(normalized);
                preferences->setObject(sites, PreferenceKeys::blockedWebsites);
                return;
            }
            QStringList sites = self->m_blockedWebsites;
            // Removes every equal entry, so duplicates go together.
            sites.removeAll(normalized);
            self->setBlockedWebsites(sites);
            self->saveBlockedWebsites();
        });
}

QString ContentView::today() const
{
    return DayText::of(m_deps.clock());
}

void ContentView::checkGoalsOnAppear()
{
    // A stored achievement of today counts at once, before the lookup answers, so addWebsite()
    // already skips its hosts run. The lookup still follows, and its answer replaces this value.
    const auto achieved = m_deps.preferences->string(PreferenceKeys::goalsAchievedHistory);
    if (achieved && *achieved == today())
        setGoalsComplete(true);
    startLookup();
}

void ContentView::syncGoals()
{
    startLookup();
}

void ContentView::startLookup()
{
    if (!m_deps.goalLookups) {
        qCWarning(lcGoals) << "no goal lookup available; treating goals as not complete";
        // Not complete leads to the re-block, so sites stay blocked when nothing can tell the
        // goals' status.
        applyGoalsStatus(false);
        return;
    }
    GoalStatusLookup *lookup = m_deps.goalLookups();
    QPointer<ContentView> self(this);
    lookup->fetchGoalsStatus([self](bool allGoalsComplete) {
        if (self)
            self->applyGoalsStatus(allGoalsComplete);
    });
}

void ContentView::applyGoalsStatus(bool allGoalsComplete)
{
    printLine(QStringLiteral("All Goals Complete: ") +
              (allGoalsComplete ? QStringLiteral("true") : QStringLiteral("false")));
    // Set before the early returns below, so the screen follows the answer even when no run is
    // needed.
    setGoalsComplete(allGoalsComplete);
    if (!allGoalsComplete) {
        reblockIfNeeded();
        return;
    }

    const auto lastUnblock = m_deps.preferences->string(PreferenceKeys::lastUnblockDate);
    printLine(lastUnblock ? *lastUnblock : QStringLiteral("no date"));
    if (lastUnblock && *lastUnblock == today())
        return;
    if (m_unblockRunning) {
        qCInfo(lcGoals) << "an unblock of the whole list is already running";
        return;
    }

    // Set before the call: a completion that ran inside it would clear the flag first, and setting
    // it afterwards would leave it stuck at true.
    m_unblockRunning = true;
    QPointer<ContentView> self(this);
    PreferencesStore *preferences = m_deps.preferences;
    // Copied so that the completion can ask for the day without the view. The day is taken when
    // the run ends: one started at 23:59 and finished at 00:01 is stored under the new day.
    const Clock clock = m_deps.clock;
    m_deps.siteBlocker->unblockWebsites(m_blockedWebsites, [self, preferences, clock](bool ok) {
        if (self)
            self->m_unblockRunning = false;
        // A failed run stores no day, so the next pass with complete goals tries again.
        if (ok) {
            preferences->setObject(DayText::of(clock()), PreferenceKeys::lastUnblockDate);
            printLine(QStringLiteral("All websites unblocked."));
        }
        if (self)
            self->setUnblockSuccessful(ok);
    });
}

void ContentView::reblockIfNeeded()
{
    printLine(QStringLiteral("checking to reblock"));
    const auto lastBlocked = m_deps.preferences->string(PreferenceKeys::lastBlockedDate);
    if (lastBlocked && *lastBlocked == today()) {
        printLine(QStringLiteral("already blocked today"));
        return;
    }
    if (m_reblockRunning) {
        qCInfo(lcGoals) << "a re-block of the whole list is already running";
        return;
    }

    m_reblockRunning = true;
    QPointer<ContentView> self(this);
    PreferencesStore *preferences = m_deps.preferences;
    const Clock clock = m_deps.clock;
    m_deps.siteBlocker->blockWebsites(m_blockedWebsites, [self, preferences, clock](bool ok) {
        // Cleared after a failure too; otherwise this view could never start another re-block.
        if (self)
            self->m_reblockRunning = false;
        if (ok) {
            printLine(QStringLiteral("Websites re-blocked successfully."));
            preferences->setObject(DayText::of(clock()), PreferenceKeys::lastBlockedDate);
        }
        if (self)
            self->setBlockedSuccessful(ok);
    });
}

void ContentView::setGoalsComplete(bool value)
{
    if (m_goalsComplete == value)
        return;
    m_goalsComplete = value;
    Q_EMIT goalsCompleteChanged();
}

// The flag starts as true, so a first successful run emits nothing and only a failure shows as a
// change.
void ContentView::setBlockedSuccessful(bool value)
{
    if (m_blockedSuccessful == value)
        return;
    m_blockedSuccessful = value;
    Q_EMIT blockedSuccessfulChanged();
}

void ContentView::setUnblockSuccessful(bool value)
{
    if (m_unblockSuccessful == value)
        return;
    m_unblockSuccessful = value;
    Q_EMIT unblockSuccessfulChanged();
}

// Compares contents and order, and only updates the view; callers save separately.
void ContentView::setBlockedWebsites(const QStringList &sites)
{
    if (m_blockedWebsites == sites)
        return;
    m_blockedWebsites = sites;
    Q_EMIT blockedWebsitesChanged();
}
