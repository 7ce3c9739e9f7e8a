// SPDX-FileCopyrightText: 2026 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "AppServices.h"

#include "DesktopNotifications.h"

#include "blocking/HostsFileLines.h"
#include "blocking/HostsHelperBlocker.h"
#include "blocking/SiteName.h"
#include "cloud/CloudConfigLoader.h"
#include "goals/ServerDay.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QFileInfo>

// Builds the application's services in one constructor and connects them, with Options replacing
// system parts such as the hosts file, secret store or clock. Later services take plain pointers
// to earlier ones, so the order of construction matters: the hosts blocker and configuration come
// first, then accounts and Firestore, then the block list, daily cycle and site sync, and last the
// session and goal views. Two signals tie them together at run time: signedOut clears or settles
// what belonged to the account, and passFinished refreshes the goals and their history. Two helper
// methods decide whether this run may use machine-wide features.
AppServices::AppServices(Options options)
    : m_options(std::move(options)), m_preferences(m_options.preferencesFile),
      m_secrets(m_options.keyringService, m_options.keyringTimeLimit),
      m_consent(m_options.consent.value_or(AdministratorConsent::defaultSetup())),
      m_noticeMemory(m_options.noticesFile)
{
    // A supplied object stays the caller's; only the one made here is owned. Other code can use
    // m_notifications without knowing which it is.
    if (m_options.notifications) {
        m_notifications = m_options.notifications;
    } else {
        m_ownNotifications = std::make_unique<DesktopNotifications>();
        m_notifications = m_ownNotifications.get();
    }
    HostsHelperBlocker::Setup hosts = HostsHelperBlocker::defaultSetup(m_options.hostsFile);
    hosts.elevationProgram = m_options.elevationProgram;
    // Kept as the concrete type until helperPath() has been read, so that the browser policies go
    // through the same helper as the hosts file. Only then does it move into m_hosts.
    auto blocker = std::make_unique<HostsHelperBlocker>(hosts);
    BrowserProtection::Setup browsers;
    browsers.elevationProgram = m_options.elevationProgram;
    browsers.helper = blocker->helperPath();
    browsers.authenticationAgents = hosts.authenticationAgents;
    browsers.root = m_options.browserPolicyRoot;
    browsers.recordPath = m_options.browserPolicyRecord;
    browsers.unavailableReason = browserPolicyUnavailableReason(m_options);
    m_browserProtection = std::make_unique<BrowserProtection>(browsers);
    m_hosts = std::move(blocker);
    ResolverModuleStatus::Setup resolver = m_options.resolverModule.value_or(
        ResolverModuleStatus::systemSetup(QCoreApplication::applicationFilePath()));
    // A supplied setup is left untouched. Otherwise a run with, say, /tmp/hosts names that file
    // here, while /etc/hosts leaves otherHostsFile as it was.
    if (!m_options.resolverModule &&
        QFileInfo(m_options.hostsFile).absoluteFilePath() != QLatin1String("/etc/hosts"))
        resolver.otherHostsFile = m_options.hostsFile;
    m_resolverModule = std::make_unique<ResolverModuleStatus>(resolver);

    CloudConfigLoader loader;
    loader.setExplicitPath(m_options.configFile);
    // When unset, the loader keeps its own search directories.
    if (m_options.configDirectories)
        loader.setSearchDirectories(*m_options.configDirectories);
    // Loaded once and copied into the lambda and the session below, so both work from the same
    // result and the file is not read again.
    const CloudConfigLoader::Result loaded = loader.load();
    // The account service and the Google client share this one store, whether supplied or our own.
    SecretStore *secrets = m_options.secretStore ? m_options.secretStore : &m_secrets;
    m_accounts =
        std::make_unique<FirebaseAccountService>(&m_network, secrets, [loaded] { return loaded; });
    if (m_options.waitForKeyring)
        m_accounts->startCloudServices();
    else
        m_accounts->startCloudServicesInBackground();

    // Without a usable configuration a default one is used, so the Google client and Firestore
    // client are built anyway and later code needs no null checks.
    const CloudConfig config = m_accounts->config().value_or(CloudConfig{});
    GoogleOAuthSettings google;
    google.clientId = config.googleClientId;
    google.clientSecret = config.googleClientSecret;
    google.authorizationEndpoint = config.googleAuthorizationEndpoint;
    google.tokenEndpoint = config.googleTokenEndpoint;
    // Must exist before its stored sign-in is loaded. In the branch that does not wait, the QCoro
    // task has already started and runs on after its handle is dropped; until it finishes,
    // hasStoredSignIn() is false.
    m_google = std::make_unique<GoogleOAuthAccountClient>(google, &m_network, secrets);
    // Start-up only: the keyring, not the network; a window does not wait for it either.
    if (m_options.waitForKeyring)
        QCoro::waitFor(m_google->loadStoredSignIn());
    else
        m_google->loadStoredSignIn();

    // The block list and the daily cycle share this one queue for their work on the hosts file.
    m_hostsQueue = std::make_unique<HostsRunQueue>(m_hosts.get());
    m_blockList = std::make_unique<BlockList>(&m_preferences, m_hostsQueue.get());
    m_firestore = std::make_unique<FirestoreClient>(m_accounts.get(),
                                                    config.firestoreDocumentsUrl(), &m_network);
    m_goalLookup =
        std::make_unique<FirestoreGoalLookup>(m_accounts.get(), m_firestore.get(), &m_preferences);
    m_dailyCycle = std::make_unique<DailyCycle>(
        m_goalLookup.get(), m_blockList.get(), m_hostsQueue.get(), &m_preferences, m_options.clock);
    m_cycleLock = std::make_unique<CycleLock>(m_options.cycleLockPath);
    m_dailyCycle->setCycleLock(m_cycleLock.get());
    m_siteSync = std::make_unique<SiteListSync>(m_accounts.get(), m_firestore.get(),
                                                m_blockList.get(), &m_preferences);
    // The site sync and the daily cycle need each other, so the sync asks through callbacks and
    // the cycle gets its pointer further down. The lambdas capture the raw cycle pointer, which
    // must stay valid while they can be called.
    m_siteSync->setListInHostsFile(
        [cycle = m_dailyCycle.get()] { return cycle->listInHostsFile(); });
    m_siteSync->setMayUnblock([cycle = m_dailyCycle.get()] { return cycle->mayUnblockNow(); });
    // The file is looked at on each call, not once at start-up, and the site counts as held if
    // either of its forms is there.
    m_siteSync->setHostsFileHolds([path = m_options.hostsFile](const QString &site) {
        return HostsFileLines::holdsAny(path, SiteName::bothForms(site));
    });
    // The day the goals are read for: the server's, when its clock and this one's differ.
    m_siteSync->setToday(
        [day = ServerDay(&m_firestore->serverClock(), m_options.clock)] { return day.today(); });
    m_dailyCycle->setSiteSync(m_siteSync.get());
    m_removalHold =
        std::make_unique<RemovalHold>(m_blockList.get(), &m_preferences, m_options.undoTime);
    // Asks the same question of the cycle as the site sync does, so both judge by one answer.
    m_removalHold->setListInHostsFile(
        [cycle = m_dailyCycle.get()] { return cycle->listInHostsFile(); });
    // The account's list follows a removal once its hold ends, and an undo in case another
    // process sent the delete meanwhile.
    QObject::connect(m_removalHold.get(), &RemovalHold::committed, m_siteSync.get(),
                     &SiteListSync::syncSoon);
    QObject::connect(m_removalHold.get(), &RemovalHold::restored, m_siteSync.get(),
                     &SiteListSync::syncSoon);

    AuthenticationViewModel::Dependencies session;
    session.accounts = m_accounts.get();
    session.google = m_google.get();
    session.preferences = &m_preferences;
    session.config = loaded;
    m_session = std::make_unique<AuthenticationViewModel>(session);
    // A new session starts from a fresh screen's state.
    QObject::connect(m_session.get(), &AuthenticationViewModel::signedOut, m_dailyCycle.get(),
                     &DailyCycle::reset);
    // Its line goes with the screen; the removal is the signed-out account's, sent when it
    // next syncs.
    QObject::connect(m_session.get(), &AuthenticationViewModel::signedOut, m_removalHold.get(),
                     &RemovalHold::commit);

    m_dailyGoals =
        std::make_unique<DailyGoals>(m_accounts.get(), m_firestore.get(), &m_preferences);
    m_dailyGoals->setClock(m_options.clock);
    m_dailyGoals->setConsent(&m_consent);
    // A window left open over midnight shows the new day's goals after its pass, and one
    // whose goals say otherwise than the record the pass read shows them again.
    QObject::connect(m_dailyCycle.get(), &DailyCycle::passFinished, m_dailyGoals.get(),
                     [goals = m_dailyGoals.get(), cycle = m_dailyCycle.get()] {
                         // goalsComplete() is read when the pass ends, not when the connection is
                         // made. The goals object is the context, so the connection goes when it
                         // does.
                         goals->reloadAfterPass(cycle->goalsComplete());
                     });
    // Keeps one account's goals from showing to the next.
    QObject::connect(m_session.get(), &AuthenticationViewModel::signedOut, m_dailyGoals.get(),
                     &DailyGoals::clear);

    m_goalHistoryLookup =
        std::make_unique<FirestoreGoalHistory>(m_accounts.get(), m_firestore.get());
    m_goalHistory = std::make_unique<GoalHistory>(m_goalHistoryLookup.get(), m_options.clock);
    QObject::connect(m_dailyCycle.get(), &DailyCycle::passFinished, m_goalHistory.get(),
                     &GoalHistory::refreshAfterPass);
    QObject::connect(m_session.get(), &AuthenticationViewModel::signedOut, m_goalHistory.get(),
                     &GoalHistory::clear);

    BackgroundCheck::Setup background =
        m_options.backgroundCheck.value_or(BackgroundCheck::defaultSetup());
    // A supplied setup keeps its own reason; only the default one is judged by this run's options.
    // The preferences are set in both cases.
    if (!m_options.backgroundCheck)
        background.unavailableReason =
            backgroundCheckUnavailableReason(m_options, QCoreApplication::applicationFilePath());
    background.preferences = &m_preferences;
    m_backgroundCheck = std::make_unique<BackgroundCheck>(background);
}

