// SPDX-FileCopyrightText: 2026 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "accounts/GoogleOAuthSettings.h"

#include <QHash>
#include <QJsonObject>
#include <QObject>
#include <QSet>
#include <QStringList>
#include <QTcpServer>
#include <QUrl>
#include <QUrlQuery>

class QTcpSocket;

// Stands in for Google's authorization and token endpoints on 127.0.0.1, strict where Google
// is strict: the client, the loopback redirect, PKCE (S256) and the secret are all checked,
// and every refusal is recorded with its reason. The ID tokens it issues are unsigned JWTs,
// which the Firebase Auth emulator accepts for signInWithIdp.
class FakeGoogleOAuthServer : public QObject
{
    Q_OBJECT

public:
    explicit FakeGoogleOAuthServer(QObject *parent = nullptr);

    // On a free port of 127.0.0.1.
    bool listen();
    QUrl authorizationEndpoint() const;
    QUrl tokenEndpoint() const;
    // What a client of this server is configured with.
    GoogleOAuthSettings settings() const;

    // A refresh token that the server accepts, as if from an earlier sign-in.
    QString issueRefreshToken();
    // Every refresh token issued so far stops working (the user revoked access).
    void revokeRefreshTokens();
    bool acceptsRefreshToken(const QString &token) const { return m_refreshTokens.contains(token); }

    // The payload of an ID token this server issued; empty when it is not one.
    static QJsonObject idTokenPayload(const QString &idToken);

    // Behaviour.
    QString clientId = QStringLiteral("1234567890-tarnwick.apps.googleusercontent.com");
    QString clientSecret = QStringLiteral("GOCSPX-stand-in-secret+/=");
    QString subject = QStringLiteral("110169484474386276334");
    QString email = QStringLiteral("reader@example.com"); // empty: no email claims
    bool denyConsent = false;
    bool omitIdToken = false;
    // When set, the code exchange fails with this `error` (and description).
    QString tokenExchangeError;
    QString tokenExchangeErrorDescription;

    // What it saw and did.
    int authorizationRequests = 0;
    int tokenRequests = 0;
    QUrlQuery lastAuthorizationQuery;
    QUrlQuery lastTokenForm;
    QString lastAccessToken;
    QString lastIdToken;
    QString lastRefreshToken;
    QStringList refusals;

private:
    struct Grant
    {
        QString redirectUri;
        QByteArray codeChallenge;
        bool offline = false;
    };
    struct Response
    {
        QByteArray status;
        QByteArray contentType;
        QByteArray body;
        QByteArray location;
    };

    void acceptConnections();
    void readRequest(QTcpSocket *socket);
    Response authorize(const QUrlQuery &query);
    Response token(const QUrlQuery &form);
    Response tokens(bool withRefreshToken);
    Response refuse(QByteArray status, const QString &reason, const QString &error,
                    const QString &description);
    QString makeIdToken() const;

    QTcpServer m_server;
    QHash<QTcpSocket *, QByteArray> m_buffers;
    QHash<QString, Grant> m_codes;
    QSet<QString> m_refreshTokens;
};
