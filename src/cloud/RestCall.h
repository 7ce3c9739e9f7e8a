// SPDX-FileCopyrightText: 2026 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QDateTime>
#include <QJsonObject>
#include <QNetworkRequest>
#include <QString>

class QNetworkAccessManager;

// One HTTP exchange with a JSON answer, as the cloud REST clients need it.
struct RestResponse
{
    // No HTTP answer came at all (refused, unreachable, timed out, cut off).
    bool transportFailed = false;
    // Of those, no answer within the time limit: the server may be hanging.
    bool timedOut = false;
    int httpStatus = 0;
    // The body when it is JSON: an object as it is, an array (a query's answer) as
    // {"results": [...]}; empty otherwise.
    QJsonObject json;
    // The body was neither a JSON object nor a JSON array (HTML from a proxy, an answer
    // cut short): nothing of it can be trusted, whatever the status said.
    bool bodyUnreadable = false;
    // The transport's own description of a failure (also of an HTTP error status), for
    // diagnostics.
    QString transportError;
    // When the server answered, by its own clock (the HTTP Date header); invalid when the
    // answer had none.
    QDateTime serverTime;

    bool ok() const
    {
        return !transportFailed && !bodyUnreadable && httpStatus >= 200 && httpStatus < 300;
    }
    // error.message of a Google API error body, or empty.
    QString errorMessage() const;
    // error.status of a Google API error body (e.g. NOT_FOUND), or empty.
    QString errorStatus() const;
};

namespace RestCall {

// An HTTP date ("Tue, 15 Dec 2026 16:10:00 GMT", RFC 9110's preferred form) in UTC, or
// invalid.
QDateTime parseHttpDate(const QByteArray &text);

// Requests give up after this long without progress.
constexpr int transferTimeoutMs = 30000;

QCoro::Task<RestResponse> get(QNetworkAccessManager *network, QNetworkRequest request);
QCoro::Task<RestResponse> postJson(QNetworkAccessManager *network, QNetworkRequest request,
                                   QJsonObject body);
QCoro::Task<RestResponse> patchJson(QNetworkAccessManager *network, QNetworkRequest request,
                                    QJsonObject body);
QCoro::Task<RestResponse> postForm(QNetworkAccessManager *network, QNetworkRequest request,
                                   QByteArray formBody);

} // namespace RestCall