AppServices::~AppServices() = default;

// An empty result means the policies may be used. A run on /tmp/hosts gets the reason, unless it
// also names a browserPolicyRoot of its own. Relative paths are made absolute before the
// comparison, but symbolic links are not resolved.
QString AppServices::browserPolicyUnavailableReason(const Options &options)
{
    // A sandbox run keeps to its sandbox: the browsers' policies are the machine's own
    // (and, run as root, would be written without any prompt).
    if (options.browserPolicyRoot.isEmpty() &&
        QFileInfo(options.hostsFile).absoluteFilePath() != QLatin1String("/etc/hosts"))
        return QCoreApplication::translate(
            "AppServices", "Not for this run: it edits another hosts file (--hosts-file), while "
                           "the browsers' policies are the whole computer's.");
    return {};
}

// The checks run in order and the first obstacle is the one reported: another hosts file, then its
// own configuration, then a program that is not the installed one. An empty text means the
// background check is available.
QString AppServices::backgroundCheckUnavailableReason(const Options &options,
                                                      const QString &applicationPath)
{
    if (QFileInfo(options.hostsFile).absoluteFilePath() != QLatin1String("/etc/hosts"))
        return QCoreApplication::translate(
            "AppServices", "Not for this run: it edits another hosts file (--hosts-file), while "
                           "the background check edits /etc/hosts.");
    if (!options.configFile.isEmpty())
        return QCoreApplication::translate(
            "AppServices", "Not for this run: it reads its own configuration (--config), while "
                           "the background check reads the usual one.");
    const QFileInfo program(applicationPath);
    const QFileInfo installed(QStringLiteral(TARNWICK_INSTALLED_BINARY));
    // The plain paths are compared first, then those with symbolic links resolved, so a link to
    // the installed binary counts as installed. canonicalFilePath() is empty for a file that does
    // not exist, and without the isEmpty() test two missing files would pass as the same one.
    const bool isInstalled = program.absoluteFilePath() == installed.absoluteFilePath() ||
                             (!program.canonicalFilePath().isEmpty() &&
                              program.canonicalFilePath() == installed.canonicalFilePath());
    // The message names the folder, not the program: for /home/me/build/app it says
    // /home/me/build.
    if (!isInstalled)
        return QCoreApplication::translate(
                   "AppServices",
                   "Only an installed Tarnwick checks in the background; this one runs "
                   "from %1.")
            .arg(QFileInfo(applicationPath).absolutePath());
    return {};
}
