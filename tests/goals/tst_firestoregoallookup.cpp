// SPDX-FileCopyrightText: 2026 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "BorrowedToken.h"
#include "EmulatorSupport.h"
#include "FaultRelay.h"
#include "InMemoryAccountService.h"
#include "InMemorySecretStore.h"
#include "RenewingAccounts.h"
#include "ScriptedHttpServer.h"
#include "TcpStandIn.h"
#include "accounts/FirebaseAccountService.h"
#include "cloud/FirebaseAuthError.h"
#include "cloud/FirestoreClient.h"
#include "goals/DailyGoals.h"
#include "goals/FirestoreGoalLookup.h"
#include "goals/GoalDocumentPath.h"
#include "goals/RecordFreshness.h"
#include "storage/JsonPreferencesStore.h"

#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

// Seeding and lookup both use this day. The refused-token test spells it out as "2025/03/07" in
// the path it expects, so the two have to change together.
const QDate lookupDay(2025, 3, 7);

// Firestore's REST form wraps each value in an object that names its type, so the boolean sits
// under "booleanValue". The same object seeds the emulator and fills the scripted answers.
QJsonObject goalsField(bool complete)
{
    return {{QStringLiteral("allGoalsComplete"),
             QJsonObject{{QStringLiteral("booleanValue"), complete}}}};
}

// Builds the JSON error object that Google's REST services send. The code in here is only body
// text; the HTTP status comes from the "statuses" column, so a row has to give the same number in
// both places.
QByteArray errorBody(int code, const char *status, const char *message)
{
    return QJsonDocument(
               QJsonObject{
                   {QStringLiteral("error"),
                    QJsonObject{{QStringLiteral("code"), code},
                                {QStringLiteral("status"), QString::fromLatin1(status)},
                                {QStringLiteral("message"), QString::fromLatin1(message)}}}})
        .toJson(QJsonDocument::Compact);
}

QByteArray recordBody(bool complete)
{
    return QJsonDocument(QJsonObject{{QStringLiteral("name"), QStringLiteral("stand-in")},
                                     {QStringLiteral("fields"), goalsField(complete)}})
        .toJson(QJsonDocument::Compact);
}

} // namespace

// Runs against the Auth and Firestore emulators, with the security rules that let a
// user read only their own goal records.
class TestFirestoreGoalLookup : public QObject
{
    Q_OBJECT

private:
    // The network manager and the secret store are declared before m_accounts because members are
    // destroyed in reverse order. The account service holds pointers to both and so has to go
    // first.
    QNetworkAccessManager m_network;
    InMemorySecretStore m_secrets;
    // Shared by the tests, and each sign-in changes who the current account is. A test that needs
    // a user therefore signs in a new one itself and does not rely on what an earlier test left
    // behind.
    std::unique_ptr<FirebaseAccountService> m_accounts;

    // A fresh account, signed in on m_accounts.
    QString signInNewAccount(const QString &prefix)
    {
        return EmulatorSupport::signUpNewAccount(m_accounts.get(), prefix);
    }

    // Blocks in a local event loop until the coroutine is done, so the lookup on the stack
    // outlives the task that uses it. Tests that need several requests under way at once build
    // their own lookup instead.
    GoalLookupResult lookUp(AccountService *accounts, const QUrl &documentsUrl,
                            QDate day = lookupDay)
    {
        FirestoreGoalLookup lookup(accounts, documentsUrl, &m_network);
        return QCoro::waitFor(lookup.fetchGoalsStatus(day));
    }

