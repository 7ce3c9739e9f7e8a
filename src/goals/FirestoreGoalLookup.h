// SPDX-FileCopyrightText: 2026 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "GoalLookup.h"
#include "RecordFreshness.h"

#include <QUrl>

#include <memory>

class AccountService;
class FirestoreClient;
class PreferencesStore;
class QNetworkAccessManager;

// Reads goal records from Cloud Firestore, as the signed-in account. One instance serves
// the whole run; lookups may overlap and each answers once. An answer older than one
// already read for that day (RecordFreshness) decides nothing.
class FirestoreGoalLookup : public GoalLookup
{
public:
    // client: shared, outlives this lookup. preferences: where the newest records seen are
    // kept for later processes; none keeps them in this lookup only.
    FirestoreGoalLookup(AccountService *accounts, FirestoreClient *client,
                        PreferencesStore *preferences = nullptr);
    // With a client of its own; documentsEndpoint: .../projects/<p>/databases/(default)/documents
    FirestoreGoalLookup(AccountService *accounts, QUrl documentsEndpoint,
                        QNetworkAccessManager *network, PreferencesStore *preferences = nullptr);
    ~FirestoreGoalLookup() override;

    QCoro::Task<GoalLookupResult> fetchGoalsStatus(QDate day) override;

private:
    AccountService *m_accounts;
    std::unique_ptr<FirestoreClient> m_ownClient;
    FirestoreClient *m_client;
    RecordFreshness m_freshness;
};
