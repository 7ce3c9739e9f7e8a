// SPDX-FileCopyrightText: 2026 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "FirestoreClient.h"

#include "FirebaseAuthError.h"
#include "IdTokenSource.h"
#include "RestCall.h"
#include "base/Logging.h"

#include <QCoreApplication>
#include <QCoroTimer>
#include <QNetworkRequest>
#include <QSet>

namespace {

using Result = FirestoreClient::Result;

// Looks the text up under the class's context name, since the helpers in this namespace are free
// functions with no tr() of their own.
QString translated(const char *text)
{
    return QCoreApplication::translate("FirestoreClient", text);
}

// A call that got no answer says nothing about the token, so it is ruled out first. Either sign of
// a refusal is enough: the HTTP status 401, or the UNAUTHENTICATED status in the body.
bool refusedToken(const RestResponse &response)
{
    return !response.transportFailed &&
           (response.httpStatus == 401 ||
            response.errorStatus() == QLatin1String("UNAUTHENTICATED"));
}

// Picks the line people see, from the most specific cause to the least: no answer at all, a
// refusal by the rules, the server's own message, and last the bare HTTP status.
QString describeFailure(const RestResponse &response)
{
    if (response.transportFailed)
        return FirebaseAuthError::networkErrorText();
    // The emulator explains a refusal with its rule trace; users get the clients' wording.
    if (response.errorStatus() == QLatin1String("PERMISSION_DENIED"))
        return translated("Missing or insufficient permissions.");
    // A server message may span several lines; simplified() folds it into one, as errorText must
    // be a single line.
    const QString message = response.errorMessage().simplified();
    if (!message.isEmpty())
        return message;
    return translated("The server answered with HTTP status %1.").arg(response.httpStatus);
}

QString unreadableAnswer()
{
    return translated("The server's answer could not be read.");
}

// Turns one HTTP exchange into a Result. The status starts as Failed and changes only for a good
// answer or a missing document, so a case that is not handled here still counts as a failure. The
// body's shape is not looked at here; send() does that.
Result judge(const RestResponse &response, bool tokenRefused)
{
    Result result;
    result.json = response.json;
    result.serverTime = response.serverTime;
    if (response.transportFailed) {
        result.transportError = response.transportError;
        result.unreachable = true;
        result.timedOut = response.timedOut;
    }
    // Tells that an earlier try was refused, so it can be true in a result that is Ok: the second
    // token worked.
    result.tokenRefused = tokenRefused;
    result.httpStatus = response.httpStatus;
    if (response.ok()) {
        result.status = Result::Status::Ok;
        return result;
    }
    // A 2xx answer whose body cannot be parsed stays Failed. Its HTTP status is neither 429 nor
    // 5xx, so transient() is false and send() does not repeat the call.
    if (response.bodyUnreadable && !response.transportFailed && response.httpStatus >= 200 &&
        response.httpStatus < 300) {
        result.errorText = unreadableAnswer();
        qCWarning(lcCloud) << "Firestore answered HTTP" << response.httpStatus
                           << "with a body that is not JSON";
        return result;
    }
    // Both signs are needed. A 404 without Firestore's NOT_FOUND status does not show that the
    // document is missing, so it stays Failed.
    if (response.httpStatus == 404 && response.errorStatus() == QLatin1String("NOT_FOUND"))
        result.status = Result::Status::NotFound;
    // A document that exists where a write expected none answers ALREADY_EXISTS.
    result.preconditionFailed = response.errorStatus() == QLatin1String("FAILED_PRECONDITION") ||
                                response.errorStatus() == QLatin1String("ALREADY_EXISTS");
    result.errorText = describeFailure(response);
    return result;
}

// A document without any fields comes without the "fields" key, so its absence is accepted, but a
// value of another kind is not. The name is required because paging uses it as its cursor.
bool isDocument(const QJsonObject &json)
{
    const QJsonValue fields = json.value(QLatin1String("fields"));
    return json.value(QLatin1String("name")).isString() &&
           (fields.isUndefined() || fields.isObject());
}

// An empty array passes, while a missing value or one of another kind fails. Callers for which a
// missing array is valid must test for that first, as the List case of hasShape() does.
bool everyElementIs(const QJsonValue &value, bool (*check)(const QJsonObject &))
{
    if (!value.isArray())
        return false;
    for (const QJsonValue &element : value.toArray())
        if (!element.isObject() || !check(element.toObject()))
            return false;
    return true;
}

// A query answers an array of results, each with a document or only a read time.
bool isQueryResult(const QJsonObject &json)
{
    const QJsonValue document = json.value(QLatin1String("document"));
    if (document.isUndefined())
        return json.contains(QLatin1String("readTime"));
    return document.isObject() && isDocument(document.toObject());
}

// The server sends no updateTime for a deleted document, so a missing one is accepted; one that is
// not a string is refused.
bool hasUpdateTime(const QJsonObject &json)
{
    return json.value(QLatin1String("updateTime")).isString() ||
           json.value(QLatin1String("updateTime")).isUndefined();
}

// A paged read that would not end: it fails, with nothing of what it read.
Result endless(Result page, const char *why)
{
    // Only the status, text and body are replaced. The HTTP status, server time and page count of
    // the last page stay for diagnostics, and the emptied body keeps a caller from taking a
    // partial list for the whole.
    qCWarning(lcCloud) << "Firestore's list pages do not end:" << why;
    page.status = Result::Status::Failed;
    page.errorText = unreadableAnswer();
    page.json = {};
    return page;
}

// The result when no request was sent for want of a token. Only a network error sets unreachable,
// which makes the result transient and lets send() try again; with any other reason the call ends
// at once.
Result withoutToken(const ServiceError &why, bool tokenRefused)
{
    Result result;
    result.errorText = why.localizedDescription;
    result.tokenRefused = tokenRefused;
    result.unreachable = why.code == FirebaseAuthError::NetworkError;
    return result;
}

} // namespace

