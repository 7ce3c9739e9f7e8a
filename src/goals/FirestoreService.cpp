/*
 * Looks up one day's goal record over REST and reports the outcome once. A call fixes the day and
 * the account, then a coroutine gets an ID token, sends the request and sorts the response into a
 * flag or an error text. Either way succeed() or fail() updates the properties, runs the
 * completion and schedules the object's deletion, so an instance serves one lookup and must live
 * on the heap. If the object is destroyed while waiting, the coroutine stops without calling the
 * completion.
 */
#include "FirestoreService.h"

#include "GoalDocumentPath.h"
#include "services/AccountService.h"
#include "services/FirebaseAuthError.h"
#include "services/Logging.h"
#include "services/RestCall.h"

#include <QJsonObject>
#include <QNetworkRequest>
#include <QPointer>

FirestoreService::FirestoreService(AccountService *accounts, QUrl documentsEndpoint,
                                   QNetworkAccessManager *network, Clock clock, QObject *parent)
    : GoalStatusLookup(parent), m_accounts(accounts),
      m_documentsEndpoint(std::move(documentsEndpoint)), m_network(network),
      m_clock(std::move(clock))
{}

void FirestoreService::fetchGoalsStatus(BoolCompletion completion)
{
    // The day is fixed now: a lookup started just before midnight reads that day's record.
    const QDate day = m_clock().date();
    const std::optional<SignedInAccount> account = m_accounts->currentAccount();
    if (!account || account->accountId.isEmpty()) {
        // Nothing to read without an account; still answer later, on the main thread.
        QMetaObject::invokeMethod(
            this,
            [this, completion = std::move(completion)] {
                // With this object as context, the queued call is dropped if the object is
                // destroyed first.
                fail(QStringLiteral("Error fetching document: No user is signed in."), completion);
            },
            Qt::QueuedConnection);
        return;
    }
    // The coroutine runs on after the task handle is dropped; this object outlives it.
    lookUp(account->accountId, day, std::move(completion));
}

// Parameters are taken by value so that the coroutine frame owns them across each co_await.
QCoro::Task<void> FirestoreService::lookUp(QString uid, QDate day, BoolCompletion completion)
{
    QPointer<FirestoreService> self(this);
    const AccountService::IdToken token = co_await m_accounts->freshIdToken();
    if (!self)
        co_return;
    if (token.error) {
        fail(QStringLiteral("Error fetching document: ") + token.error->localizedDescription,
             completion);
        co_return;
    }

    QUrl url = m_documentsEndpoint;
    // The endpoint's own path is kept and extended, so it must not end in a slash.
    url.setPath(url.path() + QLatin1Char('/') + goalDocumentPath(uid, day));
    QNetworkRequest request(url);
    request.setRawHeader("Authorization", "Bearer " + token.token.toUtf8());
    qCDebug(lcGoals) << "Reading goal record" << goalDocumentPath(uid, day);
    const RestResponse response = co_await RestCall::get(m_network, request);
    if (!self)
        co_return;

    if (response.ok()) {
        // Firestore wraps values by type: {"fields":{"allGoalsComplete":{"booleanValue":true}}}
        // gives true. A missing level yields an undefined value, which is not a bool and so ends
        // in fail().
        const QJsonValue value = response.json.value(QLatin1String("fields"))
                                     .toObject()
                                     .value(QLatin1String("allGoalsComplete"))
                                     .toObject()
                                     .value(QLatin1String("booleanValue"));
        if (value.isBool())
            succeed(value.toBool(), completion);
        else
            fail(QStringLiteral("Failed to fetch the 'allGoalsComplete' field."), completion);
        co_return;
    }
    if (response.transportFailed) {
        qCDebug(lcGoals) << "Goal record transport failure:" << response.transportError;
        fail(QStringLiteral("Error fetching document: ") + FirebaseAuthError::networkErrorText(),
             completion);
        co_return;
    }
    // Both must match: a 404 without the NOT_FOUND status is reported with its own description
    // below.
    if (response.httpStatus == 404 && response.errorStatus() == QLatin1String("NOT_FOUND")) {
        fail(QStringLiteral("Document does not exist."), completion);
        co_return;
    }
    // The emulator explains a refusal with its rule trace; users get the clients' wording.
    QString description = response.errorStatus() == QLatin1String("PERMISSION_DENIED")
                              ? QStringLiteral("Missing or insufficient permissions.")
                              : response.errorMessage().simplified();
    // A 503 without a message, for example, becomes "The server answered with HTTP status 503."
    if (description.isEmpty())
        description =
            QStringLiteral("The server answered with HTTP status %1.").arg(response.httpStatus);
    fail(QStringLiteral("Error fetching document: ") + description, completion);
}

void FirestoreService::succeed(bool value, const BoolCompletion &completion)
{
    // The flag starts false, so a first answer of false emits nothing; the completion still runs.
    if (m_allGoalsComplete != value) {
        m_allGoalsComplete = value;
        Q_EMIT allGoalsCompleteChanged();
    }
    if (completion)
        completion(value);
    // Deferred to the event loop, because the calling coroutine is still running.
    deleteLater();
}

// The completion gets false just as for an incomplete day; errorMessage() tells the two apart.
void FirestoreService::fail(const QString &message, const BoolCompletion &completion)
{
    if (m_errorMessage != message) {
        m_errorMessage = message;
        Q_EMIT errorMessageChanged();
    }
    if (completion)
        completion(false);
    deleteLater();
}
