// SPDX-FileCopyrightText: 2026 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QString>
#include <QUrl>

// Where the cloud services are and the keys to use them. Filled by CloudConfigLoader
// from a configuration file and the emulator variables; nothing here is built in except
// Google's public endpoints.
struct CloudConfig
{
    QString apiKey;
    QString projectId;
    QString googleClientId;
    QString googleClientSecret;
    // host:port of a local emulator (loopback only), or empty for the real service.
    QString authEmulatorHost;
    QString firestoreEmulatorHost;

    // API roots; the emulator hosts replace the first three.
    QUrl identityToolkitEndpoint{QStringLiteral("https://identitytoolkit.googleapis.com/v1")};
    QUrl secureTokenEndpoint{QStringLiteral("https://securetoken.googleapis.com/v1")};
    QUrl firestoreEndpoint{QStringLiteral("https://firestore.googleapis.com/v1")};
    QUrl googleAuthorizationEndpoint{
        QStringLiteral("https://accounts.google.com/o/oauth2/v2/auth")};
    QUrl googleTokenEndpoint{QStringLiteral("https://oauth2.googleapis.com/token")};

    // The file the settings came from; empty when they came from the environment alone.
    QString sourceFile;

    // .../accounts:<operation>?key=API_KEY
    QUrl identityToolkitUrl(const QString &operation) const;
    // .../token?key=API_KEY
    QUrl secureTokenUrl() const;
    // .../projects/<projectId>/databases/(default)/documents
    QUrl firestoreDocumentsUrl() const;
};