    // An empty errorMessage stands for "no message": the result must then hold nullopt, and an
    // optional with an empty string in it would not match. The failed flag is passed separately
    // because a missing record has a message and still is not a failure. A QCOMPARE that fails
    // here leaves only this helper; the caller runs on, with the test already marked as failed.
    static void verifyResult(const GoalLookupResult &result, bool complete,
                             const QString &errorMessage, bool failed)
    {
        QCOMPARE(result.allGoalsComplete, complete);
        QCOMPARE(result.errorMessage,
                 errorMessage.isEmpty() ? std::nullopt : std::optional<QString>(errorMessage));
        QCOMPARE(result.failed, failed);
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Set before the account service is built, so that standard paths asked for from then on
        // point to Qt's test locations and not to the user's own files.
        QStandardPaths::setTestModeEnabled(true);
        TARNWICK_REQUIRE_EMULATORS();
        m_accounts = std::make_unique<FirebaseAccountService>(&m_network, &m_secrets,
                                                              EmulatorSupport::config());
        m_accounts->startCloudServices();
    }

    // The "fields" column is JSON text in Firestore's typed form, parsed just before it is stored.
    // Only a booleanValue counts as an answer; other types and missing fields must end in the
    // field error with failed set, not pass for "not complete".
    void answersFromTheDaysRecord_data()
    {
        QTest::addColumn<bool>("recordExists");
        QTest::addColumn<QByteArray>("fields");
        QTest::addColumn<bool>("complete");
        QTest::addColumn<QString>("errorMessage");
        QTest::addColumn<bool>("failed");

        const QString fieldError = QStringLiteral("Failed to fetch the 'allGoalsComplete' field.");
        QTest::newRow("goals complete")
            << true << QByteArray(R"({"allGoalsComplete": {"booleanValue": true}})") << true
            << QString() << false;
        QTest::newRow("goals not complete")
            << true << QByteArray(R"({"allGoalsComplete": {"booleanValue": false}})") << false
            << QString() << false;
        QTest::newRow("the text true")
            << true << QByteArray(R"({"allGoalsComplete": {"stringValue": "true"}})") << false
            << fieldError << true;
        // Firestore's JSON carries 64-bit integers as strings, which is why the 1 is quoted.
        QTest::newRow("the number 1")
            << true << QByteArray(R"({"allGoalsComplete": {"integerValue": "1"}})") << false
            << fieldError << true;
        QTest::newRow("field missing")
            << true << QByteArray(R"({"goalsSet": {"integerValue": "3"}})") << false << fieldError
            << true;
        // Here the document exists but is empty, which must be told apart from the next row, where
        // nothing is stored: this one is a failure, that one is not.
        QTest::newRow("no fields at all")
            << true << QByteArray("{}") << false << fieldError << true;
        // A day without a record is an ordinary answer, not a failure to show.
        QTest::newRow("no record") << false << QByteArray() << false
                                   << QStringLiteral("Document does not exist.") << false;
    }
    void answersFromTheDaysRecord()
    {
        QFETCH(bool, recordExists);
        QFETCH(QByteArray, fields);
        QFETCH(bool, complete);
        QFETCH(QString, errorMessage);
        QFETCH(bool, failed);
        // A new account for each row gives a new path, so the "no record" row cannot find what an
        // earlier row stored for the same day.
        const QString uid = signInNewAccount(QStringLiteral("record"));
        QVERIFY(!uid.isEmpty());
        if (recordExists) {
            QString seedError;
            QVERIFY2(EmulatorSupport::putDocument(goalDocumentPath(uid, lookupDay),
                                                  QJsonDocument::fromJson(fields).object(),
                                                  &seedError),
                     qPrintable(seedError));
        }

        verifyResult(lookUp(m_accounts.get(), EmulatorSupport::config().firestoreDocumentsUrl()),
                     complete, errorMessage, failed);
    }

