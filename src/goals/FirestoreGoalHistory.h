// SPDX-FileCopyrightText: 2026 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "GoalHistoryLookup.h"

#include <QUrl>

#include <memory>

class AccountService;
class FirestoreClient;
class QNetworkAccessManager;

// Reads a month of goal records from Cloud Firestore with one list request of the month's
// collection (more only when the answer comes in pages), as the signed-in account. Reads
// may overlap.
class FirestoreGoalHistory : public GoalHistoryLookup
{
public:
    // Large enough for a month in one page.
    static constexpr int defaultPageSize = 100;

    // client: shared, outlives this lookup.
    FirestoreGoalHistory(AccountService *accounts, FirestoreClient *client,
                         int pageSize = defaultPageSize);
    // With a client of its own; documentsEndpoint: .../projects/<p>/databases/(default)/documents
    FirestoreGoalHistory(AccountService *accounts, QUrl documentsEndpoint,
                         QNetworkAccessManager *network, int pageSize = defaultPageSize);
    ~FirestoreGoalHistory() override;

    QCoro::Task<GoalMonthRecords> fetchMonth(int year, int month) override;

private:
    AccountService *m_accounts;
    std::unique_ptr<FirestoreClient> m_ownClient;
    FirestoreClient *m_client;
    int m_pageSize;
};
