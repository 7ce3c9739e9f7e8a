// SPDX-FileCopyrightText: 2026 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "AccountService.h"
#include "cloud/CloudConfig.h"
#include "cloud/CloudConfigLoader.h"

#include <QDateTime>
#include <QJsonObject>

#include <functional>

class QNetworkAccessManager;
class SecretStore;

// Firebase Authentication over its REST API (Identity Toolkit and Secure Token).
//
// The session (refresh token, account id, email) is kept in the SecretStore only, never
// in a file or a preference. startCloudServices restores it from the keyring and checks
// it with one token refresh in the background, so that no window waits for the network:
// a refresh token that the service rejects counts as signed out and is forgotten, while
// a network failure keeps the session and retries on first use.
class FirebaseAccountService : public AccountService
{
    Q_OBJECT
public:
    using ConfigSource = std::function<CloudConfigLoader::Result()>;
    using Clock = std::function<QDateTime()>;

    // ID tokens this close to expiry are refreshed before use.
    static constexpr qint64 refreshMarginSeconds = 5 * 60;
    // Where the session lives in the SecretStore.
    static QString sessionKey() { return QStringLiteral("firebase-session"); }

    FirebaseAccountService(QNetworkAccessManager *network, SecretStore *secrets,
                           ConfigSource configSource, Clock clock = &QDateTime::currentDateTimeUtc,
                           QObject *parent = nullptr);
    FirebaseAccountService(QNetworkAccessManager *network, SecretStore *secrets, CloudConfig config,
                           Clock clock = &QDateTime::currentDateTimeUtc, QObject *parent = nullptr);

    // Blocks until the configuration and the remembered session are read from disk and
    // keyring (start-up only); the session's check with the service runs on afterwards.
    void startCloudServices() override;
    // The same without waiting for the keyring (a window): sessionRestored follows when a
    // remembered session is read. A locked keyring answers only after its own prompt.
    void startCloudServicesInBackground();

    QCoro::Task<MaybeError> signInWithPassword(QString email, QString password) override;
    QCoro::Task<MaybeError> createAccount(QString email, QString password) override;
    AccountCredential makeGoogleCredential(const QString &idToken,
                                           const QString &accessToken) const override;
    QCoro::Task<MaybeError> signInWithGoogleCredential(AccountCredential credential) override;
    QCoro::Task<MaybeError> signOutAccount() override;
    std::optional<SignedInAccount> currentAccount() const override;
    KeyringState keyringState() const override { return m_keyringState; }
    QCoro::Task<IdToken> freshIdToken(bool forceRefresh = false) override;

    // The configuration in use (after startCloudServices), and why there is none.
    const std::optional<CloudConfig> &config() const { return m_config; }
    QString configError() const { return m_configError; }
    // Why the keyring could not say whether a session is remembered (unavailable or
    // failed at start-up); empty when it answered.
    QString sessionReadError() const { return m_sessionReadError; }

private:
    struct Session
    {
        SignedInAccount account;
        QString refreshToken;
        QString idToken;
        QDateTime idTokenExpiry; // UTC; invalid when no ID token is held
    };

    bool loadConfiguration();
    QCoro::Task<void> restoreSession();
    QCoro::Task<void> restoreInBackground();
    void checkRestoredSessionSoon();
    QCoro::Task<void> checkRestoredSession();
    void setSession(std::optional<Session> session);
    QCoro::Task<MaybeError> signInWith(QString operation, QJsonObject body);
    // Takes the tokens of a successful sign-in answer as the new session.
    QCoro::Task<MaybeError> adopt(QJsonObject answer);
    // A new ID token through the secure-token endpoint; forgets a rejected session.
    // Callers that come while one is under way wait for it instead of starting another.
    QCoro::Task<MaybeError> refresh();
    QCoro::Task<MaybeError> refreshOnce();
    QCoro::Task<void> storeSession();
    QCoro::Task<void> forgetSession();
    void warnNotRemembered(KeyringState state, const QString &keyringError = {});
    void setKeyringState(KeyringState state);
    std::optional<ServiceError> notConfigured() const;

    QNetworkAccessManager *m_network;
    SecretStore *m_secrets;
    ConfigSource m_configSource;
    Clock m_clock;
    std::optional<CloudConfig> m_config;
    QString m_configError;
    QString m_sessionReadError;
    std::optional<Session> m_session;
    bool m_warnedNotRemembered = false;
    KeyringState m_keyringState = KeyringState::Working;
    // The keyring holds a session of ours (written or read this run).
    bool m_sessionStored = false;
    bool m_refreshing = false;
    MaybeError m_lastRefreshError;

Q_SIGNALS:
    void refreshFinished();
};