    // Passes of the daily cycle may overlap, and they share one lookup.
    void overlappingLookupsOfOneInstanceEachGetTheirDay()
    {
        const QString uid = signInNewAccount(QStringLiteral("overlap"));
        QVERIFY(!uid.isEmpty());
        // Neighbouring days get opposite values and the third day gets no record, so answers
        // handed to the wrong caller would show: 7 March is true, 8 March is false and 9 March
        // does not exist.
        QVERIFY(EmulatorSupport::putDocument(goalDocumentPath(uid, lookupDay), goalsField(true)));
        QVERIFY(EmulatorSupport::putDocument(goalDocumentPath(uid, lookupDay.addDays(1)),
                                             goalsField(false)));

        FirestoreGoalLookup lookup(m_accounts.get(),
                                   EmulatorSupport::config().firestoreDocumentsUrl(), &m_network);
        // A QCoro task starts running when it is called, so all three lookups are begun before the
        // first is waited for. Waiting in between would run them one after another and test
        // nothing about overlap.
        auto first = lookup.fetchGoalsStatus(lookupDay);
        auto second = lookup.fetchGoalsStatus(lookupDay.addDays(1));
        auto third = lookup.fetchGoalsStatus(lookupDay.addDays(2));
        verifyResult(QCoro::waitFor(std::move(first)), true, {}, false);
        verifyResult(QCoro::waitFor(std::move(second)), false, {}, false);
        verifyResult(QCoro::waitFor(std::move(third)), false,
                     QStringLiteral("Document does not exist."), false);
    }

    // After an untick, a relay answers with the record as it was before, still complete: that
    // earlier version decides nothing, in this process and in a later one that shares the
    // preferences.
    void anEarlierVersionOfTheRecordDecidesNothing()
    {
        const QString uid = signInNewAccount(QStringLiteral("stale"));
        QVERIFY(!uid.isEmpty());
        const QString path = goalDocumentPath(uid, lookupDay);
        QVERIFY(EmulatorSupport::putDocument(path, goalsField(true)));
        const QUrl documents = EmulatorSupport::config().firestoreDocumentsUrl();
        FirestoreClient direct(m_accounts.get(), documents, &m_network);
        const FirestoreClient::Result complete = QCoro::waitFor(direct.getDocument(path));
        QVERIFY(complete.ok());
        const QByteArray earlier = QJsonDocument(complete.json).toJson(QJsonDocument::Compact);
        QTemporaryDir home;
        QVERIFY(home.isValid());
        const QString preferencesFile = home.filePath(QStringLiteral("preferences.json"));
        JsonPreferencesStore preferences(preferencesFile);
        FaultRelay relay(QUrl(documents.toString(QUrl::RemovePath)));
        FirestoreGoalLookup lookup(m_accounts.get(), relay.through(documents), &m_network,
                                   &preferences);
        verifyResult(QCoro::waitFor(lookup.fetchGoalsStatus(lookupDay)), true, {}, false);
        QTest::qWait(5);
        QVERIFY(EmulatorSupport::putDocument(path, goalsField(false)));
        verifyResult(QCoro::waitFor(lookup.fetchGoalsStatus(lookupDay)), false, {}, false);

        const QString stale = QStringLiteral("The server answered with an older version of the "
                                             "day's record than one already read; it decides "
                                             "nothing.");
        const FaultRelay::Rule replay{
            "GET", "GoalCompletionDates", FaultRelay::Fault::OtherJson, 200, {}, earlier, 0, 0, 1};
        relay.addRule(replay);
        verifyResult(QCoro::waitFor(lookup.fetchGoalsStatus(lookupDay)), false, stale, true);

        JsonPreferencesStore laterPreferences(preferencesFile);
        FirestoreGoalLookup later(m_accounts.get(), relay.through(documents), &m_network,
                                  &laterPreferences);
        relay.addRule(replay);
        verifyResult(QCoro::waitFor(later.fetchGoalsStatus(lookupDay)), false, stale, true);
        // The record as the server holds it now still decides.
        verifyResult(QCoro::waitFor(later.fetchGoalsStatus(lookupDay)), false, {}, false);
    }

