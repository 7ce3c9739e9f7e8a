// SPDX-FileCopyrightText: 2026 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "FirestoreGoalHistory.h"

#include "GoalDocumentPath.h"
#include "accounts/AccountService.h"
#include "base/Logging.h"
#include "cloud/FirebaseAuthError.h"
#include "cloud/RestCall.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QNetworkRequest>

struct FirestoreGoalHistory::Page
{
    RestResponse response;
    // Set when no token could be had for the request.
    QString tokenError;

    static Page answered(const RestResponse &response) { return Page{response, QString()}; }
    static Page withoutToken(const QString &why) { return Page{RestResponse(), why}; }
};

namespace {

// A month has at most 31 records; a server that keeps sending pages is not trusted further.
constexpr int maximumPages = 40;

QString translated(const char *text)
{
    return QCoreApplication::translate("FirestoreGoalHistory", text);
}

bool refusedToken(const RestResponse &response)
{
    return !response.transportFailed &&
           (response.httpStatus == 401 ||
            response.errorStatus() == QLatin1String("UNAUTHENTICATED"));
}

QString describeFailure(const RestResponse &response)
{
    if (response.transportFailed) {
        qCDebug(lcGoals) << "Goal history transport failure:" << response.transportError;
        return FirebaseAuthError::networkErrorText();
    }
    // The emulator explains a refusal with its rule trace; users get the clients' wording.
    if (response.errorStatus() == QLatin1String("PERMISSION_DENIED"))
        return translated("Missing or insufficient permissions.");
    const QString message = response.errorMessage().simplified();
    if (!message.isEmpty())
        return message;
    return translated("The server answered with HTTP status %1.").arg(response.httpStatus);
}

// Built outside the coroutines: GCC 12 mishandles braced temporaries in a coroutine frame.
GoalMonthRecords failedMonth(const QString &why)
{
    return GoalMonthRecords{{}, why};
}

GoalMonthRecords noAccount()
{
    return failedMonth(translated("No user is signed in."));
}

GoalMonthRecords endlessPages()
{
    return failedMonth(translated("The server kept sending more pages."));
}

QUrl pageUrl(QUrl url, const QString &monthPath, int pageSize, const QString &pageToken)
{
    url.setPath(url.path() + QLatin1Char('/') + monthPath);
    // Only the field the history needs; a page token is opaque and may hold '+' or '/'.
    QString query = QStringLiteral("pageSize=%1&mask.fieldPaths=allGoalsComplete").arg(pageSize);
    if (!pageToken.isEmpty())
        query +=
            QStringLiteral("&pageToken=") + QString::fromLatin1(QUrl::toPercentEncoding(pageToken));
    url.setQuery(query, QUrl::StrictMode);
    return url;
}

// Adds the complete days of one page; records whose id is no day of the month are ignored.
void collectCompleteDays(const QJsonObject &page, int year, int month, QList<QDate> &days)
{
    const QJsonArray documents = page.value(QLatin1String("documents")).toArray();
    for (const QJsonValue &document : documents) {
        const QString name = document.toObject().value(QLatin1String("name")).toString();
        bool isNumber = false;
        const int dayOfMonth = name.section(QLatin1Char('/'), -1).toInt(&isNumber);
        const QDate day(year, month, isNumber ? dayOfMonth : 0);
        if (!day.isValid())
            continue;
        const QJsonValue complete = document.toObject()
                                        .value(QLatin1String("fields"))
                                        .toObject()
                                        .value(QLatin1String("allGoalsComplete"))
                                        .toObject()
                                        .value(QLatin1String("booleanValue"));
        if (complete.isBool() && complete.toBool())
            days.append(day);
    }
}

QString nextPageToken(const QJsonObject &page)
{
    return page.value(QLatin1String("nextPageToken")).toString();
}

} // namespace

FirestoreGoalHistory::FirestoreGoalHistory(AccountService *accounts, QUrl documentsEndpoint,
                                           QNetworkAccessManager *network, int pageSize)
    : m_accounts(accounts), m_documentsEndpoint(std::move(documentsEndpoint)), m_network(network),
      m_pageSize(pageSize)
{}

QCoro::Task<GoalMonthRecords> FirestoreGoalHistory::fetchMonth(int year, int month)
{
    const std::optional<SignedInAccount> account = m_accounts->currentAccount();
    if (!account || account->accountId.isEmpty())
        co_return noAccount();
    const QString monthPath = goalMonthPath(account->accountId, year, month);

    GoalMonthRecords records;
    QString pageToken;
    for (int pages = 0; pages < maximumPages; ++pages) {
        qCDebug(lcGoals) << "Listing goal records of" << monthPath;
        const Page page =
            co_await fetchPage(pageUrl(m_documentsEndpoint, monthPath, m_pageSize, pageToken));
        if (!page.tokenError.isEmpty())
            co_return failedMonth(page.tokenError);
        if (!page.response.ok())
            co_return failedMonth(describeFailure(page.response));
        collectCompleteDays(page.response.json, year, month, records.completeDays);
        pageToken = nextPageToken(page.response.json);
        if (pageToken.isEmpty())
            co_return records;
    }
    co_return endlessPages();
}

QCoro::Task<FirestoreGoalHistory::Page> FirestoreGoalHistory::fetchPage(QUrl url)
{
    // An ID token can be refused although it looked fresh (a suspend, a clock step):
    // then one new token and one more try.
    for (int attempt = 0;; ++attempt) {
        const AccountService::IdToken token = co_await m_accounts->freshIdToken(attempt > 0);
        if (token.error)
            co_return Page::withoutToken(token.error->localizedDescription);
        QNetworkRequest request(url);
        request.setRawHeader("Authorization", "Bearer " + token.token.toUtf8());
        const RestResponse response = co_await RestCall::get(m_network, request);
        if (attempt > 0 || !refusedToken(response))
            co_return Page::answered(response);
        qCInfo(lcGoals) << "The goal history read refused the ID token; trying a new one";
    }
}
