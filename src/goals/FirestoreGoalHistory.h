// SPDX-FileCopyrightText: 2026 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "GoalHistoryLookup.h"

#include <QUrl>

class AccountService;
class QNetworkAccessManager;

// Reads a month of goal records from Cloud Firestore with one list request of the month's
// collection (more only when the answer comes in pages), authenticated with the account's
// ID token. Reads may overlap.
class FirestoreGoalHistory : public GoalHistoryLookup
{
public:
    // Large enough for a month in one page.
    static constexpr int defaultPageSize = 100;

    // documentsEndpoint: .../projects/<project>/databases/(default)/documents
    FirestoreGoalHistory(AccountService *accounts, QUrl documentsEndpoint,
                         QNetworkAccessManager *network, int pageSize = defaultPageSize);

    QCoro::Task<GoalMonthRecords> fetchMonth(int year, int month) override;

private:
    struct Page;
    QCoro::Task<Page> fetchPage(QUrl url);

    AccountService *m_accounts;
    QUrl m_documentsEndpoint;
    QNetworkAccessManager *m_network;
    int m_pageSize;
};
