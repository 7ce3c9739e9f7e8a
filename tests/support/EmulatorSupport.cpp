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

#include <memory>

namespace EmulatorSupport {

// Talks to the emulators named by the environment, as an administrator and over plain REST.
// config() yields the base address, adminRequest() adds the document path and the owner token, and
// the put, delete and read helpers send that request and block in waitForReply(), which runs an
// event loop, so an application object must exist. signUpNewAccount() goes through the caller's
// account service instead.
QString missingReason()
{
    const QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    QStringList missing;
    for (const char *name : {"FIREBASE_AUTH_EMULATOR_HOST", "FIRESTORE_EMULATOR_HOST"}) {
        // A variable that is set but empty counts as missing.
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
    // qFatal ends the process, so the dereference below always finds a value.
    if (!result.config)
        qFatal("%s", qPrintable(result.error));
    CloudConfig config = *result.config;
    // Applied after loading, and read afresh on each call, so adminRequest() follows the variable
    // too.
    const QString project = qEnvironmentVariable("TARNWICK_TEST_PROJECT");
    if (!project.isEmpty())
        config.projectId = project;
    return config;
}

namespace {

// A request that the emulator lets past the security rules.
QNetworkRequest adminRequest(const QString &path)
{
    QUrl url = config().firestoreDocumentsUrl();
    // setPath takes decoded text: `path` has no leading slash and no percent escapes.
    url.setPath(url.path() + QLatin1Char('/') + path);
    QNetworkRequest request(url);
    request.setRawHeader("Authorization", "Bearer owner");
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    request.setTransferTimeout(RestCall::transferTimeoutMs);
    return request;
}

// A reply that finished before the spy was attached would never signal again, hence the
// isFinished() check. The extra five seconds let the request's own transfer timeout strike first,
// so the reply carries an error to report.
bool waitForReply(QNetworkReply *reply)
{
    QSignalSpy finished(reply, &QNetworkReply::finished);
    return reply->isFinished() || finished.wait(RestCall::transferTimeoutMs + 5000);
}

} // namespace

bool putDocument(const QString &path, const QJsonObject &fields, QString *error)
{
    QNetworkAccessManager network;
    // Without an update mask Firestore replaces the whole document: stored fields that are absent
    // from `fields` are lost.
    QNetworkReply *reply =
        network.sendCustomRequest(adminRequest(path), "PATCH",
                                  QJsonDocument(QJsonObject{{QStringLiteral("fields"), fields}})
                                      .toJson(QJsonDocument::Compact));
    const bool ok = waitForReply(reply) && reply->error() == QNetworkReply::NoError;
    if (!ok && error)
        *error = reply->errorString() + QLatin1Char(' ') + QString::fromUtf8(reply->readAll());
    delete reply;
    return ok;
}

bool deleteDocument(const QString &path)
{
    QNetworkAccessManager network;
    // Declared after `network`, so destroyed before it; the manager owns its replies and would
    // otherwise delete this one first.
    std::unique_ptr<QNetworkReply> reply(network.deleteResource(adminRequest(path)));
    const bool ok = waitForReply(reply.get()) && reply->error() == QNetworkReply::NoError;
    if (!ok)
        qWarning("deleting %s failed: %s", qPrintable(path), qPrintable(reply->errorString()));
    return ok;
}

std::optional<QJsonObject> documentFields(const QString &path)
{
    QNetworkAccessManager network;
    std::unique_ptr<QNetworkReply> reply(network.get(adminRequest(path)));
    const bool done = waitForReply(reply.get());
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // Qt reports a 404 as an error as well, so it is sorted out before the check that warns.
    if (done && status == 404)
        return std::nullopt;
    if (!done || reply->error() != QNetworkReply::NoError) {
        qWarning("reading %s failed: %s", qPrintable(path), qPrintable(reply->errorString()));
        return std::nullopt;
    }
    // A document without fields gives an empty object, not nullopt.
    return QJsonDocument::fromJson(reply->readAll())
        .object()
        .value(QLatin1String("fields"))
        .toObject();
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
    // The current account is looked at only after a sign-up without error.
    return error ? QString() : accounts->currentAccount()->accountId;
}

} // namespace EmulatorSupport