QJsonArray FirestoreClient::Result::documents() const
{
    return json.value(QLatin1String("documents")).toArray();
}

QString FirestoreClient::Result::nextPageToken() const
{
    return json.value(QLatin1String("nextPageToken")).toString();
}

// Entries that carry only a read time are skipped, so an empty collection gives an empty array
// even though the server sent a result.
QJsonArray FirestoreClient::Result::queryDocuments() const
{
    QJsonArray documents;
    for (const QJsonValue &result : json.value(QLatin1String("results")).toArray()) {
        const QJsonValue document = result.toObject().value(QLatin1String("document"));
        if (document.isObject())
            documents.append(document);
    }
    return documents;
}

// A write without an update time, such as a delete, adds an empty string instead of being skipped,
// so entry i always belongs to write i of the commit.
QStringList FirestoreClient::Result::writeUpdateTimes() const
{
    QStringList times;
    for (const QJsonValue &result : json.value(QLatin1String("writeResults")).toArray())
        times.append(result.toObject().value(QLatin1String("updateTime")).toString());
    return times;
}

FirestoreClient::FirestoreClient(IdTokenSource *tokens, QUrl documentsUrl,
                                 QNetworkAccessManager *network)
    : m_tokens(tokens), m_documentsUrl(std::move(documentsUrl)), m_network(network)
{}

QString FirestoreClient::documentName(const QString &documentPath) const
{
    // The URL's path is /v1/projects/...; the name starts at "projects/".
    const QString root = m_documentsUrl.path();
    // For the path /v1/projects/p/databases/(default)/documents the start is 4, which drops
    // "/v1/". With the document path Users/u1 the name becomes
    // projects/p/databases/(default)/documents/Users/u1. A root without "projects/" is used whole.
    const qsizetype start = root.indexOf(QLatin1String("projects/"));
    return root.mid(start < 0 ? 0 : start) + QLatin1Char('/') + documentPath;
}

// setPath() takes decoded text and does the escaping itself, so documentPath must be given
// unescaped: a "%2F" in it would be sent as "%252F".
QUrl FirestoreClient::documentUrl(const QString &documentPath) const
{
    QUrl url = m_documentsUrl;
    url.setPath(url.path() + QLatin1Char('/') + documentPath);
    return url;
}

