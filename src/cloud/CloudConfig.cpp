// SPDX-FileCopyrightText: 2026 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "CloudConfig.h"

#include <QUrlQuery>

namespace {

// Drops one trailing slash from the endpoint's path, so "/v1" and "/v1/" both lead to "/v1/token".
// The query is replaced as a whole: anything an endpoint carried in its own query is lost and only
// the key remains.
QUrl withPathAndKey(QUrl url, const QString &suffix, const QString &apiKey)
{
    QString path = url.path();
    if (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    url.setPath(path + suffix);
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("key"), apiKey);
    url.setQuery(query);
    return url;
}

} // namespace

QUrl CloudConfig::identityToolkitUrl(const QString &operation) const
{
    return withPathAndKey(identityToolkitEndpoint, QStringLiteral("/accounts:") + operation,
                          apiKey);
}

QUrl CloudConfig::secureTokenUrl() const
{
    return withPathAndKey(secureTokenEndpoint, QStringLiteral("/token"), apiKey);
}

QUrl CloudConfig::firestoreDocumentsUrl() const
{
    QUrl url = firestoreEndpoint;
    QString path = url.path();
    if (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    // No key goes into this URL, unlike the two above.
    url.setPath(path + QStringLiteral("/projects/") + projectId +
                QStringLiteral("/databases/(default)/documents"));
    return url;
}
