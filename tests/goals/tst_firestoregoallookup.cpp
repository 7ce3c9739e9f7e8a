#include "EmulatorSupport.h"
#include "TcpStandIn.h"
#include "goals/FirestoreService.h"
#include "goals/GoalDocumentPath.h"
#include "accounts/FirebaseAccountService.h"
#include "InMemoryAccountService.h"
#include "InMemorySecretStore.h"

#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QPointer>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>
#include <QThread>

namespace {

const QDate lookupDay(2025, 3, 7);

// One lookup's outcome as the caller and the object's fields saw it.
struct Outcome
{
    int calls = 0;
    bool answer = true;
    bool onMainThread = false;
    bool calledBeforeReturn = false;
    bool allGoalsComplete = true;
    std::optional<QString> errorMessage;
    bool objectDeleted = false;
};

} // namespace

// Runs against the Auth and Firestore emulators, with the security rules that let a
// user read only their own goal records.
class TestFirestoreService : public QObject
{
    Q_OBJECT

private:
    QNetworkAccessManager m_network;
    InMemorySecretStore m_secrets;
    std::unique_ptr<FirebaseAccountService> m_accounts;
    qint64 m_clockOffsetSeconds = 0;

    // A fresh account, signed in on m_accounts.
    QString signInNewAccount(const QString &prefix)
    {
        const QString email = EmulatorSupport::uniqueEmail(prefix);
        const MaybeError error =
            QCoro::waitFor(m_accounts->createAccount(email, QStringLiteral("secret1")));
        if (error)
            qWarning("sign-up failed: %s", qPrintable(error->localizedDescription));
        return error ? QString() : m_accounts->currentAccount()->accountId;
    }

    Outcome lookUp(AccountService *accounts, const QUrl &documentsUrl,
                   const QDateTime &now = QDateTime(lookupDay, QTime(12, 0)),
                   QNetworkAccessManager *network = nullptr)
    {
        Outcome outcome;
        auto *service = new FirestoreService(accounts, documentsUrl, network ? network : &m_network,
                                             [now] { return now; });
        QPointer<FirestoreService> watch(service);
        bool returned = false;
        service->fetchGoalsStatus([&](bool answer) {
            ++outcome.calls;
            outcome.answer = answer;
            outcome.onMainThread = QThread::currentThread() == thread();
            outcome.calledBeforeReturn = !returned;
            outcome.allGoalsComplete = watch->allGoalsComplete();
            outcome.errorMessage = watch->errorMessage();
        });
        returned = true;
        if (!QTest::qWaitFor([&] { return outcome.calls > 0; }, 40000))
            return outcome;
        // Give a stray second call, and the deferred deletion, their chance.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QTest::qWait(50);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        outcome.objectDeleted = watch.isNull();
        return outcome;
    }

