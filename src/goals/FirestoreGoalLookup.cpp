// SPDX-FileCopyrightText: 2026 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "FirestoreGoalLookup.h"

#include "GoalDocumentPath.h"
#include "accounts/AccountService.h"
#include "base/Logging.h"
#include "cloud/FirestoreClient.h"
#include "cloud/FirestoreValue.h"

namespace {

// The trailing true marks the outcomes that gave no usable record; judge() passes false for a flag
// that was read and for a document that does not exist.
GoalLookupResult failure(const QString &message)
{
    return GoalLookupResult::of(false, message, true);
}

GoalLookupResult fetchFailure(const QString &description)
{
    return failure(QStringLiteral("Error fetching document: ") + description);
}

// Checks success first, then a missing document; whatever is left is reported as a fetch failure
// with the client's text.
GoalLookupResult judge(const FirestoreClient::Result &answer)
{
    if (answer.ok()) {
        const std::optional<bool> complete = FirestoreValue::toBool(
            FirestoreValue::fieldsOf(answer.json), QStringLiteral("allGoalsComplete"));
        // Tests for presence, not for the value: a stored false is a proper answer, a missing flag
        // is a failure.
        if (complete)
            return GoalLookupResult::of(*complete, std::nullopt, false);
        return failure(QStringLiteral("Failed to fetch the 'allGoalsComplete' field."));
    }
    if (!answer.transportError.isEmpty())
        qCDebug(lcGoals) << "Goal record transport failure:" << answer.transportError;
    // A missing record is an answer of its own: false with a message, but not marked as a failure.
    if (answer.notFound())
        return GoalLookupResult::of(false, QStringLiteral("Document does not exist."), false);
    return fetchFailure(answer.errorText);
}

} // namespace

FirestoreGoalLookup::FirestoreGoalLookup(AccountService *accounts, FirestoreClient *client)
    : m_accounts(accounts), m_client(client)
{}

// m_client points to the object m_ownClient holds, which works because m_ownClient is declared
// first.
FirestoreGoalLookup::FirestoreGoalLookup(AccountService *accounts, QUrl documentsEndpoint,
                                         QNetworkAccessManager *network)
    : m_accounts(accounts), m_ownClient(std::make_unique<FirestoreClient>(
                                accounts, std::move(documentsEndpoint), network)),
      m_client(m_ownClient.get())
{}

// Needs the complete FirestoreClient type for unique_ptr's delete, hence not in the header.
FirestoreGoalLookup::~FirestoreGoalLookup() = default;

QCoro::Task<GoalLookupResult> FirestoreGoalLookup::fetchGoalsStatus(QDate day)
{
    const std::optional<SignedInAccount> account = m_accounts->currentAccount();
    if (!account || account->accountId.isEmpty())
        co_return fetchFailure(QStringLiteral("No user is signed in."));
    const QString path = goalDocumentPath(account->accountId, day);
    qCDebug(lcGoals) << "Reading goal record" << path;
    const FirestoreClient::Result answer = co_await m_client->getDocument(path);
    if (answer.tokenRefused)
        qCInfo(lcGoals) << "The goal record read refused the ID token; trying a new one";
    GoalLookupResult result = judge(answer);
    // judge() does not set the time, so it is copied here, for failures too.
    result.serverTime = answer.serverTime;
    co_return result;
}
