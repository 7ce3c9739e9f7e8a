/*
 * Interface of a single-use lookup that answers through a completion and through two notifying
 * properties. fetchGoalsStatus() starts the private coroutine, which hands its outcome to
 * succeed() or fail(); each stores its result, signals a change and then calls the completion. The
 * accounts and network pointers are borrowed and still needed after the first wait, so both must
 * outlive the lookup.
 */
#pragma once

#include "GoalStatusLookup.h"

#include <QCoroTask>
#include <QDateTime>
#include <QUrl>

#include <functional>
#include <optional>

class AccountService;
class QNetworkAccessManager;

// Reads today's goal record of the signed-in account once from Cloud Firestore (REST),
// authenticated with the account's ID token, and answers whether all goals are complete.
class FirestoreService : public GoalStatusLookup
{
    Q_OBJECT
    Q_PROPERTY(bool allGoalsComplete READ allGoalsComplete NOTIFY allGoalsCompleteChanged)
    Q_PROPERTY(std::optional<QString> errorMessage READ errorMessage NOTIFY errorMessageChanged)

public:
    using Clock = std::function<QDateTime()>;

    // documentsEndpoint: .../projects/<project>/databases/(default)/documents
    FirestoreService(AccountService *accounts, QUrl documentsEndpoint,
                     QNetworkAccessManager *network, Clock clock = &QDateTime::currentDateTime,
                     QObject *parent = nullptr);

    // Call it once per object: the object deletes itself after answering.
    void fetchGoalsStatus(BoolCompletion completion) override;

    bool allGoalsComplete() const { return m_allGoalsComplete; }
    std::optional<QString> errorMessage() const { return m_errorMessage; }

Q_SIGNALS:
    void allGoalsCompleteChanged();
    void errorMessageChanged();

private:
    QCoro::Task<void> lookUp(QString uid, QDate day, BoolCompletion completion);
    void succeed(bool value, const BoolCompletion &completion);
    void fail(const QString &message, const BoolCompletion &completion);

    AccountService *m_accounts;
    QUrl m_documentsEndpoint;
    QNetworkAccessManager *m_network;
    Clock m_clock;
    bool m_allGoalsComplete = false;
    // Empty until a lookup fails; m_allGoalsComplete then keeps its old value.
    std::optional<QString> m_errorMessage;
};
