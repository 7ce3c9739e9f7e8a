// SPDX-FileCopyrightText: 2026 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "BackgroundCheck.h"
#include "NoticeMemory.h"
#include "NotificationService.h"
#include "accounts/AuthenticationViewModel.h"
#include "accounts/FirebaseAccountService.h"
#include "accounts/GoogleOAuthAccountClient.h"
#include "blocking/AdministratorConsent.h"
#include "blocking/BlockList.h"
#include "blocking/BrowserProtection.h"
#include "blocking/HostsHelperBlocker.h"
#include "blocking/HostsRunQueue.h"
#include "blocking/RemovalHold.h"
#include "blocking/ResolverModuleStatus.h"
#include "blocking/SiteBlocker.h"
#include "blocking/SiteListSync.h"
#include "cloud/FirestoreClient.h"
#include "goals/CycleLock.h"
#include "goals/DailyCycle.h"
#include "goals/DailyGoals.h"
#include "goals/FirestoreGoalHistory.h"
#include "goals/FirestoreGoalLookup.h"
#include "goals/GoalHistory.h"
#include "storage/JsonPreferencesStore.h"
#include "storage/KeychainSecretStore.h"

#include <QNetworkAccessManager>

#include <chrono>
#include <memory>
#include <optional>

// The composition root: the real services of one run, created once and wired together.
// The application entry and the end-to-end tests build the same thing.
class AppServices
{
public:
    struct Options
    {
        QString hostsFile = QStringLiteral("/etc/hosts");
        QString configFile;
        // Where to look for a configuration when no file is named; none for
        // CloudConfigLoader::defaultSearchDirectories().
        std::optional<QStringList> configDirectories;
        QString elevationProgram = HostsHelperBlocker::defaultElevationProgram();
        QString preferencesFile = JsonPreferencesStore::defaultFilePath();
        QString keyringService = QStringLiteral("Tarnwick");
        // How long a keyring call may take; none to wait as long as it takes (a window,
        // where someone can answer the keyring's unlock prompt).
        std::optional<std::chrono::milliseconds> keyringTimeLimit;
        Clock clock = DayText::systemClock();
        // Shared by every Tarnwick process of the user: one daily pass at a time.
        QString cycleLockPath = CycleLock::defaultPath();
        // How often a window looks whether the local day changed.
        std::chrono::milliseconds dayWatchInterval = std::chrono::seconds(30);
        // How long a row's Unblock can be undone before the removal reaches the account.
        std::chrono::milliseconds undoTime = RemovalHold::defaultHoldTime;
        // How often an open window reads today's record again, for what other computers
        // ticked or unticked.
        std::chrono::milliseconds recordFollowInterval = std::chrono::minutes(1);
        // How long the application, without a window, waits for the panel that showed its
        // status icon to come back before it quits.
        std::chrono::milliseconds panelGoneWait = std::chrono::seconds(10);
        // How the background check is switched; none for BackgroundCheck::defaultSetup().
        // Its preferences are always these services' own.
        std::optional<BackgroundCheck::Setup> backgroundCheck;
        // Wait for the keyring's answer before going on: what `tarnwick --check` needs. A
        // window goes on at once and follows the session when the keyring answers.
        bool waitForKeyring = true;
        // Tests: keeps the sessions instead of the desktop keyring; not owned.
        SecretStore *secretStore = nullptr;
        // Tests: the browsers' policy files and the helper's record of them under this
        // directory (the helper's --root); empty for the machine's own.
        QString browserPolicyRoot;
        // Tests: the helper's record that tells whether the policies are on; empty for the
        // one under browserPolicyRoot.
        QString browserPolicyRecord;
        // Tests: where the resolver module's files are looked for, whatever the hosts file;
        // none for the system's (and a note when the hosts file is not /etc/hosts).
        std::optional<ResolverModuleStatus::Setup> resolverModule;
        // Tests: how the administrator's consent to remove an open goal is asked; none for
        // polkit's checker (AdministratorConsent::defaultSetup()).
        std::optional<AdministratorConsent::Setup> consent;
        // What was last said by notification, shared by the user's Tarnwick processes.
        QString noticesFile = NoticeMemory::defaultPath();
        // Tests: the notification service; not owned. None for the desktop's, on the
        // session bus.
        NotificationService *notifications = nullptr;
    };

