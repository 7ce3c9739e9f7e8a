#include "EmulatorSupport.h"
#include "TcpStandIn.h"
#include "accounts/FirebaseAccountService.h"
#include "InMemorySecretStore.h"
#include "storage/KeychainSecretStore.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTest>
#include <QUuid>

namespace {

// A keyring that is there but fails every call, as QtKeychain does without a D-Bus session.
class BrokenKeyring : public SecretStore
{
public:
    QCoro::Task<Result> read(QString) override { co_return failure(); }
    QCoro::Task<Result> write(QString, QString) override { co_return failure(); }
    QCoro::Task<Result> remove(QString) override { co_return failure(); }

private:
    static Result failure()
    {
        return Result{Result::Status::Failed, std::nullopt,
                      QStringLiteral("Cannot autolaunch D-Bus without X11 $DISPLAY")};
    }
};

// Keeps what it is given but cannot let go of it.
class UnforgettingKeyring : public InMemorySecretStore
{
public:
    QCoro::Task<Result> remove(QString) override
    {
        co_return Result{Result::Status::Failed, std::nullopt, QStringLiteral("locked")};
    }
};

} // namespace

// Runs against the Firebase Auth emulator and, for the remembered session, the desktop
// keyring of the private D-Bus session that scripts/test.sh provides.
class TestFirebaseAccountService : public QObject
{
    Q_OBJECT

private:
    QNetworkAccessManager m_network;
    QString m_existingEmail;
    const QString m_existingPassword = QStringLiteral("secret1");
    QString m_keyringService;

    std::unique_ptr<FirebaseAccountService> startedService(SecretStore *secrets,
                                                           FirebaseAccountService::Clock clock = {})
    {
        auto service = clock ? std::make_unique<FirebaseAccountService>(
                                   &m_network, secrets, EmulatorSupport::config(), std::move(clock))
                             : std::make_unique<FirebaseAccountService>(&m_network, secrets,
                                                                        EmulatorSupport::config());
        service->startCloudServices();
        return service;
    }

