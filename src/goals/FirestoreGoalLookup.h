// SPDX-FileCopyrightText: 2026 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "GoalLookup.h"

#include <QUrl>

class AccountService;
class QNetworkAccessManager;

// Reads goal records from Cloud Firestore over REST, authenticated with the account's ID
// token. One instance serves the whole run; lookups may overlap and each answers once.
class FirestoreGoalLookup : public GoalLookup
{
public:
    // documentsEndpoint: .../projects/<project>/databases/(default)/documents
    FirestoreGoalLookup(AccountService *accounts, QUrl documentsEndpoint,
                        QNetworkAccessManager *network);

    QCoro::Task<GoalLookupResult> fetchGoalsStatus(QDate day) override;

private:
    AccountService *m_accounts;
    QUrl m_documentsEndpoint;
    QNetworkAccessManager *m_network;
};
