#include "AppServices.h"

#include "goals/FirestoreService.h"
#include "services/CloudConfigLoader.h"
#include "services/ServiceRegistry.h"

#include <QCoroTask>

AppServices::AppServices(Options options)
    : m_options(std::move(options)), m_preferences(m_options.preferencesFile),
      m_secrets(m_options.keyringService), m_accounts(&m_network, &m_secrets,
                                                      [path = m_options.configFile] {
                                                          CloudConfigLoader loader;
                                                          loader.setExplicitPath(path);
                                                          return loader.load();
                                                      }),
      m_hosts(m_options.hostsFile, AdminShellRunner(m_options.elevationProgram))
{}

AppServices::~AppServices()
{
    ServiceRegistry::instance() = ServiceRegistry{};
}

void AppServices::startCloudServices()
{
    m_accounts.startCloudServices();

    const CloudConfig config = m_accounts.config().value_or(CloudConfig{});
    GoogleOAuthSettings google;
    google.clientId = config.googleClientId;
    google.clientSecret = config.googleClientSecret;
    google.authorizationEndpoint = config.googleAuthorizationEndpoint;
    google.tokenEndpoint = config.googleTokenEndpoint;
    m_google = std::make_unique<GoogleOAuthAccountClient>(google, &m_network, &m_secrets);
    QCoro::waitFor(m_google->loadStoredSignIn());

    ServiceRegistry &registry = ServiceRegistry::instance();
    registry.preferences = &m_preferences;
    registry.accounts = &m_accounts;
    registry.google = m_google.get();
    registry.siteBlocker = &m_hosts;
    registry.goalLookups = [this,
                            documents = config.firestoreDocumentsUrl()]() -> GoalStatusLookup * {
        return new FirestoreService(&m_accounts, documents, &m_network);
    };
}