    // The untick made here is the newest version this computer knows, even before the check
    // has read it: a replay of the record as it was before (complete) decides nothing.
    void anEarlierVersionThanOneWrittenHereDecidesNothing()
    {
        const QString uid = signInNewAccount(QStringLiteral("writer"));
        QVERIFY(!uid.isEmpty());
        const QDate today = QDate::currentDate();
        const QString path = goalDocumentPath(uid, today);
        QTemporaryDir home;
        QVERIFY(home.isValid());
        JsonPreferencesStore preferences(home.filePath(QStringLiteral("preferences.json")));
        const QUrl documents = EmulatorSupport::config().firestoreDocumentsUrl();
        FirestoreClient client(m_accounts.get(), documents, &m_network);
        DailyGoals goals(m_accounts.get(), &client, &preferences);
        QCOMPARE(QCoro::waitFor(goals.load(today)), QString());
        QCOMPARE(QCoro::waitFor(goals.add(QStringLiteral("Walk"))), QString());
        QCOMPARE(QCoro::waitFor(goals.setDone(0, true)), QString());
        const FirestoreClient::Result complete = QCoro::waitFor(client.getDocument(path));
        QVERIFY(complete.ok());
        QCOMPARE(QCoro::waitFor(goals.setDone(0, false)), QString());

        FaultRelay relay(QUrl(documents.toString(QUrl::RemovePath)));
        relay.addRule({"GET",
                       "GoalCompletionDates",
                       FaultRelay::Fault::OtherJson,
                       200,
                       {},
                       QJsonDocument(complete.json).toJson(QJsonDocument::Compact),
                       0,
                       0,
                       1});
        FirestoreGoalLookup lookup(m_accounts.get(), relay.through(documents), &m_network,
                                   &preferences);
        const GoalLookupResult answer = QCoro::waitFor(lookup.fetchGoalsStatus(today));
        QVERIFY(!answer.allGoalsComplete);
        QVERIFY(answer.failed);
    }

    void anotherUsersRecordIsDenied()
    {
        const QString owner = signInNewAccount(QStringLiteral("owner"));
        QVERIFY(!owner.isEmpty());
        QVERIFY(EmulatorSupport::putDocument(goalDocumentPath(owner, lookupDay), goalsField(true)));
        // Someone else, signed in with their own real token, reads the owner's path.
        QVERIFY(!signInNewAccount(QStringLiteral("intruder")).isEmpty());
        BorrowedToken borrowed(owner, m_accounts.get());

        verifyResult(
            lookUp(&borrowed, EmulatorSupport::config().firestoreDocumentsUrl()), false,
            QStringLiteral("Error fetching document: Missing or insufficient permissions."), true);
    }

    void unreachableDatabaseIsAFailure_data()
    {
        QTest::addColumn<bool>("dropConnection");
        QTest::newRow("nothing listening") << false;
        QTest::newRow("connection cut mid-request") << true;
    }
    void unreachableDatabaseIsAFailure()
    {
        QFETCH(bool, dropConnection);
        // Without a signed-in user the lookup would end with "No user is signed in." and never try
        // the network.
        QVERIFY(!signInNewAccount(QStringLiteral("offline")).isEmpty());
        // Created for both rows, though only one sends the lookup there. In the other its
        // connection count has to stay at zero, which the last check relies on.
        DroppingServer dropping;
        const QString host = dropConnection
                                 ? dropping.hostAndPort()
                                 : QStringLiteral("127.0.0.1:%1").arg(closedLoopbackPort());
        const QUrl documents(
            QStringLiteral("http://%1/v1/projects/demo-tarnwick/databases/(default)/documents")
                .arg(host));

        // Both kinds of broken connection must give the same general network text, so the
        // expectation is taken from the function that supplies it.
        verifyResult(lookUp(m_accounts.get(), documents), false,
                     QStringLiteral("Error fetching document: ") +
                         FirebaseAuthError::networkErrorText(),
                     true);
        // Shows that each row took its intended route: the server was reached when the connection
        // was to be cut, and not otherwise.
        QCOMPARE(dropping.connections > 0, dropConnection);
    }

