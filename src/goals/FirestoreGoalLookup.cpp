// SPDX-FileCopyrightText: 2026 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "FirestoreGoalLookup.h"

#include "GoalDocumentPath.h"
#include "GoalRecord.h"
#include "SystemTimeZone.h"
#include "accounts/AccountService.h"
#include "base/Logging.h"
#include "cloud/FirestoreClient.h"
#include "cloud/FirestoreValue.h"

namespace {

// The last argument sets these answers apart: it is true when nothing could be learned about the
// day, and false when judge has a real finding, a missing record included.
GoalLookupResult failure(const QString &message)
{
    return GoalLookupResult::of(false, message, true);
}

GoalLookupResult fetchFailure(const QString &description)
{
    return failure(QStringLiteral("Error fetching document: ") + description);
}

// Turns one answer into a verdict, and the order of the checks matters: a record that can't be
// read is a failure, one not written on its day counts as not complete with a reason, and only
// then does decision.complete count.
GoalLookupResult judge(const FirestoreClient::Result &answer, QDate day)
{
    if (answer.ok()) {
        const GoalRecord::Decision decision =
            GoalRecord::decide(FirestoreValue::fieldsOf(answer.json), day, SystemTimeZone::zone());
        if (!decision.unreadable.isEmpty())
            return failure(decision.unreadable);
        if (!decision.notOnItsDay.isEmpty()) {
            qCWarning(lcGoals).noquote() << decision.notOnItsDay;
            return GoalLookupResult::of(false, decision.notOnItsDay, false);
        }
        return GoalLookupResult::of(decision.complete, std::nullopt, false);
    }
    if (!answer.transportError.isEmpty())
        qCDebug(lcGoals) << "Goal record transport failure:" << answer.transportError;
    // A missing record is a definite "not complete", so it must be told apart before the general
    // failure below.
    if (answer.notFound())
        return GoalLookupResult::of(false, QStringLiteral("Document does not exist."), false);
    return fetchFailure(answer.errorText);
}

// An earlier version of the record than one already read: a relay's or cache's memory, not
// the server's word.
GoalLookupResult staleAnswer()
{
    qCWarning(lcGoals) << "The goal record read was older than one already read; it decides "
                          "nothing";
    return failure(QStringLiteral("The server answered with an older version of the day's record "
                                  "than one already read; it decides nothing."));
}

} // namespace

FirestoreGoalLookup::FirestoreGoalLookup(AccountService *accounts, FirestoreClient *client,
                                         PreferencesStore *preferences)
    : m_accounts(accounts), m_client(client), m_freshness(preferences)
{}

// m_client borrows from m_ownClient, so the class must declare m_ownClient first: members are
// initialised in declaration order.
FirestoreGoalLookup::FirestoreGoalLookup(AccountService *accounts, QUrl documentsEndpoint,
                                         QNetworkAccessManager *network,
                                         PreferencesStore *preferences)
    : m_accounts(accounts), m_ownClient(std::make_unique<FirestoreClient>(
                                accounts, std::move(documentsEndpoint), network)),
      m_client(m_ownClient.get()), m_freshness(preferences)
{}

// Destroying m_ownClient needs the full FirestoreClient type, which this file includes.
FirestoreGoalLookup::~FirestoreGoalLookup() = default;

QCoro::Task<GoalLookupResult> FirestoreGoalLookup::fetchGoalsStatus(QDate day)
{
    const std::optional<SignedInAccount> account = m_accounts->currentAccount();
    // The id is part of the document path, so an empty one ends here too, before any request and
    // without a serverTime.
    if (!account || account->accountId.isEmpty())
        co_return fetchFailure(QStringLiteral("No user is signed in."));
    const QString path = goalDocumentPath(account->accountId, day);
    qCDebug(lcGoals) << "Reading goal record" << path;
    const FirestoreClient::Result answer = co_await m_client->getDocument(path);
    if (answer.tokenRefused)
        qCInfo(lcGoals) << "The goal record read refused the ID token; trying a new one";
    // Staleness is checked before judging, so an old copy that says complete can't decide the day.
    // Only a successful answer is checked; a failed one goes straight to judge.
    GoalLookupResult result =
        answer.ok() && m_freshness.isStale(
                           path, day, answer.json.value(QLatin1String("updateTime")).toString())
            ? staleAnswer()
            : judge(answer, day);
    // Set for stale and failed answers as well, so the caller gets whatever time the answer
    // carried.
    result.serverTime = answer.serverTime;
    co_return result;
}