QCoro::Task<Result> FirestoreClient::getDocument(QString documentPath)
{
    return send(Verb::Get, documentUrl(documentPath), {}, Expected{Expected::Shape::Document, 0});
}

QCoro::Task<Result> FirestoreClient::listDocuments(QString collectionPath, int pageSize,
                                                   QString pageToken, QStringList fieldMask)
{
    QUrl url = documentUrl(collectionPath);
    // A page token is opaque and may hold '+' or '/'.
    QString query = QStringLiteral("pageSize=%1").arg(pageSize);
    for (const QString &field : std::as_const(fieldMask))
        query += QStringLiteral("&mask.fieldPaths=") +
                 QString::fromLatin1(QUrl::toPercentEncoding(field));
    // The token goes back escaped, so "a+b/c" is sent as "a%2Bb%2Fc"; a bare '+' could be read as
    // a space.
    if (!pageToken.isEmpty())
        query +=
            QStringLiteral("&pageToken=") + QString::fromLatin1(QUrl::toPercentEncoding(pageToken));
    // The values are already percent-encoded, and strict mode takes the query as it stands without
    // trying to correct it.
    url.setQuery(query, QUrl::StrictMode);
    return send(Verb::Get, url, {}, Expected{Expected::Shape::List, 0});
}

QCoro::Task<Result> FirestoreClient::patchDocument(QString documentPath, QJsonObject fields,
                                                   QStringList updateMask)
{
    QUrl url = documentUrl(documentPath);
    QStringList query;
    // The parameter is repeated for each field: a mask of a and b gives
    // updateMask.fieldPaths=a&updateMask.fieldPaths=b.
    for (const QString &field : std::as_const(updateMask))
        query.append(QStringLiteral("updateMask.fieldPaths=") +
                     QString::fromLatin1(QUrl::toPercentEncoding(field)));
    url.setQuery(query.join(QLatin1Char('&')), QUrl::StrictMode);
    return send(Verb::Patch, url, QJsonObject{{QStringLiteral("fields"), fields}},
                Expected{Expected::Shape::Document, 0});
}

QCoro::Task<Result> FirestoreClient::commit(QList<Write> writes)
{
    QJsonArray sent;
    for (const Write &write : std::as_const(writes)) {
        QJsonObject entry;
        // A delete names only the document; its fields, mask and transforms are not sent. The
        // preconditions further down still apply to it.
        if (write.deleteDocument) {
            entry.insert(QStringLiteral("delete"), documentName(write.documentPath));
        } else {
            QJsonArray transforms;
            for (const QString &field : write.serverTimeFields)
                transforms.append(QJsonObject{
                    {QStringLiteral("fieldPath"), field},
                    {QStringLiteral("setToServerValue"), QStringLiteral("REQUEST_TIME")}});
            // Firestore's JSON carries 64-bit integers as strings, hence "1" and not the number 1.
            for (const QString &field : write.incrementFields)
                transforms.append(QJsonObject{
                    {QStringLiteral("fieldPath"), field},
                    {QStringLiteral("increment"),
                     QJsonObject{{QStringLiteral("integerValue"), QStringLiteral("1")}}}});
            entry.insert(QStringLiteral("update"),
                         QJsonObject{{QStringLiteral("name"), documentName(write.documentPath)},
                                     {QStringLiteral("fields"), write.fields}});
            // The mask is sent even when it is empty. Leaving it out would make the write replace
            // the whole document, so an empty mask here does not mean what it means to
            // patchDocument().
            entry.insert(QStringLiteral("updateMask"),
                         QJsonObject{{QStringLiteral("fieldPaths"),
                                      QJsonArray::fromStringList(write.updateMask)}});
            if (!transforms.isEmpty())
                entry.insert(QStringLiteral("updateTransforms"), transforms);
        }
        // A write carries one precondition at most: an expected update time takes precedence, and
        // expectMissing is then ignored.
        if (!write.expectedUpdateTime.isEmpty())
            entry.insert(QStringLiteral("currentDocument"),
                         QJsonObject{{QStringLiteral("updateTime"), write.expectedUpdateTime}});
        else if (write.expectMissing)
            entry.insert(QStringLiteral("currentDocument"),
                         QJsonObject{{QStringLiteral("exists"), false}});
        sent.append(entry);
    }
    QUrl url = m_documentsUrl;
    // The method name is joined straight to the last path segment, giving .../documents:commit
    // with no slash before the colon.
    url.setPath(url.path() + QStringLiteral(":commit"));
    return send(Verb::Post, url, QJsonObject{{QStringLiteral("writes"), sent}},
                Expected{Expected::Shape::Commit, writes.size()});
}