    // Reads the cloud configuration and the remembered sessions (Firebase and Google)
    // from disk and keyring; nothing here waits for the network.
    explicit AppServices(Options options);
    ~AppServices();

    // Why a run with these options must not switch the browsers' policies; empty when it
    // may.
    static QString browserPolicyUnavailableReason(const Options &options);
    // Why a run with these options must not switch the background check, which runs the
    // installed tarnwick on /etc/hosts with the usual configuration; empty when it may.
    static QString backgroundCheckUnavailableReason(const Options &options,
                                                    const QString &applicationPath);

    FirebaseAccountService &accounts() { return *m_accounts; }
    GoogleOAuthAccountClient *google() { return m_google.get(); }
    JsonPreferencesStore &preferences() { return m_preferences; }
    // Every request to the cloud goes through it.
    QNetworkAccessManager &network() { return m_network; }
    HostsRunQueue &hostsQueue() { return *m_hostsQueue; }
    BlockList &blockList() { return *m_blockList; }
    DailyCycle &dailyCycle() { return *m_dailyCycle; }
    SiteListSync &siteSync() { return *m_siteSync; }
    // The window's removals, held for an undo.
    RemovalHold &removalHold() { return *m_removalHold; }
    DailyGoals &dailyGoals() { return *m_dailyGoals; }
    FirestoreClient &firestore() { return *m_firestore; }
    AuthenticationViewModel &session() { return *m_session; }
    GoalHistory &goalHistory() { return *m_goalHistory; }
    // Runs nothing until asked: `tarnwick --check` never touches it.
    BackgroundCheck &backgroundCheck() { return *m_backgroundCheck; }
    // Switched through the same helper and prompt as the hosts file.
    BrowserProtection &browserProtection() { return *m_browserProtection; }
    ResolverModuleStatus &resolverModule() { return *m_resolverModule; }
    // Asks nothing until called.
    NotificationService &notifications() { return *m_notifications; }
    NoticeMemory &noticeMemory() { return m_noticeMemory; }
    const Options &options() const { return m_options; }

private:
    Options m_options;
    QNetworkAccessManager m_network;
    JsonPreferencesStore m_preferences;
    KeychainSecretStore m_secrets;
    std::unique_ptr<FirebaseAccountService> m_accounts;
    std::unique_ptr<GoogleOAuthAccountClient> m_google;
    std::unique_ptr<SiteBlocker> m_hosts;
    std::unique_ptr<HostsRunQueue> m_hostsQueue;
    std::unique_ptr<BlockList> m_blockList;
    // Shared by every Firestore reader and writer.
    std::unique_ptr<FirestoreClient> m_firestore;
    std::unique_ptr<FirestoreGoalLookup> m_goalLookup;
    std::unique_ptr<FirestoreGoalHistory> m_goalHistoryLookup;
    std::unique_ptr<GoalHistory> m_goalHistory;
    std::unique_ptr<CycleLock> m_cycleLock;
    std::unique_ptr<DailyCycle> m_dailyCycle;
    std::unique_ptr<SiteListSync> m_siteSync;
    std::unique_ptr<RemovalHold> m_removalHold;
    AdministratorConsent m_consent;
    std::unique_ptr<DailyGoals> m_dailyGoals;
    std::unique_ptr<AuthenticationViewModel> m_session;
    std::unique_ptr<BackgroundCheck> m_backgroundCheck;
    std::unique_ptr<BrowserProtection> m_browserProtection;
    std::unique_ptr<ResolverModuleStatus> m_resolverModule;
    std::unique_ptr<NotificationService> m_ownNotifications;
    NotificationService *m_notifications = nullptr;
    NoticeMemory m_noticeMemory;
};
