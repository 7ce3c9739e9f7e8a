// SPDX-FileCopyrightText: 2026 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "GoogleAccountClient.h"
#include "GoogleOAuthSettings.h"

#include <QObject>
#include <QPointer>
#include <QUrl>

#include <chrono>
#include <functional>
#include <optional>

class GoogleLoopbackReceiver;
class QNetworkAccessManager;
class SecretStore;

// Google sign-in for an installed desktop app: the authorization code flow with PKCE in the
// system browser, answered on a loopback listener. The refresh token is kept only in the
// secret store and restores the sign-in in later runs.
class GoogleOAuthAccountClient : public QObject, public GoogleAccountClient
{
    Q_OBJECT

public:
    enum class ErrorCode {
        NothingStored = 1,
        ListenerUnavailable,
        BrowserUnavailable,
        TimedOut,
        Cancelled,
        AccessDenied,
        AuthorizationFailed,
        StateMismatch,
        TokenRejected,
        NetworkFailure,
        MalformedResponse,
        NotSetUp,
    };

    static constexpr auto refreshTokenKey = "google-refresh-token";

    GoogleOAuthAccountClient(GoogleOAuthSettings settings, QNetworkAccessManager *network,
                             SecretStore *secrets, QObject *parent = nullptr);
    ~GoogleOAuthAccountClient() override;

    // Once at start-up, before anyone asks hasStoredSignIn().
    QCoro::Task<void> loadStoredSignIn();

    bool hasDesktopClient() const override;
    bool hasStoredSignIn() const override;
    QCoro::Task<SignInResult> restoreStoredSignIn() override;
    QCoro::Task<SignInResult> signInInteractively(QWindow *window) override;
    void signOutOfGoogle() override;

    // Opens the authorization page: QDesktopServices::openUrl, as the application's windows
    // set it; none opens (false) in a run without a window.
    using BrowserOpener = std::function<bool(const QUrl &)>;
    void setBrowserOpener(BrowserOpener opener);

    // How long the browser may take before the sign-in counts as abandoned.
    std::chrono::milliseconds signInTimeout() const { return m_signInTimeout; }
    void setSignInTimeout(std::chrono::milliseconds timeout) { m_signInTimeout = timeout; }

private:
    struct TokenReply
    {
        std::optional<GoogleAccount> account;
        std::optional<QString> refreshToken;
        MaybeError error;
        QString oauthError; // the token endpoint's `error` code, when it sent one
    };
    struct AuthorizationCode
    {
        QString code;
        bool browserAnswered = false;
        MaybeError error;
    };

    QCoro::Task<AuthorizationCode> authorizeInBrowser(GoogleLoopbackReceiver &receiver,
                                                      QString redirectUri,
                                                      QByteArray codeChallenge);
    QCoro::Task<TokenReply> requestTokens(QList<std::pair<QString, QString>> form);
    QCoro::Task<void> keepRefreshToken(QString refreshToken);
    void forgetRefreshToken();

    GoogleOAuthSettings m_settings;
    QNetworkAccessManager *m_network;
    SecretStore *m_secrets;
    BrowserOpener m_openBrowser;
    std::chrono::milliseconds m_signInTimeout{std::chrono::minutes(5)};
    std::optional<QString> m_refreshToken;
    QPointer<GoogleLoopbackReceiver> m_activeFlow;
};