QCoro::Task<Result> FirestoreClient::queryCollection(QString parentPath, QString collectionId,
                                                     int limit, QString afterName,
                                                     QStringList fieldMask)
{
    QJsonArray fields;
    for (const QString &field : std::as_const(fieldMask))
        fields.append(QJsonObject{{QStringLiteral("fieldPath"), field}});
    QJsonObject query{{QStringLiteral("from"),
                       QJsonArray{QJsonObject{{QStringLiteral("collectionId"), collectionId}}}},
                      {QStringLiteral("orderBy"),
                       QJsonArray{QJsonObject{
                           {QStringLiteral("field"),
                            QJsonObject{{QStringLiteral("fieldPath"), QStringLiteral("__name__")}}},
                           {QStringLiteral("direction"), QStringLiteral("ASCENDING")}}}},
                      {QStringLiteral("limit"), limit}};
    // An empty mask would still send every field.
    if (!fields.isEmpty())
        query.insert(QStringLiteral("select"), QJsonObject{{QStringLiteral("fields"), fields}});
    // With "before" false the page starts just after the named document, so the cursor's own
    // document is not sent again. The value is a reference, which is why it must be the full name
    // from documentName() or an answer, not a relative path.
    if (!afterName.isEmpty())
        query.insert(
            QStringLiteral("startAt"),
            QJsonObject{{QStringLiteral("values"),
                         QJsonArray{QJsonObject{{QStringLiteral("referenceValue"), afterName}}}},
                        {QStringLiteral("before"), false}});
    QUrl url = m_documentsUrl;
    if (!parentPath.isEmpty())
        url.setPath(url.path() + QLatin1Char('/') + parentPath);
    // The parent Users/u1 gives .../documents/Users/u1:runQuery, and an empty one
    // .../documents:runQuery.
    url.setPath(url.path() + QStringLiteral(":runQuery"));
    return send(Verb::Post, url, QJsonObject{{QStringLiteral("structuredQuery"), query}},
                Expected{Expected::Shape::Query, 0});
}

// Reads page after page, using the last name of each as the cursor for the next, until a page
// comes back short. With a page size of 2, three documents take two requests and four take three,
// the last of them empty.
QCoro::Task<Result> FirestoreClient::queryWholeCollection(QString parentPath, QString collectionId,
                                                          int pageSize, int maxPages,
                                                          QStringList fieldMask)
{
    QJsonArray all;
    QSet<QString> seen;
    QString after;
    for (int pages = 1;; ++pages) {
        Result page =
            co_await queryCollection(parentPath, collectionId, pageSize, after, fieldMask);
        page.pages = pages;
        // A failed page ends the whole read and what was gathered before is dropped. send() has
        // already made its further tries for this page, and they are not counted in pages.
        if (!page.ok())
            co_return page;
        const QJsonArray documents = page.queryDocuments();
        if (documents.size() > pageSize)
            co_return endless(std::move(page), "a page holds more documents than asked for");
        // The cursor is the last document's name: a repeated cursor is a repeated document.
        for (const QJsonValue &document : documents) {
            const QString name = document.toObject().value(QLatin1String("name")).toString();
            if (seen.contains(name))
                co_return endless(std::move(page), "a page repeats a document already read");
            seen.insert(name);
            all.append(document);
        }
        if (documents.size() < pageSize) {
            // The gathered documents go under "documents", so callers read them with documents()
            // and not queryDocuments(). The other members, such as the server time, are those of
            // the last page.
            page.json = QJsonObject{{QStringLiteral("documents"), all}};
            co_return page;
        }
        // A full page at the limit fails even if nothing follows it, as only a short page proves
        // the end. A successful read therefore holds fewer than pageSize * maxPages documents.
        if (pages >= maxPages)
            co_return endless(std::move(page), "more pages than the list may hold");
        // Only a full page gets here, so with a pageSize above 0 there is a last document to take
        // the name from.
        after = documents.last().toObject().value(QLatin1String("name")).toString();
    }
}

