// SPDX-FileCopyrightText: 2026 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "ServerClock.h"

#include <QCoroTask>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <chrono>

class IdTokenSource;
class QNetworkAccessManager;
class QNetworkRequest;
struct RestResponse;

// Every Cloud Firestore document call over REST, authenticated with the signed-in
// account's ID token. A refused token (a suspend, a clock step) gets one new token and
// one more try. A busy or unreachable server (429, 5xx, no answer) is tried again a few
// times with growing pauses, unless it let the whole time limit pass. An answer whose body is not
// what the call expects (a document, a list, a query's results, a commit's write results) is a
// failure, never an empty success. Calls may overlap; each answers once.
class FirestoreClient
{
public:
    struct Result
    {
        enum class Status { Ok, NotFound, Failed };
        Status status = Status::Failed;
        // One line for people: the server's message, "Missing or insufficient
        // permissions.", the network error text or why no token could be had. Empty when ok.
        QString errorText;
        // Why no HTTP answer came, in the transport's own words; for diagnostics only.
        QString transportError;
        // The answer's body: a document, a list page or a commit's answer.
        QJsonObject json;
        // The server's clock (HTTP Date); invalid when no answer came.
        QDateTime serverTime;
        // The first token was refused, so a new one was asked for.
        bool tokenRefused = false;
        // No server answered (no connection, or none to the token service): the same
        // call may work later, unlike a refusal.
        bool unreachable = false;
        // No answer came within the time limit.
        bool timedOut = false;
        // A write's precondition did not hold: the document changed since it was read.
        bool preconditionFailed = false;
        // The answer's HTTP status; 0 when none came.
        int httpStatus = 0;
        // Requests made for a read of many pages (queryWholeCollection).
        int pages = 0;

        bool ok() const { return status == Status::Ok; }
        bool notFound() const { return status == Status::NotFound; }
        // The same call may work later: no answer came, or the server was busy (429, 5xx).
        bool transient() const
        {
            return !ok() && !preconditionFailed &&
                   (unreachable || httpStatus == 429 || httpStatus >= 500);
        }
        // A list page's documents and the token of the next page (empty on the last).
        QJsonArray documents() const;
        QString nextPageToken() const;
        // A commit's update time of each write, in order, as the server wrote it.
        QStringList writeUpdateTimes() const;
        // A query's documents, in order.
        QJsonArray queryDocuments() const;
    };

    // One document written by commit(): `fields` are set for the paths in `updateMask`
    // (a path missing from `fields` is deleted), the document is created when missing,
    // and each of `serverTimeFields` becomes the server's time of the request. With
    // `deleteDocument` the document is deleted instead.
    struct Write
    {
        QString documentPath;
        QJsonObject fields;
        QStringList updateMask;
        QStringList serverTimeFields;
        // Each of these integer fields grows by one (from 0 when missing).
        QStringList incrementFields;
        bool deleteDocument = false;
        // The document's updateTime as last read (the server's text): the write is refused
        // (preconditionFailed) when it changed since. Empty for none.
        QString expectedUpdateTime;
        // The write is refused (preconditionFailed) when the document exists by now.
        bool expectMissing = false;
    };

    // documentsUrl: .../projects/<project>/databases/(default)/documents
    FirestoreClient(IdTokenSource *tokens, QUrl documentsUrl, QNetworkAccessManager *network);

    // Paths are relative to the documents root: Users/<uid>/...
    QCoro::Task<Result> getDocument(QString documentPath);
    // fieldMask: only these fields of each document; all when empty.
    QCoro::Task<Result> listDocuments(QString collectionPath, int pageSize, QString pageToken,
                                      QStringList fieldMask = {});
    // Sets the fields named in updateMask to those in `fields` (deleting those it lacks),
    // leaves the others, and creates the document when missing. An empty mask replaces the
    // whole document.
    QCoro::Task<Result> patchDocument(QString documentPath, QJsonObject fields,
                                      QStringList updateMask);
    // All writes in one atomic commit.
    QCoro::Task<Result> commit(QList<Write> writes);
    // The documents of `collectionId` right below `parentPath` (empty: the root), ordered
    // by name, at most `limit` of them, those after `afterName` (a document's full name)
    // when set; only the fields in `fieldMask`.
    QCoro::Task<Result> queryCollection(QString parentPath, QString collectionId, int limit,
                                        QString afterName, QStringList fieldMask);
    // Every document of the collection, `pageSize` a request, as documents() of one result.
    // A read that does not end is a failure that says the answer could not be read: more than
    // `maxPages` pages, a page larger than asked for, or a page that repeats the cursor or a
    // document already read (a replaying proxy would otherwise be paged through for ever).
    QCoro::Task<Result> queryWholeCollection(QString parentPath, QString collectionId, int pageSize,
                                             int maxPages, QStringList fieldMask);

    // projects/<project>/databases/(default)/documents/<documentPath>, as the server names it.
    QString documentName(const QString &documentPath) const;

    // Pauses before each further try of a call the server could not take; as many tries
    // after the first as there are pauses.
    void setRetryPauses(QList<std::chrono::milliseconds> pauses)
    {
        m_retryPauses = std::move(pauses);
    }

    // The server's clock, from the Date of every answer this client received.
    const ServerClock &serverClock() const { return m_serverClock; }

private:
    enum class Verb { Get, Patch, Post };
    // What a successful answer's body must be.
    struct Expected
    {
        enum class Shape { Document, List, Query, Commit };
        Shape shape = Shape::Document;
        // For a commit: one write result per write.
        qsizetype writes = 0;
    };
    static bool hasShape(const QJsonObject &json, Expected expected);
    QCoro::Task<Result> send(Verb verb, QUrl url, QJsonObject body, Expected expected);
    QCoro::Task<Result> sendWithToken(Verb verb, QUrl url, QJsonObject body);
    static QCoro::Task<RestResponse> sendOnce(QNetworkAccessManager *network, Verb verb,
                                              const QNetworkRequest &request,
                                              const QJsonObject &body);
    QUrl documentUrl(const QString &documentPath) const;

    IdTokenSource *m_tokens;
    QUrl m_documentsUrl;
    QNetworkAccessManager *m_network;
    ServerClock m_serverClock;
    QList<std::chrono::milliseconds> m_retryPauses{std::chrono::milliseconds(300),
                                                   std::chrono::milliseconds(1200)};
};