    static QString storedSession(InMemorySecretStore &secrets)
    {
        return secrets.entries.value(FirebaseAccountService::sessionKey());
    }

private Q_SLOTS:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        TARNWICK_REQUIRE_EMULATORS();
        m_keyringService =
            QStringLiteral("tarnwick-test-") + QUuid::createUuid().toString(QUuid::Id128);
        InMemorySecretStore secrets;
        auto service = startedService(&secrets);
        m_existingEmail = EmulatorSupport::uniqueEmail(QStringLiteral("existing"));
        const MaybeError error =
            QCoro::waitFor(service->createAccount(m_existingEmail, m_existingPassword));
        QVERIFY2(!error, qPrintable(error ? error->localizedDescription : QString()));
    }

    void cleanupTestCase()
    {
        if (!m_keyringService.isEmpty()) {
            KeychainSecretStore keyring(m_keyringService);
            QCoro::waitFor(keyring.remove(FirebaseAccountService::sessionKey()));
        }
    }

    void signUpThenSignIn()
    {
        InMemorySecretStore secrets;
        auto service = startedService(&secrets);
        QVERIFY(!service->currentAccount());
        const QString email = EmulatorSupport::uniqueEmail(QStringLiteral("new"));

        MaybeError error =
            QCoro::waitFor(service->createAccount(email, QStringLiteral("pa55word")));
        QVERIFY2(!error, qPrintable(error ? error->localizedDescription : QString()));
        const std::optional<SignedInAccount> created = service->currentAccount();
        QVERIFY(created);
        QCOMPARE(created->emailAddress, email);
        QVERIFY(!created->accountId.isEmpty());

        QVERIFY(!service->signOutAccount());
        QVERIFY(!service->currentAccount());

        error = QCoro::waitFor(service->signInWithPassword(email, QStringLiteral("pa55word")));
        QVERIFY2(!error, qPrintable(error ? error->localizedDescription : QString()));
        QCOMPARE(service->currentAccount()->accountId, created->accountId);
        const AccountService::IdToken token = QCoro::waitFor(service->freshIdToken());
        QVERIFY(!token.error);
        QVERIFY(!token.token.isEmpty());

        // Only the session goes to the secret store, and no password with it.
        const QString stored = storedSession(secrets);
        QVERIFY(stored.contains(created->accountId));
        QVERIFY(!stored.contains(QStringLiteral("pa55word")));
        QVERIFY(!stored.contains(token.token));
    }

    void refusalsCarryTheEnglishText_data()
    {
        QTest::addColumn<bool>("create");
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("text");

        const QString fresh = QStringLiteral("<fresh>");
        const QString existing = QStringLiteral("<existing>");
        QTest::newRow("wrong password")
            << false << existing << "wrong-one"
            << "The password is invalid or the user does not have a password.";
        QTest::newRow("unknown email") << false << fresh << "secret1"
                                       << "There is no user record corresponding to this "
                                          "identifier. The user may have been deleted.";
        QTest::newRow("existing email")
            << true << existing << "secret1"
            << "The email address is already in use by another account.";
        QTest::newRow("weak password") << true << fresh << "123"
                                       << "The password must be 6 characters long or more.";
        QTest::newRow("badly formatted email") << true << "not-an-address"
                                               << "secret1"
                                               << "The email address is badly formatted.";
        // The emulator answers INVALID_EMAIL for an empty email at sign-in, MISSING_EMAIL at
        // sign-up, and MISSING_PASSWORD for an empty password.
        QTest::newRow("empty email, sign-in") << false << ""
                                              << "secret1"
                                              << "The email address is badly formatted.";
        QTest::newRow("empty email, sign-up") << true << ""
                                              << "secret1"
                                              << "An email address must be provided.";
        QTest::newRow("empty password, sign-in") << false << existing << ""
                                                 << "A non-empty password must be provided";
        QTest::newRow("empty password, sign-up") << true << fresh << ""
                                                 << "A non-empty password must be provided";
        QTest::newRow("both empty") << false << ""
                                    << ""
                                    << "The email address is badly formatted.";
    }
    void refusalsCarryTheEnglishText()
    {
        QFETCH(bool, create);
        QFETCH(QString, email);
        QFETCH(QString, password);
        QFETCH(QString, text);
        if (email == QLatin1String("<fresh>"))
            email = EmulatorSupport::uniqueEmail(QStringLiteral("refused"));
        else if (email == QLatin1String("<existing>"))
            email = m_existingEmail;

        InMemorySecretStore secrets;
        auto service = startedService(&secrets);
        const MaybeError error =
            QCoro::waitFor(create ? service->createAccount(email, password)
                                  : service->signInWithPassword(email, password));
        QVERIFY(error);
        QCOMPARE(error->localizedDescription, text);
        QVERIFY(error->code != 0);
        QVERIFY(!service->currentAccount());
        QVERIFY(secrets.entries.isEmpty());
    }

    void unreachableServiceIsANetworkError_data()
    {
        QTest::addColumn<bool>("dropConnection");
        QTest::newRow("nothing listening") << false;
        QTest::newRow("connection cut") << true;
    }
    void unreachableServiceIsANetworkError()
    {
        QFETCH(bool, dropConnection);
        DroppingServer dropping;
        CloudConfig config = EmulatorSupport::config();
        const QString host = dropConnection
                                 ? dropping.hostAndPort()
                                 : QStringLiteral("127.0.0.1:%1").arg(closedLoopbackPort());
        config.identityToolkitEndpoint =
            QUrl(QStringLiteral("http://%1/identitytoolkit.googleapis.com/v1").arg(host));
        InMemorySecretStore secrets;
        FirebaseAccountService service(&m_network, &secrets, config);
        service.startCloudServices();

        const MaybeError error =
            QCoro::waitFor(service.signInWithPassword(m_existingEmail, m_existingPassword));
        QVERIFY(error);
        QCOMPARE(error->localizedDescription,
                 QStringLiteral("Network error (such as timeout, interrupted connection or "
                                "unreachable host) has occurred."));
        QVERIFY(!service.currentAccount());
        QCOMPARE(dropping.connections > 0, dropConnection);
    }

    void googleCredentialSignsIn()
    {
        InMemorySecretStore secrets;
        auto service = startedService(&secrets);
        const QString email = EmulatorSupport::uniqueEmail(QStringLiteral("google"));
        // The emulator takes an unsigned JSON object as Google's ID token.
        const QString idToken = QString::fromUtf8(
            QJsonDocument(
                QJsonObject{{QStringLiteral("sub"), QUuid::createUuid().toString(QUuid::Id128)},
                            {QStringLiteral("email"), email},
                            {QStringLiteral("email_verified"), true}})
                .toJson(QJsonDocument::Compact));
        const AccountCredential credential =
            service->makeGoogleCredential(idToken, QStringLiteral("access+token&="));
        QCOMPARE(credential.idToken, idToken);

        const MaybeError error = QCoro::waitFor(service->signInWithGoogleCredential(credential));
        QVERIFY2(!error, qPrintable(error ? error->localizedDescription : QString()));
        QCOMPARE(service->currentAccount()->emailAddress, email);
        QVERIFY(!storedSession(secrets).isEmpty());
    }

    void malformedGoogleCredentialIsRefused()
    {
        InMemorySecretStore secrets;
        auto service = startedService(&secrets);
        const MaybeError error =
            QCoro::waitFor(service->signInWithGoogleCredential(service->makeGoogleCredential(
                QStringLiteral("{\"email\":\"no-sub@example.com\"}"), QString())));
        QVERIFY(error);
        QVERIFY(!error->localizedDescription.isEmpty());
        // Never a bare server code.
        QVERIFY2(!QRegularExpression(QStringLiteral("^[A-Z_]+$"))
                      .match(error->localizedDescription)
                      .hasMatch(),
                 qPrintable(error->localizedDescription));
        QVERIFY(!service->currentAccount());
    }

    void keyringRemembersTheSessionUntilSignOut()
    {
        KeychainSecretStore keyring(m_keyringService);
        const QString email = EmulatorSupport::uniqueEmail(QStringLiteral("remembered"));
        QString accountId;
        {
            auto first = startedService(&keyring);
            const MaybeError error =
                QCoro::waitFor(first->createAccount(email, QStringLiteral("secret1")));
            QVERIFY2(!error, qPrintable(error ? error->localizedDescription : QString()));
            accountId = first->currentAccount()->accountId;
        }
        const SecretStore::Result stored =
            QCoro::waitFor(keyring.read(FirebaseAccountService::sessionKey()));
        QVERIFY2(stored.status == SecretStore::Result::Status::Ok,
                 qPrintable(QStringLiteral("the keyring of the private D-Bus session is needed: ") +
                            stored.errorString));

        // A second instance, as in the next run of the app.
        KeychainSecretStore sameKeyring(m_keyringService);
        auto second = startedService(&sameKeyring);
        const std::optional<SignedInAccount> restored = second->currentAccount();
        QVERIFY(restored);
        QCOMPARE(restored->accountId, accountId);
        QCOMPARE(restored->emailAddress, email);
        const AccountService::IdToken token = QCoro::waitFor(second->freshIdToken());
        QVERIFY2(!token.error,
                 qPrintable(token.error ? token.error->localizedDescription : QString()));
        QVERIFY(!token.token.isEmpty());

        QVERIFY(!second->signOutAccount());
        QVERIFY(!second->currentAccount());
        auto third = startedService(&sameKeyring);
        QVERIFY(!third->currentAccount());
        QCOMPARE(QCoro::waitFor(keyring.read(FirebaseAccountService::sessionKey())).status,
                 SecretStore::Result::Status::NotFound);
    }

    void rejectedRefreshTokenCountsAsSignedOut()
    {
        InMemorySecretStore secrets;
        secrets.entries.insert(
            FirebaseAccountService::sessionKey(),
            QStringLiteral(R"({"refreshToken":"revoked-long-ago","accountId":"u1",)"
                           R"("email":"gone@example.com"})"));
        auto service = startedService(&secrets);
        QVERIFY(!service->currentAccount());
        QVERIFY(!secrets.entries.contains(FirebaseAccountService::sessionKey()));
        const AccountService::IdToken token = QCoro::waitFor(service->freshIdToken());
        QVERIFY(token.error);
        QVERIFY(token.token.isEmpty());
    }

    void sessionSurvivesAnUnreachableServiceAtStart()
    {
        InMemorySecretStore secrets;
        {
            auto service = startedService(&secrets);
            QVERIFY(
                !QCoro::waitFor(service->signInWithPassword(m_existingEmail, m_existingPassword)));
        }
        CloudConfig offline = EmulatorSupport::config();
        offline.secureTokenEndpoint =
            QUrl(QStringLiteral("http://127.0.0.1:%1/securetoken.googleapis.com/v1")
                     .arg(closedLoopbackPort()));
        FirebaseAccountService service(&m_network, &secrets, offline);
        service.startCloudServices();
        QVERIFY(service.currentAccount());
        QCOMPARE(service.currentAccount()->emailAddress, m_existingEmail);
        QVERIFY(secrets.entries.contains(FirebaseAccountService::sessionKey()));
    }

    void expiringIdTokenIsRefreshed()
    {
        InMemorySecretStore secrets;
        qint64 offsetSeconds = 0;
        auto service = startedService(&secrets, [&offsetSeconds] {
            return QDateTime::currentDateTimeUtc().addSecs(offsetSeconds);
        });
        QVERIFY(!QCoro::waitFor(service->signInWithPassword(m_existingEmail, m_existingPassword)));
        const QString first = QCoro::waitFor(service->freshIdToken()).token;
        QVERIFY(!first.isEmpty());
        // The emulator stamps tokens to the second.
        QTest::qWait(1100);
        QCOMPARE(QCoro::waitFor(service->freshIdToken()).token, first);

        offsetSeconds = 3600 - FirebaseAccountService::refreshMarginSeconds + 10;
        const AccountService::IdToken refreshed = QCoro::waitFor(service->freshIdToken());
        QVERIFY2(!refreshed.error,
                 qPrintable(refreshed.error ? refreshed.error->localizedDescription : QString()));
        QVERIFY(!refreshed.token.isEmpty());
        QVERIFY(refreshed.token != first);
        QCOMPARE(service->currentAccount()->emailAddress, m_existingEmail);
    }

    void withoutKeyringSignInLastsForTheRun_data()
    {
        QTest::addColumn<bool>("broken");
        QTest::addColumn<QString>("warning");
        QTest::newRow("no keyring")
            << false
            << "No keyring is available: the session will not be remembered after Tarnwick quits.";
        QTest::newRow("keyring failing")
            << true
            << "The keyring failed (Cannot autolaunch D-Bus without X11 $DISPLAY): the session "
               "will not be remembered after Tarnwick quits.";
    }
    void withoutKeyringSignInLastsForTheRun()
    {
        QFETCH(bool, broken);
        QFETCH(QString, warning);
        InMemorySecretStore unavailable;
        unavailable.available = false;
        BrokenKeyring failing;
        SecretStore *secrets = broken ? static_cast<SecretStore *>(&failing) : &unavailable;
        QTest::ignoreMessage(QtWarningMsg, qPrintable(warning));
        QTest::failOnWarning(QRegularExpression(QStringLiteral("keyring")));
        auto service = startedService(secrets);

        QVERIFY(!QCoro::waitFor(service->signInWithPassword(m_existingEmail, m_existingPassword)));
        QCOMPARE(service->currentAccount()->emailAddress, m_existingEmail);
        QVERIFY(!QCoro::waitFor(service->freshIdToken()).token.isEmpty());
        // Signing in again says nothing more.
        QVERIFY(!QCoro::waitFor(service->signInWithPassword(m_existingEmail, m_existingPassword)));

        FirebaseAccountService nextRun(&m_network, secrets, EmulatorSupport::config());
        QTest::ignoreMessage(QtWarningMsg, qPrintable(warning));
        nextRun.startCloudServices();
        QVERIFY(!nextRun.currentAccount());
        // Nothing was stored, so nothing stands in the way of signing out.
        QVERIFY(!service->signOutAccount());
        QVERIFY(!service->currentAccount());
    }

    void signOutThatCannotForgetKeepsTheSession()
    {
        UnforgettingKeyring secrets;
        auto service = startedService(&secrets);
        QVERIFY(!QCoro::waitFor(service->signInWithPassword(m_existingEmail, m_existingPassword)));
        const MaybeError error = service->signOutAccount();
        QVERIFY(error);
        QCOMPARE(error->localizedDescription,
                 QStringLiteral("The session could not be removed from the keyring: locked"));
        QVERIFY(service->currentAccount());
    }

    void missingConfigurationMakesEveryCallFail()
    {
        InMemorySecretStore secrets;
        const QString problem =
            QStringLiteral("Cloud configuration /nowhere/tarnwick.json: file not found");
        FirebaseAccountService service(&m_network, &secrets, [problem] {
            return CloudConfigLoader::Result{std::nullopt, problem};
        });
        QTest::ignoreMessage(QtWarningMsg, qPrintable(problem));
        service.startCloudServices();
        QCOMPARE(service.configError(), problem);
        const MaybeError error =
            QCoro::waitFor(service.signInWithPassword(m_existingEmail, m_existingPassword));
        QVERIFY(error);
        QCOMPARE(error->localizedDescription, problem);
        QVERIFY(!service.currentAccount());
    }
};

QTEST_GUILESS_MAIN(TestFirebaseAccountService)
#include "tst_firebaseaccountservice.moc"