// Not a coroutine: picks the request without a co_await result in a conditional.
QCoro::Task<RestResponse> FirestoreClient::sendOnce(QNetworkAccessManager *network, Verb verb,
                                                    const QNetworkRequest &request,
                                                    const QJsonObject &body)
{
    switch (verb) {
    case Verb::Patch:
        return RestCall::patchJson(network, request, body);
    case Verb::Post:
        return RestCall::postJson(network, request, body);
    // A read has no body, so `body` is ignored.
    case Verb::Get:
        break;
    }
    return RestCall::get(network, request);
}

bool FirestoreClient::hasShape(const QJsonObject &json, Expected expected)
{
    switch (expected.shape) {
    case Expected::Shape::Document:
        return isDocument(json);
    case Expected::Shape::List: {
        // An empty page has no documents at all.
        const QJsonValue documents = json.value(QLatin1String("documents"));
        return documents.isUndefined() || everyElementIs(documents, isDocument);
    }
    case Expected::Shape::Query:
        return everyElementIs(json.value(QLatin1String("results")), isQueryResult);
    case Expected::Shape::Commit: {
        const QJsonValue results = json.value(QLatin1String("writeResults"));
        // One result per write is required, because writeUpdateTimes() is matched to the writes by
        // position: two results for three writes is a failure.
        return everyElementIs(results, hasUpdateTime) &&
               results.toArray().size() == expected.writes &&
               json.value(QLatin1String("commitTime")).isString();
    }
    }
    return false;
}

// The arguments are taken by value because the coroutine keeps them across its pauses, when the
// caller's own may be gone. They are copied into each try, not moved, as a later one needs them
// again.
QCoro::Task<Result> FirestoreClient::send(Verb verb, QUrl url, QJsonObject body, Expected expected)
{
    for (int retry = 0;; ++retry) {
        Result result = co_await sendWithToken(verb, url, body);
        // This check comes before the retry test, but a misshapen answer is not repeated: its
        // status is a success code, so transient() stays false.
        if (result.ok() && !hasShape(result.json, expected)) {
            qCWarning(lcCloud) << "Firestore answered with a body of another shape than asked for";
            result.status = Result::Status::Failed;
            result.errorText = unreadableAnswer();
        }
        // A server that let a whole time limit pass is not asked again at once: the person
        // waiting would wait that long again for each try.
        if (!result.transient() || result.timedOut || retry >= m_retryPauses.size())
            co_return result;
        qCInfo(lcCloud).noquote() << QStringLiteral("Firestore did not take the call (%1); "
                                                    "trying again")
                                         .arg(result.errorText);
        co_await QCoro::sleepFor(m_retryPauses.at(retry));
    }
}

// Makes at most two requests: one with the current token and, if that is refused, one with a token
// asked for anew. A second refusal is reported as a failure. Each try by send() starts over with
// the current token.
QCoro::Task<Result> FirestoreClient::sendWithToken(Verb verb, QUrl url, QJsonObject body)
{
    for (int attempt = 0;; ++attempt) {
        const IdTokenSource::IdToken token = co_await m_tokens->freshIdToken(attempt > 0);
        if (token.error)
            co_return withoutToken(*token.error, attempt > 0);
        QNetworkRequest request(url);
        request.setRawHeader("Authorization", "Bearer " + token.token.toUtf8());
        // Initialised, not assigned: GCC 12 corrupts a response assigned from co_await.
        const RestResponse response = co_await sendOnce(m_network, verb, request, body);
        // Done before the answer is judged, so a refused call also updates the server clock.
        m_serverClock.observe(response.serverTime);
        if (attempt > 0 || !refusedToken(response))
            co_return judge(response, attempt > 0);
        qCInfo(lcCloud) << "Firestore refused the ID token; trying a new one";
    }
}
