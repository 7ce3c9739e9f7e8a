// SPDX-FileCopyrightText: 2026 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "RestCall.h"

#include <QCoroNetworkReply>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocale>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QScopedPointer>
#include <QTimeZone>

#include <memory>

namespace {

// Sends one HTTP request and sorts what comes back into a RestResponse: no usable answer, a JSON
// body, or a body that can't be read. The public functions set the content type and body, then
// hand over to send(), which waits for the reply without blocking the event loop. Its arguments
// are taken by value so that they live in the coroutine across the wait; the network manager is a
// bare pointer and must outlive the call.
QCoro::Task<RestResponse> send(QNetworkAccessManager *network, QNetworkRequest request,
                               QByteArray verb, QByteArray body)
{
    request.setTransferTimeout(RestCall::transferTimeoutMs);
    request.setRawHeader("Accept", "application/json");
    // The wait ends from the reply's own signal, during which a QNetworkReply must not be deleted
    // directly, so each way out uses deleteLater().
    std::unique_ptr<QNetworkReply, QScopedPointerDeleteLater> reply(
        network->sendCustomRequest(request, verb, body));
    co_await reply.get();

    RestResponse response;
    response.serverTime = RestCall::parseHttpDate(reply->rawHeader("Date"));
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // Qt reports HTTP error statuses as errors too, numbered from ContentAccessDenied up, with
    // connection and proxy errors below. A 404 therefore goes on to have its body parsed for
    // errorMessage() and errorStatus(), while a connection closed after a 200 returns early with
    // httpStatus still 0.
    if (reply->error() != QNetworkReply::NoError) {
        response.transportError = reply->errorString();
        // An answer that began and then broke off (a dropped connection, a timeout in the
        // body) is no answer: its status may say 200 over half a list.
        if (!status.isValid() || reply->error() < QNetworkReply::ContentAccessDenied) {
            response.transportFailed = true;
            // The transfer time limit aborts the reply.
            response.timedOut = reply->error() == QNetworkReply::OperationCanceledError ||
                                reply->error() == QNetworkReply::TimeoutError;
            co_return response;
        }
    }
    response.httpStatus = status.toInt();
    // An empty body gives a null document and counts as unreadable, so ok() is false for it even
    // with a 2xx status.
    const QJsonDocument document = QJsonDocument::fromJson(reply->readAll());
    if (document.isObject())
        response.json = document.object();
    // A query's answer is an array of results.
    else if (document.isArray())
        response.json = QJsonObject{{QStringLiteral("results"), document.array()}};
    else
        response.bodyUnreadable = true;
    co_return response;
}

} // namespace

QString RestResponse::errorMessage() const
{
    return json.value(QLatin1String("error")).toObject().value(QLatin1String("message")).toString();
}

QString RestResponse::errorStatus() const
{
    return json.value(QLatin1String("error")).toObject().value(QLatin1String("status")).toString();
}

namespace RestCall {

QDateTime parseHttpDate(const QByteArray &text)
{
    // The C locale is needed because HTTP dates use English day and month names whatever the
    // user's language.
    QDateTime time = QLocale::c().toDateTime(QString::fromLatin1(text.trimmed()),
                                             QStringLiteral("ddd, dd MMM yyyy HH:mm:ss 'GMT'"));
    if (!time.isValid())
        return {};
    // 'GMT' was matched as mere text, so the parsed time carries the local zone. Setting the zone
    // keeps the digits, 16:10 staying 16:10 in UTC, where toUTC() would shift them.
    time.setTimeZone(QTimeZone::utc());
    return time;
}

QCoro::Task<RestResponse> get(QNetworkAccessManager *network, QNetworkRequest request)
{
    return send(network, std::move(request), QByteArrayLiteral("GET"), {});
}

QCoro::Task<RestResponse> postJson(QNetworkAccessManager *network, QNetworkRequest request,
                                   QJsonObject body)
{
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    return send(network, std::move(request), QByteArrayLiteral("POST"),
                QJsonDocument(body).toJson(QJsonDocument::Compact));
}

QCoro::Task<RestResponse> patchJson(QNetworkAccessManager *network, QNetworkRequest request,
                                    QJsonObject body)
{
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    return send(network, std::move(request), QByteArrayLiteral("PATCH"),
                QJsonDocument(body).toJson(QJsonDocument::Compact));
}

QCoro::Task<RestResponse> postForm(QNetworkAccessManager *network, QNetworkRequest request,
                                   QByteArray formBody)
{
    request.setHeader(QNetworkRequest::ContentTypeHeader,
                      QByteArrayLiteral("application/x-www-form-urlencoded"));
    // The body goes out as given, so the caller must have form-encoded it already.
    return send(network, std::move(request), QByteArrayLiteral("POST"), std::move(formBody));
}

} // namespace RestCall