    void withoutAccountNothingIsRequested()
    {
        // This leaves the shared service signed out. Qt Test runs the slots in the order they are
        // declared, and those after this one use RenewingAccounts, so they do not need a user
        // here.
        QVERIFY(!QCoro::waitFor(m_accounts->signOutAccount()));
        QVERIFY(!m_accounts->currentAccount());
        DroppingServer listening;
        // A manager of its own, so that the spy sees only what this lookup sends and no traffic of
        // the account service on m_network.
        QNetworkAccessManager network;
        QSignalSpy requests(&network, &QNetworkAccessManager::finished);
        const QUrl documents(
            QStringLiteral("http://%1/v1/projects/demo-tarnwick/databases/(default)/documents")
                .arg(listening.hostAndPort()));

        FirestoreGoalLookup lookup(m_accounts.get(), documents, &network);
        verifyResult(QCoro::waitFor(lookup.fetchGoalsStatus(lookupDay)), false,
                     QStringLiteral("Error fetching document: No user is signed in."), true);
        QCOMPARE(requests.count(), 0);
        // The spy counts finished replies only; the server's count also catches a connection that
        // was opened without a reply being finished.
        QCOMPARE(listening.connections, 0);
    }

    // Statuses and bodies pair up by index into the answers served in turn. Rows that must stop
    // early have a spare 200 with a complete record at the end: after 401, 401 a third request
    // would fetch it, turn the result into success and add a token to the list.
    void refusedTokenIsRenewedOnce_data()
    {
        QTest::addColumn<QList<int>>("statuses");
        QTest::addColumn<QByteArrayList>("bodies");
        QTest::addColumn<bool>("refreshFails");
        QTest::addColumn<QStringList>("tokensSent");
        QTest::addColumn<int>("forcedRefreshes");
        QTest::addColumn<bool>("complete");
        QTest::addColumn<QString>("errorMessage");

        const QByteArray unauthenticated =
            errorBody(401, "UNAUTHENTICATED", "Request had invalid authentication credentials.");
        const QStringList both{QStringLiteral("Bearer stale-token"),
                               QStringLiteral("Bearer fresh-token")};
        const QStringList staleOnly{QStringLiteral("Bearer stale-token")};
        QTest::newRow("401, then the record with a new token")
            << QList<int>{401, 200} << QByteArrayList{unauthenticated, recordBody(true)} << false
            << both << 1 << true << QString();
        // The status alone has to set off the renewal, as there is no error text to read.
        QTest::newRow("401 without a body, then the record")
            << QList<int>{401, 200} << QByteArrayList{{}, recordBody(true)} << false << both << 1
            << true << QString();
        QTest::newRow("the new token is refused too")
            << QList<int>{401, 401, 200}
            << QByteArrayList{unauthenticated, unauthenticated, recordBody(true)} << false << both
            << 1 << false
            << QStringLiteral(
                   "Error fetching document: Request had invalid authentication credentials.");
        // With no new token there is no second request, and the message shown is that of the
        // failed refresh, not the server's.
        QTest::newRow("no new token to be had")
            << QList<int>{401, 200} << QByteArrayList{unauthenticated, recordBody(true)} << true
            << staleOnly << 1 << false
            << QStringLiteral("Error fetching document: The user's credential is no longer "
                              "valid. The user must sign in again.");
        // A new token would not change what the rules allow, so no refresh is forced. The server's
        // own text is replaced by a fixed one and does not reach the result.
        QTest::newRow("permission denied is not about the token")
            << QList<int>{403, 200}
            << QByteArrayList{errorBody(403, "PERMISSION_DENIED", "rule trace ..."),
                              recordBody(true)}
            << false << staleOnly << 0 << false
            << QStringLiteral("Error fetching document: Missing or insufficient permissions.");
        // Tried again a few times, as a busy server deserves, and then given up on.
        QTest::newRow("server error without text")
            << QList<int>{503, 503, 503, 200} << QByteArrayList{{}, {}, {}, recordBody(true)}
            << false << (staleOnly + staleOnly + staleOnly) << 0 << false
            << QStringLiteral("Error fetching document: The server answered with HTTP status 503.");
    }
    void refusedTokenIsRenewedOnce()
    {
        QFETCH(QList<int>, statuses);
        QFETCH(QByteArrayList, bodies);
        QFETCH(bool, refreshFails);
        QFETCH(QStringList, tokensSent);
        QFETCH(int, forcedRefreshes);
        QFETCH(bool, complete);
        QFETCH(QString, errorMessage);

        QList<ScriptedHttpServer::Answer> answers;
        for (qsizetype i = 0; i < statuses.size(); ++i)
            answers.append({statuses.at(i), bodies.at(i)});
        ScriptedHttpServer server(answers);
        RenewingAccounts accounts;
        if (refreshFails)
            accounts.refreshError = FirebaseAuthError::make(
                FirebaseAuthError::UserTokenExpired,
                QStringLiteral(
                    "The user's credential is no longer valid. The user must sign in again."));

        // In this table each row with a message is a failure, so the flag is derived from the
        // message.
        verifyResult(lookUp(&accounts, server.documentsUrl()), complete, errorMessage,
                     !errorMessage.isEmpty());
        QStringList sent;
        for (const ScriptedHttpServer::Request &request : std::as_const(server.requests)) {
            sent << QString::fromLatin1(request.authorization);
            // Checked for every request, so a repeat has to ask for the same document as the
            // first. Month and day are padded to two digits.
            QVERIFY2(request.target.endsWith("/documents/Users/u1/GoalCompletionDates/2025/03/07"),
                     request.target.constData());
        }
        // Comparing whole lists checks the number of requests and their order as well as the
        // tokens.
        QCOMPARE(sent, tokensSent);
        QCOMPARE(accounts.forcedRefreshes, forcedRefreshes);
    }

