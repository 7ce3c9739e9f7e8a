// SPDX-FileCopyrightText: 2026 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "FakeGoogleBrowser.h"

#include <QCoroNetworkReply>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>

#include <memory>

// Acts out the browser's part of a sign-in with real HTTP requests and records what came back. The
// callback from opener() notes the URL and, depending on behaviour, starts visit(), which fetches
// the authorization page, then the stray paths, then the redirect target, one after another
// through get(). The results lie in public fields, to be read once finished() has been emitted.
FakeGoogleBrowser::FakeGoogleBrowser(QObject *parent) : QObject(parent) {}

std::function<bool(const QUrl &)> FakeGoogleBrowser::opener()
{
    // The callback may outlive this object; the QPointer then makes it report that nothing was
    // opened.
    return [self = QPointer(this)](const QUrl &url) {
        if (!self)
            return false;
        self->openedUrls.append(url);
        switch (self->behaviour) {
        case Behaviour::FailToOpen:
            return false;
        case Behaviour::Abandon:
            return true;
        case Behaviour::Visit:
            // Runs on when the sign-in starts waiting; the task finishes by itself.
            self->visit(url);
            return true;
        }
        return false;
    };
}

QCoro::Task<void> FakeGoogleBrowser::visit(QUrl authorizationUrl)
{
    isFinished = false;
    if (rewriteAuthorizationUrl)
        authorizationUrl = rewriteAuthorizationUrl(authorizationUrl);
    authorizationPage = co_await get(authorizationUrl);
    // Any other status, such as an error page, ends the visit without contacting the listener.
    if (authorizationPage.status == 302) {
        redirectedTo = authorizationUrl.resolved(QUrl::fromEncoded(authorizationPage.location));
        for (qsizetype i = 0; i < strayPaths.size(); ++i) {
            QUrl stray = redirectedTo;
            // Host and port stay the listener's: `/?code=x` becomes `/favicon.ico` with no query.
            stray.setPath(strayPaths.at(i));
            stray.setQuery(QString());
            Page page = co_await get(stray);
            strayPages.append(page);
        }
        QUrl target = redirectedTo;
        if (rewriteRedirect)
            target = rewriteRedirect(target);
        loopbackPage = co_await get(target);
    }
    isFinished = true;
    Q_EMIT finished();
}

QCoro::Task<FakeGoogleBrowser::Page> FakeGoogleBrowser::get(QUrl url)
{
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::ManualRedirectPolicy);
    request.setTransferTimeout(10'000);
    const std::unique_ptr<QNetworkReply, void (*)(QNetworkReply *)> reply(
        m_network.get(request), [](QNetworkReply *r) { r->deleteLater(); });
    co_await reply.get();
    // The status is 0 when no HTTP answer came, for instance after the 10-second transfer timeout.
    co_return Page{url, reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(),
                   reply->readAll(), reply->rawHeader("Location")};
}
