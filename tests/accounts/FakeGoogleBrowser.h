// SPDX-FileCopyrightText: 2026 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QCoroTask>
#include <QList>
#include <QNetworkAccessManager>
#include <QObject>
#include <QStringList>
#include <QUrl>

#include <functional>

// Plays the system browser for a Google sign-in: GETs the authorization URL without following
// redirects, reads the Location, and GETs that on the app's loopback listener, the way a real
// browser would. Hand opener() to the client in place of QDesktopServices::openUrl.
class FakeGoogleBrowser : public QObject
{
    Q_OBJECT

public:
    enum class Behaviour {
        Visit,      // follows the sign-in to the end
        Abandon,    // opens but the user never finishes
        FailToOpen, // there is no browser
    };

    struct Page
    {
        QUrl url;
        int status = 0;
        QByteArray body;
        QByteArray location;
    };

    explicit FakeGoogleBrowser(QObject *parent = nullptr);

    std::function<bool(const QUrl &)> opener();
    // Visits now; finished() is emitted at the end.
    QCoro::Task<void> visit(QUrl authorizationUrl);

    Behaviour behaviour = Behaviour::Visit;
    // Fetched from the loopback listener before the redirect, like a favicon.
    QStringList strayPaths;
    // Tampering, to show what the other side refuses.
    std::function<QUrl(QUrl)> rewriteAuthorizationUrl;
    std::function<QUrl(QUrl)> rewriteRedirect;

    // What it did.
    QList<QUrl> openedUrls;
    Page authorizationPage;
    QUrl redirectedTo;
    QList<Page> strayPages;
    Page loopbackPage;
    bool isFinished = false;

Q_SIGNALS:
    void finished();

private:
    QCoro::Task<Page> get(QUrl url);

    QNetworkAccessManager m_network;
};