    static void verifyDelivery(const Outcome &outcome)
    {
        QCOMPARE(outcome.calls, 1);
        QVERIFY(outcome.onMainThread);
        QVERIFY(!outcome.calledBeforeReturn);
        QVERIFY(outcome.objectDeleted);
    }

private Q_SLOTS:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        TARNWICK_REQUIRE_EMULATORS();
        m_accounts = std::make_unique<FirebaseAccountService>(
            &m_network, &m_secrets, EmulatorSupport::config(),
            [this] { return QDateTime::currentDateTimeUtc().addSecs(m_clockOffsetSeconds); });
        m_accounts->startCloudServices();
    }

    void init() { m_clockOffsetSeconds = 0; }

    void answersFromTodaysRecord_data()
    {
        QTest::addColumn<QByteArray>("fields");
        QTest::addColumn<bool>("answer");
        QTest::addColumn<QString>("errorMessage");

        const QString fieldMissing =
            QStringLiteral("Failed to fetch the 'allGoalsComplete' field.");
        QTest::newRow("goals complete")
            << QByteArray(R"({"allGoalsComplete": {"booleanValue": true}})") << true << QString();
        QTest::newRow("goals not complete")
            << QByteArray(R"({"allGoalsComplete": {"booleanValue": false}})") << false << QString();
        QTest::newRow("the text true")
            << QByteArray(R"({"allGoalsComplete": {"stringValue": "true"}})") << false
            << fieldMissing;
        QTest::newRow("the number 1")
            << QByteArray(R"({"allGoalsComplete": {"integerValue": "1"}})") << false
            << fieldMissing;
        QTest::newRow("field missing")
            << QByteArray(R"({"goalsSet": {"integerValue": "3"}, "note": {"stringValue": "x"}})")
            << false << fieldMissing;
        QTest::newRow("no fields at all") << QByteArray("{}") << false << fieldMissing;
    }
    void answersFromTodaysRecord()
    {
        QFETCH(QByteArray, fields);
        QFETCH(bool, answer);
        QFETCH(QString, errorMessage);
        const QString uid = signInNewAccount(QStringLiteral("record"));
        QVERIFY(!uid.isEmpty());
        QString seedError;
        QVERIFY2(EmulatorSupport::putDocument(goalDocumentPath(uid, lookupDay),
                                              QJsonDocument::fromJson(fields).object(), &seedError),
                 qPrintable(seedError));

        const Outcome outcome =
            lookUp(m_accounts.get(), EmulatorSupport::config().firestoreDocumentsUrl());
        verifyDelivery(outcome);
        QCOMPARE(outcome.answer, answer);
        QCOMPARE(outcome.allGoalsComplete, answer);
        QCOMPARE(outcome.errorMessage,
                 errorMessage.isEmpty() ? std::nullopt : std::optional<QString>(errorMessage));
    }

    void readsTheDayOfTheCallWithPaddedPath()
    {
        const QString uid = signInNewAccount(QStringLiteral("path"));
        QVERIFY(!uid.isEmpty());
        // Only the zero-padded document says true; an unpadded path would find nothing.
        QVERIFY(EmulatorSupport::putDocument(
            QStringLiteral("Users/%1/GoalCompletionDates/2025/03/07").arg(uid),
            QJsonObject{{QStringLiteral("allGoalsComplete"),
                         QJsonObject{{QStringLiteral("booleanValue"), true}}}}));
        QVERIFY(EmulatorSupport::putDocument(
            QStringLiteral("Users/%1/GoalCompletionDates/2025/03/08").arg(uid),
            QJsonObject{{QStringLiteral("allGoalsComplete"),
                         QJsonObject{{QStringLiteral("booleanValue"), false}}}}));

        const Outcome outcome =
            lookUp(m_accounts.get(), EmulatorSupport::config().firestoreDocumentsUrl(),
                   QDateTime(QDate(2025, 3, 7), QTime(23, 59, 59, 999)));
        verifyDelivery(outcome);
        QVERIFY(outcome.answer);
        QCOMPARE(outcome.errorMessage, std::nullopt);
    }

    void missingRecordAnswersFalse()
    {
        QVERIFY(!signInNewAccount(QStringLiteral("norecord")).isEmpty());
        const Outcome outcome =
            lookUp(m_accounts.get(), EmulatorSupport::config().firestoreDocumentsUrl());
        verifyDelivery(outcome);
        QVERIFY(!outcome.answer);
        QCOMPARE(outcome.errorMessage, QStringLiteral("Document does not exist."));
    }

    void anotherUsersRecordIsDenied()
    {
        const QString owner = signInNewAccount(QStringLiteral("owner"));
        QVERIFY(!owner.isEmpty());
        QVERIFY(EmulatorSupport::putDocument(
            goalDocumentPath(owner, lookupDay),
            QJsonObject{{QStringLiteral("allGoalsComplete"),
                         QJsonObject{{QStringLiteral("booleanValue"), true}}}}));
        // Someone else, signed in with their own real token, reads the owner's path.
        const QString intruder = signInNewAccount(QStringLiteral("intruder"));
        QVERIFY(!intruder.isEmpty());
        // Reports the owner's uid but hands out the intruder's real ID token.
        class BorrowedToken : public InMemoryAccountService
        {
        public:
            BorrowedToken(QString uid, AccountService *real) : m_real(real)
            {
                setCurrentAccount(SignedInAccount{std::nullopt, std::move(uid)});
            }
            QCoro::Task<IdToken> freshIdToken() override { return m_real->freshIdToken(); }

        private:
            AccountService *m_real;
        } borrowed(owner, m_accounts.get());

        const Outcome outcome =
            lookUp(&borrowed, EmulatorSupport::config().firestoreDocumentsUrl());
        verifyDelivery(outcome);
        QVERIFY(!outcome.answer);
        QCOMPARE(outcome.errorMessage,
                 QStringLiteral("Error fetching document: Missing or insufficient permissions."));
    }

    void unreachableDatabaseAnswersFalse_data()
    {
        QTest::addColumn<bool>("dropConnection");
        QTest::newRow("nothing listening") << false;
        QTest::newRow("connection cut mid-request") << true;
    }
    void unreachableDatabaseAnswersFalse()
    {
        QFETCH(bool, dropConnection);
        QVERIFY(!signInNewAccount(QStringLiteral("offline")).isEmpty());
        DroppingServer dropping;
        const QString host = dropConnection
                                 ? dropping.hostAndPort()
                                 : QStringLiteral("127.0.0.1:%1").arg(closedLoopbackPort());
        const QUrl documents(
            QStringLiteral("http://%1/v1/projects/demo-tarnwick/databases/(default)/documents")
                .arg(host));

        const Outcome outcome = lookUp(m_accounts.get(), documents);
        verifyDelivery(outcome);
        QVERIFY(!outcome.answer);
        QCOMPARE(outcome.errorMessage,
                 QStringLiteral("Error fetching document: Network error (such as timeout, "
                                "interrupted connection or unreachable host) has occurred."));
        QCOMPARE(dropping.connections > 0, dropConnection);
    }

    void withoutAccountNothingIsRequested()
    {
        QVERIFY(!m_accounts->signOutAccount());
        QVERIFY(!m_accounts->currentAccount());
        DroppingServer listening;
        QNetworkAccessManager network;
        QSignalSpy requests(&network, &QNetworkAccessManager::finished);
        const QUrl documents(
            QStringLiteral("http://%1/v1/projects/demo-tarnwick/databases/(default)/documents")
                .arg(listening.hostAndPort()));

        const Outcome outcome =
            lookUp(m_accounts.get(), documents, QDateTime(lookupDay, QTime(9, 0)), &network);
        verifyDelivery(outcome);
        QVERIFY(!outcome.answer);
        QVERIFY(!outcome.allGoalsComplete);
        QCOMPARE(outcome.errorMessage,
                 QStringLiteral("Error fetching document: No user is signed in."));
        QCOMPARE(requests.count(), 0);
        QCOMPARE(listening.connections, 0);
    }

    void expiredIdTokenIsRefreshedForTheLookup()
    {
        const QString uid = signInNewAccount(QStringLiteral("expiry"));
        QVERIFY(!uid.isEmpty());
        QVERIFY(EmulatorSupport::putDocument(
            goalDocumentPath(uid, lookupDay),
            QJsonObject{{QStringLiteral("allGoalsComplete"),
                         QJsonObject{{QStringLiteral("booleanValue"), true}}}}));
        const QString before = QCoro::waitFor(m_accounts->freshIdToken()).token;
        QVERIFY(!before.isEmpty());
        // The emulator stamps tokens to the second; then let the held token expire.
        QTest::qWait(1100);
        m_clockOffsetSeconds = 2 * 3600;

        const Outcome outcome =
            lookUp(m_accounts.get(), EmulatorSupport::config().firestoreDocumentsUrl());
        verifyDelivery(outcome);
        QVERIFY(outcome.answer);
        const AccountService::IdToken after = QCoro::waitFor(m_accounts->freshIdToken());
        QVERIFY(!after.error);
        QVERIFY(after.token != before);
    }

    void concurrentLookupsEachAnswerOnce()
    {
        const QString uid = signInNewAccount(QStringLiteral("twice"));
        QVERIFY(!uid.isEmpty());
        QVERIFY(EmulatorSupport::putDocument(
            goalDocumentPath(uid, lookupDay),
            QJsonObject{{QStringLiteral("allGoalsComplete"),
                         QJsonObject{{QStringLiteral("booleanValue"), true}}}}));
        const QUrl documents = EmulatorSupport::config().firestoreDocumentsUrl();
        int firstCalls = 0;
        int secondCalls = 0;
        auto clock = [] { return QDateTime(lookupDay, QTime(8, 0)); };
        (new FirestoreService(m_accounts.get(), documents, &m_network, clock))
            ->fetchGoalsStatus([&](bool answer) { firstCalls += answer ? 1 : 100; });
        (new FirestoreService(m_accounts.get(), documents, &m_network, clock))
            ->fetchGoalsStatus([&](bool answer) { secondCalls += answer ? 1 : 100; });
        QTRY_VERIFY_WITH_TIMEOUT(firstCalls > 0 && secondCalls > 0, 40000);
        QTest::qWait(100);
        QCOMPARE(firstCalls, 1);
        QCOMPARE(secondCalls, 1);
    }
};

QTEST_GUILESS_MAIN(TestFirestoreService)
#include "tst_firestoreservice.moc"
