#pragma once

#include "accounts/GoogleOAuthAccountClient.h"
#include "blocking/HostsCommands.h"
#include "services/FirebaseAccountService.h"
#include "services/JsonPreferencesStore.h"
#include "services/KeychainSecretStore.h"

#include <QNetworkAccessManager>

#include <memory>

// The real services of one run, wired together. The application entry and the
// end-to-end tests build the same thing.
class AppServices
{
public:
    struct Options
    {
        QString hostsFile = QStringLiteral("/etc/hosts");
        QString configFile;
        QString elevationProgram;
        QString preferencesFile = JsonPreferencesStore::defaultFilePath();
        QString keyringService = QStringLiteral("Tarnwick");
    };

    explicit AppServices(Options options);
    ~AppServices();

    // Loads the cloud configuration and the remembered sessions (Firebase and Google),
    // then publishes every service to the registry the screens use.
    void startCloudServices();

    FirebaseAccountService &accounts() { return m_accounts; }
    GoogleOAuthAccountClient *google() { return m_google.get(); }
    JsonPreferencesStore &preferences() { return m_preferences; }

private:
    Options m_options;
    QNetworkAccessManager m_network;
    JsonPreferencesStore m_preferences;
    KeychainSecretStore m_secrets;
    FirebaseAccountService m_accounts;
    HostsCommands m_hosts;
    std::unique_ptr<GoogleOAuthAccountClient> m_google;
};