    // Every answer carries the server's clock, which decides the day of a pass.
    void answerCarriesTheServersTime_data()
    {
        // The header text goes to the server as it is, so each non-empty value brings its own line
        // ending. An invalid QDateTime means that no time is expected.
        QTest::addColumn<QByteArray>("header");
        QTest::addColumn<QDateTime>("time");
        // HTTP dates are in GMT, so the expected time is given in UTC and does not depend on the
        // zone of the machine.
        QTest::newRow("HTTP date") << QByteArray("Date: Tue, 15 Dec 2026 16:10:05 GMT\r\n")
                                   << QDateTime(QDate(2026, 12, 15), QTime(16, 10, 5), Qt::UTC);
        QTest::newRow("no Date header") << QByteArray() << QDateTime();
        QTest::newRow("not an HTTP date") << QByteArray("Date: yesterday\r\n") << QDateTime();
    }
    void answerCarriesTheServersTime()
    {
        QFETCH(QByteArray, header);
        QFETCH(QDateTime, time);
        ScriptedHttpServer server({{200, recordBody(true)}});
        server.extraHeaders = header;
        RenewingAccounts accounts;

        const GoalLookupResult result = lookUp(&accounts, server.documentsUrl());

        // Holds in all rows: a missing or unreadable date must not spoil the answer about the
        // goals.
        QVERIFY(result.allGoalsComplete);
        QCOMPARE(result.serverTime.isValid(), time.isValid());
        if (time.isValid())
            QCOMPARE(result.serverTime, time);
    }
};

// Sets up a QCoreApplication without a GUI, which gives the network code and the blocking waits
// the event loop they need.
QTEST_GUILESS_MAIN(TestFirestoreGoalLookup)
#include "tst_firestoregoallookup.moc"
