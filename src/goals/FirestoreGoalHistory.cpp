// SPDX-FileCopyrightText: 2026 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "FirestoreGoalHistory.h"

#include "GoalDocumentPath.h"
#include "GoalRecord.h"
#include "SystemTimeZone.h"
#include "accounts/AccountService.h"
#include "base/Logging.h"
#include "cloud/FirestoreClient.h"
#include "cloud/FirestoreValue.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QSet>

namespace {

// A month has at most 31 records; a server that keeps sending pages is not trusted further.
constexpr int maximumPages = 40;

// Free functions have no tr(), so the context is spelled out; it has to match the one in the
// translation files.
QString translated(const char *text)
{
    return QCoreApplication::translate("FirestoreGoalHistory", text);
}

// Built outside the coroutines: GCC 12 mishandles braced temporaries in a coroutine frame.
GoalMonthRecords failedMonth(const QString &why)
{
    // An error carries no days: those gathered from earlier pages of the month are dropped with
    // it.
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

// Adds the complete days of one page; records whose id is no day of the month are ignored.
void collectCompleteDays(const QJsonArray &documents, int year, int month, QList<QDate> &days)
{
    for (const QJsonValue &document : documents) {
        const QString name = document.toObject().value(QLatin1String("name")).toString();
        bool isNumber = false;
        const int dayOfMonth = name.section(QLatin1Char('/'), -1).toInt(&isNumber);
        const QDate day(year, month, isNumber ? dayOfMonth : 0);
        if (!day.isValid())
            continue;
        // As the gate decides the day: by its goals and flag, written on that day.
        if (GoalRecord::decide(FirestoreValue::fieldsOf(document.toObject()), day,
                               SystemTimeZone::zone())
                .complete)
            days.append(day);
    }
}

} // namespace

FirestoreGoalHistory::FirestoreGoalHistory(AccountService *accounts, FirestoreClient *client,
                                           int pageSize)
    : m_accounts(accounts), m_client(client), m_pageSize(pageSize)
{}

// m_ownClient is declared before m_client, so the client exists when its pointer is taken.
FirestoreGoalHistory::FirestoreGoalHistory(AccountService *accounts, QUrl documentsEndpoint,
                                           QNetworkAccessManager *network, int pageSize)
    : m_accounts(accounts), m_ownClient(std::make_unique<FirestoreClient>(
                                accounts, std::move(documentsEndpoint), network)),
      m_client(m_ownClient.get()), m_pageSize(pageSize)
{}

// Defined here because unique_ptr needs the complete FirestoreClient type to delete it.
FirestoreGoalHistory::~FirestoreGoalHistory() = default;

QCoro::Task<GoalMonthRecords> FirestoreGoalHistory::fetchMonth(int year, int month)
{
    const std::optional<SignedInAccount> account = m_accounts->currentAccount();
    if (!account || account->accountId.isEmpty())
        co_return noAccount();
    const QString monthPath = goalMonthPath(account->accountId, year, month);
    // Only the fields the history needs: what decides whether a day is complete.
    const QStringList fieldMask{QStringLiteral("allGoalsComplete"), QStringLiteral("goals"),
                                QStringLiteral("updatedAt")};

    GoalMonthRecords records;
    QString pageToken;
    // A page token or a record read before: a replaying proxy that would page for ever.
    QSet<QString> seen;
    for (int pages = 0; pages < maximumPages; ++pages) {
        qCDebug(lcGoals) << "Listing goal records of" << monthPath;
        const FirestoreClient::Result page =
            co_await m_client->listDocuments(monthPath, m_pageSize, pageToken, fieldMask);
        if (page.tokenRefused)
            qCInfo(lcGoals) << "The goal history read refused the ID token; trying a new one";
        if (!page.ok()) {
            if (!page.transportError.isEmpty())
                qCDebug(lcGoals) << "Goal history transport failure:" << page.transportError;
            co_return failedMonth(page.errorText);
        }
        const QJsonArray documents = page.documents();
        for (const QJsonValue &document : documents) {
            const QString name = document.toObject().value(QLatin1String("name")).toString();
            if (seen.contains(name))
                co_return endlessPages();
            seen.insert(name);
        }
        collectCompleteDays(documents, year, month, records.completeDays);
        pageToken = page.nextPageToken();
        if (pageToken.isEmpty())
            co_return records;
        if (seen.contains(pageToken))
            co_return endlessPages();
        seen.insert(pageToken);
    }
    co_return endlessPages();
}
