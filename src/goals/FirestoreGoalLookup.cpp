// SPDX-FileCopyrightText: 2026 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "FirestoreGoalLookup.h"

#include "GoalDocumentPath.h"
#include "accounts/AccountService.h"
#include "base/Logging.h"
#include "cloud/FirebaseAuthError.h"
#include "cloud/RestCall.h"

#include <QJsonObject>
#include <QNetworkRequest>

namespace {

GoalLookupResult failure(const QString &message)
{
    return GoalLookupResult::of(false, message, true);
}

GoalLookupResult fetchFailure(const QString &description)
{
    return failure(QStringLiteral("Error fetching document: ") + description);
}

bool refusedToken(const RestResponse &response)
{
    return !response.transportFailed &&
           (response.httpStatus == 401 ||
            response.errorStatus() == QLatin1String("UNAUTHENTICATED"));
}

GoalLookupResult judge(const RestResponse &response)
{
    if (response.ok()) {
        const QJsonValue value = response.json.value(QLatin1String("fields"))
                                     .toObject()
                                     .value(QLatin1String("allGoalsComplete"))
                                     .toObject()
                                     .value(QLatin1String("booleanValue"));
        if (value.isBool())
            return GoalLookupResult::of(value.toBool(), std::nullopt, false);
        return failure(QStringLiteral("Failed to fetch the 'allGoalsComplete' field."));
    }
    if (response.transportFailed) {
        qCDebug(lcGoals) << "Goal record transport failure:" << response.transportError;
        return fetchFailure(FirebaseAuthError::networkErrorText());
    }
    if (response.httpStatus == 404 && response.errorStatus() == QLatin1String("NOT_FOUND"))
        return GoalLookupResult::of(false, QStringLiteral("Document does not exist."), false);
    // The emulator explains a refusal with its rule trace; users get the clients' wording.
    QString description = response.errorStatus() == QLatin1String("PERMISSION_DENIED")
                              ? QStringLiteral("Missing or insufficient permissions.")
                              : response.errorMessage().simplified();
    if (description.isEmpty())
        description =
            QStringLiteral("The server answered with HTTP status %1.").arg(response.httpStatus);
    return fetchFailure(description);
}

} // namespace

FirestoreGoalLookup::FirestoreGoalLookup(AccountService *accounts, QUrl documentsEndpoint,
                                         QNetworkAccessManager *network)
    : m_accounts(accounts), m_documentsEndpoint(std::move(documentsEndpoint)), m_network(network)
{}

QCoro::Task<GoalLookupResult> FirestoreGoalLookup::fetchGoalsStatus(QDate day)
{
    const std::optional<SignedInAccount> account = m_accounts->currentAccount();
    if (!account || account->accountId.isEmpty())
        co_return fetchFailure(QStringLiteral("No user is signed in."));
    const QString path = goalDocumentPath(account->accountId, day);
    QUrl url = m_documentsEndpoint;
    url.setPath(url.path() + QLatin1Char('/') + path);

    // An ID token can be refused although it looked fresh (a suspend, a clock step):
    // then one new token and one more try.
    for (int attempt = 0;; ++attempt) {
        const AccountService::IdToken token = co_await m_accounts->freshIdToken(attempt > 0);
        if (token.error)
            co_return fetchFailure(token.error->localizedDescription);
        QNetworkRequest request(url);
        request.setRawHeader("Authorization", "Bearer " + token.token.toUtf8());
        qCDebug(lcGoals) << "Reading goal record" << path;
        // Initialised, not assigned: GCC 12 corrupts a response assigned from co_await
        // here, which crashed overlapping lookups.
        const RestResponse response = co_await RestCall::get(m_network, request);
        if (attempt > 0 || !refusedToken(response)) {
            GoalLookupResult result = judge(response);
            result.serverTime = response.serverTime;
            co_return result;
        }
        qCInfo(lcGoals) << "The goal record read refused the ID token; trying a new one";
    }
}
