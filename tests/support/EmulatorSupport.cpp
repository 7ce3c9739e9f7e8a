// SPDX-FileCopyrightText: 2026 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "EmulatorSupport.h"

#include "accounts/AccountService.h"
#include "cloud/CloudConfigLoader.h"
#include "cloud/RestCall.h"

#include <QCoroTask>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QProcessEnvironment>
#include <QSignalSpy>
#include <QUuid>

namespace EmulatorSupport {

QString missingReason()
{
    const QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    QStringList missing;
    for (const char *name : {"FIREBASE_AUTH_EMULATOR_HOST", "FIRESTORE_EMULATOR_HOST"}) {
        if (environment.value(QString::fromLatin1(name)).isEmpty())
            missing << QString::fromLatin1(name);
    }
    if (missing.isEmpty())
        return {};
    return QStringLiteral("%1 not set: this test needs the Firebase emulators; run it through "
                          "scripts/test.sh (or source the env file of scripts/emulators.sh start)")
        .arg(missing.join(QStringLiteral(" and ")));
}

CloudConfig config()
{
    CloudConfigLoader loader;
    loader.setSearchDirectories({});
    const CloudConfigLoader::Result result = loader.load();
    if (!result.config)
        qFatal("%s", qPrintable(result.error));
    CloudConfig config = *result.config;
    const QString project = qEnvironmentVariable("TARNWICK_TEST_PROJECT");
    if (!project.isEmpty())
        config.projectId = project;
    return config;
}

bool putDocument(const QString &path, const QJsonObject &fields, QString *error)
{
    QNetworkAccessManager network;
    QUrl url = config().firestoreDocumentsUrl();
    url.setPath(url.path() + QLatin1Char('/') + path);
    QNetworkRequest request(url);
    request.setRawHeader("Authorization", "Bearer owner");
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    request.setTransferTimeout(RestCall::transferTimeoutMs);
    QNetworkReply *reply =
        network.sendCustomRequest(request, "PATCH",
                                  QJsonDocument(QJsonObject{{QStringLiteral("fields"), fields}})
                                      .toJson(QJsonDocument::Compact));
    QSignalSpy finished(reply, &QNetworkReply::finished);
    const bool done = finished.wait(RestCall::transferTimeoutMs + 5000);
    const bool ok = done && reply->error() == QNetworkReply::NoError;
    if (!ok && error)
        *error = reply->errorString() + QLatin1Char(' ') + QString::fromUtf8(reply->readAll());
    delete reply;
    return ok;
}

QString uniqueEmail(const QString &prefix)
{
    return QStringLiteral("%1-%2@example.com")
        .arg(prefix, QUuid::createUuid().toString(QUuid::WithoutBraces).left(12));
}

QString signUpNewAccount(AccountService *accounts, const QString &prefix)
{
    const MaybeError error =
        QCoro::waitFor(accounts->createAccount(uniqueEmail(prefix), QStringLiteral("secret1")));
    if (error)
        qWarning("sign-up failed: %s", qPrintable(error->localizedDescription));
    return error ? QString() : accounts->currentAccount()->accountId;
}

} // namespace EmulatorSupport
