// SPDX-FileCopyrightText: 2026 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "EmulatorSupport.h"
#include "InMemorySecretStore.h"
#include "TcpStandIn.h"
#include "accounts/FirebaseAccountService.h"
#include "cloud/RestCall.h"
#include "storage/KeychainSecretStore.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTest>
#include <QUuid>

namespace {

// A keyring that is there but fails every call, as QtKeychain does without a D-Bus session.
class BrokenKeyring : public SecretStore
{
public:
    // The failure arrives through the task as an ordinary result, so the service has to look at
    // the status and not only wait for the call to end.
    QCoro::Task<Result> read(QString) override { co_return failure(); }
    QCoro::Task<Result> write(QString, QString) override { co_return failure(); }
    QCoro::Task<Result> remove(QString) override { co_return failure(); }

private:
    // The detail is quoted word for word in the warning that withoutKeyringSignInLastsForTheRun()
    // expects, so the two texts have to change together.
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
    // Reading and writing still work through the base class, so a sign-in is stored as usual and
    // the trouble starts at sign-out.
    QCoro::Task<Result> remove(QString) override
    {
        co_return Result{Result::Status::Failed, std::nullopt, QStringLiteral("locked")};
    }
};

// The real network access, counting the token refreshes the service asks for (Qt's own
// retries of a cut connection are not requests of the service).
class CountingNetwork : public QNetworkAccessManager
{
public:
    // Read by the tests to tell a new refresh from a caller that joined one under way or got the
    // token already held.
    int tokenRequests = 0;

protected:
    // QNetworkAccessManager builds its replies here, whichever public method was called, so no
    // refresh passes uncounted. The request itself goes on unchanged.
    QNetworkReply *createRequest(Operation operation, const QNetworkRequest &request,
                                 QIODevice *body) override
    {
        // path() leaves out the query, so parameters after the path do not matter. A path such as
        // /securetoken.googleapis.com/v1/token counts, while sign-in calls end differently and do
        // not.
        if (request.url().path().endsWith(QLatin1String("/token")))
            ++tokenRequests;
        return QNetworkAccessManager::createRequest(operation, request, body);
    }
};

CloudConfig withSecureTokenHost(const QString &hostAndPort)
{
    CloudConfig config = EmulatorSupport::config();
    config.secureTokenEndpoint =
        QUrl(QStringLiteral("http://%1/securetoken.googleapis.com/v1").arg(hostAndPort));
    return config;
}

// Expected both for a refused connection and for one that is cut, so the user sees one text for
// either kind of outage.
const QString networkErrorText =
    QStringLiteral("Network error (such as timeout, interrupted connection or unreachable host) "
                   "has occurred.");

} // namespace

// How a test wants its service; the emulator, the shared network and the real clock unless
// told otherwise.
struct Setup
{
    // Not owned. A test that sets it declares the manager before the service, so that the service
    // is destroyed first.
    QNetworkAccessManager *network = nullptr;
    std::optional<CloudConfig> config;
    // The tests pass a lambda that refers to a local offset and change the offset while the
    // service lives. The variable has to outlive the service.
    FirebaseAccountService::Clock clock;
};

// An account signed up in an earlier run, whose session that run left in the keyring.
struct Remembered
{
    // Empty when the sign-up failed, which callers check before they use the rest.
    QString email;
    QString accountId;
    // Lets deleteAccount() act for this account after the run that signed it up is gone.
    QString idToken;
};

// Runs against the Firebase Auth emulator and, for the remembered session, the desktop
// keyring of the private D-Bus session that the test runner provides.
class TestFirebaseAccountService : public QObject
{
    Q_OBJECT

private:
    QNetworkAccessManager m_network;
    // Made once in initTestCase() and shared by many tests, which sign in to it but must not
    // delete it. A test that deletes an account makes its own with rememberNewAccount().
    QString m_existingEmail;
    // Seven characters, which satisfies the minimum of six that the weak-password row runs into.
    const QString m_existingPassword = QStringLiteral("secret1");
    // Stays empty when initTestCase() stops before naming it; cleanupTestCase() relies on that.
    QString m_keyringService;

    // Returns a service that has already started, so a session stored in secrets shows up in
    // currentAccount() at once, while its check with the server waits for the event loop. The
    // store and the network manager are borrowed and must outlive the service.
    std::unique_ptr<FirebaseAccountService> startedService(SecretStore *secrets, Setup setup = {})
    {
        auto service = std::make_unique<FirebaseAccountService>(
            setup.network ? setup.network : &m_network, secrets,
            setup.config ? *setup.config : EmulatorSupport::config(),
            setup.clock ? setup.clock
                        : FirebaseAccountService::Clock(&QDateTime::currentDateTimeUtc));
        service->startCloudServices();
        return service;
    }

    // Empty when the sign-up failed.
    Remembered rememberNewAccount(SecretStore *secrets)
    {
        // A clean start, so that no older session is being checked meanwhile.
        QCoro::waitFor(secrets->remove(FirebaseAccountService::sessionKey()));
        // Destroyed when this function returns, so a service started afterwards knows nothing but
        // what was written to the store.
        auto earlierRun = startedService(secrets);
        const QString email = EmulatorSupport::uniqueEmail(QStringLiteral("remembered"));
        if (const MaybeError error =
                QCoro::waitFor(earlierRun->createAccount(email, QStringLiteral("secret1")))) {
            // QVERIFY cannot be used in a function that returns a value, so the reason is logged
            // and the caller's check of the empty email fails the test.
            qWarning().noquote() << error->localizedDescription;
            return {};
        }
        // This is still the token from the sign-up. currentAccount() can be dereferenced in the
        // next line because the sign-up has succeeded.
        const AccountService::IdToken token = QCoro::waitFor(earlierRun->freshIdToken());
        return Remembered{email, earlierRun->currentAccount()->accountId, token.token};
    }

    // The account goes away on the service's side, as when it is deleted elsewhere.
    bool deleteAccount(const QString &idToken)
    {
        // Goes straight to the REST endpoint, past the service under test, which therefore learns
        // of the deletion only at its next refresh. It uses the shared manager, so CountingNetwork
        // does not see it.
        const RestResponse response = QCoro::waitFor(RestCall::postJson(
            &m_network,
            QNetworkRequest(EmulatorSupport::config().identityToolkitUrl(QStringLiteral("delete"))),
            QJsonObject{{QStringLiteral("idToken"), idToken}}));
        return response.ok();
    }

    static SecretStore::Result::Status storedStatus(SecretStore &secrets)
    {
        // The status separates an entry that is gone (NotFound) from a keyring that could not
        // answer, which an empty value alone would not do.
        return QCoro::waitFor(secrets.read(FirebaseAccountService::sessionKey())).status;
    }

    static QString storedSession(InMemorySecretStore &secrets)
    {
        // Gives the raw stored text, or an empty string when there is no entry.
        return secrets.entries.value(FirebaseAccountService::sessionKey());
    }

private Q_SLOTS:
    // QtTest runs this once, before the other tests; if it fails or skips, they do not run. The
    // shared account is therefore known to exist wherever m_existingEmail is used.
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        TARNWICK_REQUIRE_EMULATORS();
        m_keyringService =
            QStringLiteral("tarnwick-test-") + QUuid::createUuid().toString(QUuid::Id128);
        // Store and service are needed for the sign-up only. The account itself lives on in the
        // emulator after both are gone.
        InMemorySecretStore secrets;
        auto service = startedService(&secrets);
        m_existingEmail = EmulatorSupport::uniqueEmail(QStringLiteral("existing"));
        const MaybeError error =
            QCoro::waitFor(service->createAccount(m_existingEmail, m_existingPassword));
        // The message may be built even when the check passes, so it must not dereference an error
        // that is not there.
        QVERIFY2(!error, qPrintable(error ? error->localizedDescription : QString()));
    }

    // Several tests end with a session still in the keyring, for instance the one with the silent
    // server. This removes it, or does nothing if no service name was ever made.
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
        // Counts one change per step: 1 after the sign-up, 2 after the sign-out and 3 after the
        // new sign-in. A doubled signal would show up as a higher number.
        QSignalSpy changes(service.get(), &AccountService::currentAccountChanged);
        const QString email = EmulatorSupport::uniqueEmail(QStringLiteral("new"));

        MaybeError error =
            QCoro::waitFor(service->createAccount(email, QStringLiteral("pa55word")));
        QVERIFY2(!error, qPrintable(error ? error->localizedDescription : QString()));
        // A copy, because currentAccount() is empty after the sign-out and the id is compared
        // again after the second sign-in.
        const std::optional<SignedInAccount> created = service->currentAccount();
        QVERIFY(created);
        QCOMPARE(created->emailAddress, email);
        QVERIFY(!created->accountId.isEmpty());
        QCOMPARE(changes.count(), 1);

        QVERIFY(!QCoro::waitFor(service->signOutAccount()));
        QVERIFY(!service->currentAccount());
        QCOMPARE(changes.count(), 2);

        error = QCoro::waitFor(service->signInWithPassword(email, QStringLiteral("pa55word")));
        QVERIFY2(!error, qPrintable(error ? error->localizedDescription : QString()));
        // The same id shows that the password led back to the account just created and not to a
        // new one.
        QCOMPARE(service->currentAccount()->accountId, created->accountId);
        QCOMPARE(changes.count(), 3);
        const AccountService::IdToken token = QCoro::waitFor(service->freshIdToken());
        QVERIFY(!token.error);
        QVERIFY(!token.token.isEmpty());

        // Only the session goes to the secret store, and no password with it.
        const QString stored = storedSession(secrets);
        // The account id must be in the stored text and the password and the ID token must not. A
        // later run gets its ID token by a refresh, so it does not need the old one.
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

        // Placeholders that the test replaces: "<fresh>" becomes an address made for that row,
        // "<existing>" the shared account. Other values, such as "not-an-address" or an empty
        // string, are used as they stand.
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
        // With both fields empty the email is complained about first, so the text is the same as
        // for the empty email alone.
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

        // A new store and service per row, so the checks for no account and no stored entry cannot
        // be disturbed by an earlier row.
        InMemorySecretStore secrets;
        auto service = startedService(&secrets);
        QSignalSpy changes(service.get(), &AccountService::currentAccountChanged);
        const MaybeError error =
            QCoro::waitFor(create ? service->createAccount(email, password)
                                  : service->signInWithPassword(email, password));
        QVERIFY(error);
        QCOMPARE(error->localizedDescription, text);
        // Besides the text, a refusal carries a code, and zero must not be used for it.
        QVERIFY(error->code != 0);
        QVERIFY(!service->currentAccount());
        // A refused attempt changes nothing: no signal, no account and nothing written to the
        // store.
        QCOMPARE(changes.count(), 0);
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
        // Created in both rows but used in one. In the other row its connection count must stay at
        // zero, which the last check relies on.
        DroppingServer dropping;
        CloudConfig config = EmulatorSupport::config();
        const QString host = dropConnection
                                 ? dropping.hostAndPort()
                                 : QStringLiteral("127.0.0.1:%1").arg(closedLoopbackPort());
        // The endpoint for signing in is the one replaced here; the refresh endpoint plays no part
        // in this test.
        config.identityToolkitEndpoint =
            QUrl(QStringLiteral("http://%1/identitytoolkit.googleapis.com/v1").arg(host));
        InMemorySecretStore secrets;
        FirebaseAccountService service(&m_network, &secrets, config);
        service.startCloudServices();

        const MaybeError error =
            QCoro::waitFor(service.signInWithPassword(m_existingEmail, m_existingPassword));
        QVERIFY(error);
        QCOMPARE(error->localizedDescription, networkErrorText);
        QVERIFY(!service.currentAccount());
        // Confirms that the row met the outage it is named after. The count is compared with zero
        // and not with one, because Qt may retry a cut connection by itself.
        QCOMPARE(dropping.connections > 0, dropConnection);
    }

    void googleCredentialSignsIn()
    {
        InMemorySecretStore secrets;
        auto service = startedService(&secrets);
        // The address and the subject below are new in each run, so the emulator creates an
        // account instead of finding an old one.
        const QString email = EmulatorSupport::uniqueEmail(QStringLiteral("google"));
        // The emulator takes an unsigned JSON object as Google's ID token.
        const QString idToken = QString::fromUtf8(
            QJsonDocument(
                QJsonObject{{QStringLiteral("sub"), QUuid::createUuid().toString(QUuid::Id128)},
                            {QStringLiteral("email"), email},
                            {QStringLiteral("email_verified"), true}})
                .toJson(QJsonDocument::Compact));
        // The access token contains +, & and =, which have a meaning of their own in a form body,
        // so the sign-in is tried with characters that need escaping there.
        const AccountCredential credential =
            service->makeGoogleCredential(idToken, QStringLiteral("access+token&="));
        QCOMPARE(credential.idToken, idToken);
        QSignalSpy changes(service.get(), &AccountService::currentAccountChanged);

        const MaybeError error = QCoro::waitFor(service->signInWithGoogleCredential(credential));
        QVERIFY2(!error, qPrintable(error ? error->localizedDescription : QString()));
        QCOMPARE(service->currentAccount()->emailAddress, email);
        QCOMPARE(changes.count(), 1);
        // A Google sign-in is remembered in the same entry as one with a password.
        QVERIFY(!storedSession(secrets).isEmpty());
    }

    void malformedGoogleCredentialIsRefused()
    {
        // The token used below is readable JSON with an email but no "sub", the claim that
        // identifies the Google user. The refusal is thus about the missing user and not about
        // unreadable input.
        InMemorySecretStore secrets;
        auto service = startedService(&secrets);
        const MaybeError error =
            QCoro::waitFor(service->signInWithGoogleCredential(service->makeGoogleCredential(
                QStringLiteral("{\"email\":\"no-sub@example.com\"}"), QString())));
        QVERIFY(error);
        // The pattern below matches a text made of capitals and underscores alone, such as
        // INVALID_EMAIL. A sentence with a space or a small letter passes.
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
        const Remembered remembered = rememberNewAccount(&keyring);
        QVERIFY(!remembered.email.isEmpty());
        // Checked before the second instance starts, so a keyring that does not work is reported
        // as such and not as a session that was lost.
        QVERIFY2(storedStatus(keyring) == SecretStore::Result::Status::Ok,
                 "the keyring of the private D-Bus session is needed");

        // A second instance, as in the next run of the app.
        KeychainSecretStore sameKeyring(m_keyringService);
        auto second = startedService(&sameKeyring);
        // No event loop has run since the start, so this account can only come from the keyring
        // and not from an answer of the server.
        const std::optional<SignedInAccount> restored = second->currentAccount();
        QVERIFY(restored);
        QCOMPARE(restored->accountId, remembered.accountId);
        QCOMPARE(restored->emailAddress, remembered.email);
        // Waits for the start-up check. A usable token shows that the stored session still works
        // with the server and is not just a remembered name.
        const AccountService::IdToken token = QCoro::waitFor(second->freshIdToken());
        QVERIFY2(!token.error,
                 qPrintable(token.error ? token.error->localizedDescription : QString()));
        QVERIFY(!token.token.isEmpty());

        QVERIFY(!QCoro::waitFor(second->signOutAccount()));
        QVERIFY(!second->currentAccount());
        auto third = startedService(&sameKeyring);
        QVERIFY(!third->currentAccount());
        // The third instance finding no account is not enough, as a failing keyring would look the
        // same. NotFound shows that the entry was removed.
        QCOMPARE(storedStatus(keyring), SecretStore::Result::Status::NotFound);
    }

    void startUpLeavesTheSessionCheckToTheBackground()
    {
        KeychainSecretStore keyring(m_keyringService);
        // Uses the emulator, so it has to happen before the service below is pointed at the silent
        // server.
        const Remembered remembered = rememberNewAccount(&keyring);
        QVERIFY(!remembered.email.isEmpty());
        // Takes every connection and never answers.
        QTcpServer silent;
        QVERIFY(silent.listen(QHostAddress::LocalHost));
        CountingNetwork network;
        FirebaseAccountService service(
            &network, &keyring,
            withSecureTokenHost(QStringLiteral("127.0.0.1:%1").arg(silent.serverPort())));

        // If start-up waited for the server, the silent one would hold it up. One second leaves
        // ample room for reading the keyring on a slow machine.
        QElapsedTimer elapsed;
        elapsed.start();
        service.startCloudServices();
        QVERIFY2(elapsed.elapsed() < 1000,
                 qPrintable(QStringLiteral("%1 ms").arg(elapsed.elapsed())));
        // The remembered account is there although the server has not said a word about it.
        const std::optional<SignedInAccount> account = service.currentAccount();
        QVERIFY(account);
        QCOMPARE(account->accountId, remembered.accountId);
        QCOMPARE(account->emailAddress, remembered.email);
        // The check goes out as soon as the event loop runs.
        QTRY_COMPARE(network.tokenRequests, 1);
        // The connection has arrived, so the check is hanging as intended and has not failed for
        // another reason.
        QTRY_VERIFY(silent.hasPendingConnections());

        // A token wanted meanwhile waits for that check instead of asking again.
        QCoro::Task<AccountService::IdToken> token = service.freshIdToken();
        // Runs the event loop for a while, giving a second request the chance to go out. The token
        // must still be pending, and the count must still be one.
        QTest::qWait(300);
        QVERIFY(!token.isReady());
        QCOMPARE(network.tokenRequests, 1);

        // The check fails when the service goes away, and so does the token it was waited for.
        silent.close();
        const AccountService::IdToken answer = QCoro::waitFor(std::move(token));
        QVERIFY(answer.error);
        QCOMPARE(answer.error->localizedDescription, networkErrorText);
        // The waiting caller gets the failure of the check it joined. A retry on its behalf would
        // raise the count to two.
        QCOMPARE(network.tokenRequests, 1);
        // A network failure is no verdict on the session, so the account and the keyring entry
        // both stay.
        QCOMPARE(service.currentAccount()->accountId, remembered.accountId);
        QCOMPARE(storedStatus(keyring), SecretStore::Result::Status::Ok);
    }

    void tokenRequestsJoinTheRefreshUnderWay_data()
    {
        // When true, the refresh under way is the service's own start-up check; otherwise the
        // first of the two callers starts it.
        QTest::addColumn<bool>("atStartUp");
        // Stands for a caller whose token was refused and who asks for a new one, even though the
        // held token has not run out.
        QTest::addColumn<bool>("force");
        QTest::newRow("start-up check, token wanted") << true << false;
        QTest::newRow("start-up check, token refused") << true << true;
        QTest::newRow("expiring token, two callers") << false << false;
        QTest::newRow("refused token, two callers") << false << true;
    }
    void tokenRequestsJoinTheRefreshUnderWay()
    {
        QFETCH(bool, atStartUp);
        QFETCH(bool, force);
        KeychainSecretStore keyring(m_keyringService);
        // With nothing remembered there is no start-up check, so in the later rows the first
        // refresh comes from the callers.
        InMemorySecretStore empty;
        CountingNetwork network;
        // The clock below reads this variable, so it is declared before the service and destroyed
        // after it.
        qint64 clockOffset = 0;
        const Setup setup{&network, std::nullopt, [&clockOffset] {
                              return QDateTime::currentDateTimeUtc().addSecs(clockOffset);
                          }};
        std::unique_ptr<FirebaseAccountService> service;
        if (atStartUp) {
            QVERIFY(!rememberNewAccount(&keyring).email.isEmpty());
            // Nothing waits between this start and the two calls below, so the check is still
            // under way when they are made.
            service = startedService(&keyring, setup);
        } else {
            service = startedService(&empty, setup);
            QVERIFY(
                !QCoro::waitFor(service->signInWithPassword(m_existingEmail, m_existingPassword)));
            // A new token lasts 3600 seconds, so moving the clock by 3600 makes it due. A forced
            // request needs no shift, as it refreshes whatever the clock says.
            if (!force)
                clockOffset = 3600;
        }

        // Both tasks are started before either is waited for. The event loop has not run in
        // between, so the second call finds the first one's refresh unfinished.
        QCoro::Task<AccountService::IdToken> first = service->freshIdToken(force);
        QCoro::Task<AccountService::IdToken> second = service->freshIdToken(force);
        const AccountService::IdToken firstToken = QCoro::waitFor(std::move(first));
        const AccountService::IdToken secondToken = QCoro::waitFor(std::move(second));
        QVERIFY2(!firstToken.error,
                 qPrintable(firstToken.error ? firstToken.error->localizedDescription : QString()));
        QVERIFY(!firstToken.token.isEmpty());
        QVERIFY(!secondToken.error);
        QCOMPARE(secondToken.token, firstToken.token);
        // One request serves both callers. In the start-up rows it is the check itself, even when
        // the callers force a new token.
        QCOMPARE(network.tokenRequests, 1);
    }

    void idTokenIsRefreshedWhenDue_data()
    {
        QTest::addColumn<qint64>("clockOffset");
        QTest::addColumn<bool>("force");
        QTest::addColumn<bool>("refreshes");
        const qint64 lifetime = 3600; // the emulator's expiresIn
        const qint64 margin = FirebaseAccountService::refreshMarginSeconds;
        QTest::newRow("fresh") << qint64(0) << false << false;
        QTest::newRow("fresh, refused by its user") << qint64(0) << true << true;
        // 60 seconds short of the margin: the token has margin + 60 seconds left and is served as
        // it is. The 60 seconds also cover the real time that the test takes.
        QTest::newRow("just before the margin") << lifetime - margin - 60 << false << false;
        // 10 seconds past that point: margin - 10 seconds are left, so the token is replaced
        // although it has not run out yet.
        QTest::newRow("within the margin") << lifetime - margin + 10 << false << true;
        QTest::newRow("expired") << lifetime + 60 << false << true;
    }
    void idTokenIsRefreshedWhenDue()
    {
        QFETCH(qint64, clockOffset);
        QFETCH(bool, force);
        QFETCH(bool, refreshes);
        InMemorySecretStore secrets;
        CountingNetwork network;
        // Zero during the sign-in, so the token's lifetime starts at the real time. The row's
        // offset is applied afterwards.
        qint64 offset = 0;
        auto service = startedService(
            &secrets, Setup{&network, std::nullopt,
                            [&offset] { return QDateTime::currentDateTimeUtc().addSecs(offset); }});
        QVERIFY(!QCoro::waitFor(service->signInWithPassword(m_existingEmail, m_existingPassword)));
        // Kept for comparison: whether the next token differs from this one is half of the row's
        // expectation.
        const AccountService::IdToken signedIn = QCoro::waitFor(service->freshIdToken());
        QVERIFY(!signedIn.error);
        QVERIFY(!signedIn.token.isEmpty());
        // The sign-in's own token serves at first.
        QCOMPARE(network.tokenRequests, 0);

        // Two tokens made within the same second could be equal, and the comparison below would
        // then miss a refresh. 1100 ms is enough to cross into the next second.
        if (refreshes)
            QTest::qWait(1100); // the emulator stamps tokens to the second
        // From here the service sees a later time. In the "expired" row, for example, it is 3660
        // seconds later, 60 past the end of the token.
        offset = clockOffset;
        const AccountService::IdToken next = QCoro::waitFor(service->freshIdToken(force));
        QVERIFY2(!next.error,
                 qPrintable(next.error ? next.error->localizedDescription : QString()));
        QCOMPARE(network.tokenRequests, refreshes ? 1 : 0);
        QCOMPARE(next.token != signedIn.token, refreshes);

        // A new token is kept for the callers after.
        QCOMPARE(QCoro::waitFor(service->freshIdToken()).token, next.token);
        // The offset still applies, so the lifetime of a new token has to count from the service's
        // clock. In the "expired" row it runs until 3660 + 3600 = 7260 seconds; counted from real
        // time, it would be due again at once.
        QCOMPARE(network.tokenRequests, refreshes ? 1 : 0);
        QCOMPARE(service->currentAccount()->emailAddress, m_existingEmail);
    }

    void rejectedSessionIsSignedOutAndForgotten_data()
    {
        // When true, the session is written by hand with a refresh token that the emulator does
        // not know; otherwise a real account is signed up and deleted.
        QTest::addColumn<bool>("madeUp");
        QTest::addColumn<bool>("atStartUp");
        QTest::newRow("unknown refresh token, at start-up") << true << true;
        QTest::newRow("deleted account, at start-up") << false << true;
        QTest::newRow("deleted account, later token") << false << false;
    }
    void rejectedSessionIsSignedOutAndForgotten()
    {
        QFETCH(bool, madeUp);
        QFETCH(bool, atStartUp);
        KeychainSecretStore keyring(m_keyringService);
        Remembered remembered;
        if (madeUp) {
            // Id and address repeat those in the JSON below, because the check after the start
            // compares the restored id with this one.
            remembered = Remembered{QStringLiteral("gone@example.com"), QStringLiteral("u1"), {}};
            // Writes the entry in the service's own format, a JSON object with refreshToken,
            // accountId and email. If that format changes, this text has to follow.
            const SecretStore::Result written = QCoro::waitFor(keyring.write(
                FirebaseAccountService::sessionKey(),
                QStringLiteral(R"({"refreshToken":"revoked-long-ago","accountId":"u1",)"
                               R"("email":"gone@example.com"})")));
            QCOMPARE(written.status, SecretStore::Result::Status::Ok);
        } else {
            remembered = rememberNewAccount(&keyring);
            QVERIFY(!remembered.email.isEmpty());
            // In the start-up row the account is gone before the service starts. In the later row
            // the service must first have a session that works.
            if (atStartUp)
                QVERIFY(deleteAccount(remembered.idToken));
        }

        auto service = startedService(&keyring);
        // The account is shown although it will be refused, because the check has not been
        // answered yet.
        QCOMPARE(service->currentAccount()->accountId, remembered.accountId);
        QSignalSpy changes(service.get(), &AccountService::currentAccountChanged);
        // The first token shows that the check has passed, so a later refusal can only come from
        // the deletion. The request after it is forced, since the held token is still within its
        // lifetime and would otherwise be served again.
        if (!atStartUp) {
            const AccountService::IdToken checked = QCoro::waitFor(service->freshIdToken());
            QVERIFY(!checked.error);
            QVERIFY(deleteAccount(checked.token));
        }
        // At start-up this waits for the check; later it asks the service again.
        const AccountService::IdToken refused = QCoro::waitFor(service->freshIdToken(!atStartUp));
        QVERIFY(refused.error);
        QVERIFY(refused.token.isEmpty());
        // The change is announced once, although the refusal both removes the stored entry and
        // ends the session.
        QCOMPARE(changes.count(), 1);
        QVERIFY(!service->currentAccount());
        QCOMPARE(storedStatus(keyring), SecretStore::Result::Status::NotFound);

        // With the session gone, a token request gives the ordinary signed-out answer and no
        // longer the server's refusal.
        const AccountService::IdToken after = QCoro::waitFor(service->freshIdToken());
        QVERIFY(after.error);
        QCOMPARE(after.error->localizedDescription, QStringLiteral("No user is signed in."));
    }

    void sessionSurvivesAnUnreachableService_data()
    {
        QTest::addColumn<bool>("dropConnection");
        QTest::newRow("nothing listening") << false;
        QTest::newRow("connection cut") << true;
    }
    void sessionSurvivesAnUnreachableService()
    {
        QFETCH(bool, dropConnection);
        KeychainSecretStore keyring(m_keyringService);
        // Signed up through the emulator; the service started below is the only one that meets the
        // outage.
        const Remembered remembered = rememberNewAccount(&keyring);
        QVERIFY(!remembered.email.isEmpty());
        DroppingServer dropping;
        const QString host = dropConnection
                                 ? dropping.hostAndPort()
                                 : QStringLiteral("127.0.0.1:%1").arg(closedLoopbackPort());
        CountingNetwork network;
        // The empty braces leave the clock unset, so startedService() falls back to the real one.
        auto service = startedService(&keyring, Setup{&network, withSecureTokenHost(host), {}});
        QSignalSpy changes(service.get(), &AccountService::currentAccountChanged);

        // The failed start-up check answers the first caller.
        AccountService::IdToken token = QCoro::waitFor(service->freshIdToken());
        QVERIFY(token.error);
        QCOMPARE(token.error->localizedDescription, networkErrorText);
        // The start-up check made this request and the caller joined it, so the count is one and
        // not two.
        QCOMPARE(network.tokenRequests, 1);
        QCOMPARE(service->currentAccount()->accountId, remembered.accountId);
        QCOMPARE(service->currentAccount()->emailAddress, remembered.email);
        // In contrast to a refused session, an outage leaves the account in place, so listeners
        // hear nothing.
        QCOMPARE(changes.count(), 0);
        QCOMPARE(storedStatus(keyring), SecretStore::Result::Status::Ok);
        QCOMPARE(dropping.connections > 0, dropConnection);

        // The next caller tries again.
        token = QCoro::waitFor(service->freshIdToken());
        QVERIFY(token.error);
        // One request from the start-up check and one from this caller. The earlier failure is not
        // kept as an answer, so a token can be had again once the service is back.
        QCOMPARE(network.tokenRequests, 2);
        QVERIFY(service->currentAccount());
    }

    void withoutKeyringSignInLastsForTheRun_data()
    {
        QTest::addColumn<bool>("broken");
        // The whole text, because ignoreMessage() with a string matches the message exactly. The
        // second row includes the detail that BrokenKeyring returns.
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
        // Two ways to be without a keyring: this store says that it is not available, while the
        // other one is called and fails.
        InMemorySecretStore unavailable;
        unavailable.available = false;
        BrokenKeyring failing;
        // The two pointer types have no common type of their own, so one is cast to the base class
        // and the other then converts to it.
        SecretStore *secrets = broken ? static_cast<SecretStore *>(&failing) : &unavailable;
        // Has to stand before the service starts. It lets one such warning through and fails the
        // test if that warning does not come.
        QTest::ignoreMessage(QtWarningMsg, qPrintable(warning));
        // Any further warning that mentions the keyring fails the test. Together with the line
        // above this means exactly one warning, even though the service signs in twice.
        QTest::failOnWarning(QRegularExpression(QStringLiteral("keyring")));
        auto service = startedService(secrets);

        // The session cannot be written, yet the sign-in must succeed and keep serving tokens for
        // as long as this service lives.
        QVERIFY(!QCoro::waitFor(service->signInWithPassword(m_existingEmail, m_existingPassword)));
        QCOMPARE(service->currentAccount()->emailAddress, m_existingEmail);
        QVERIFY(!QCoro::waitFor(service->freshIdToken()).token.isEmpty());
        // Signing in again says nothing more.
        QVERIFY(!QCoro::waitFor(service->signInWithPassword(m_existingEmail, m_existingPassword)));

        // A new instance over the same store stands for the next run. It has not warned yet, so it
        // is allowed one warning of its own.
        FirebaseAccountService nextRun(&m_network, secrets, EmulatorSupport::config());
        QTest::ignoreMessage(QtWarningMsg, qPrintable(warning));
        nextRun.startCloudServices();
        QVERIFY(!nextRun.currentAccount());
        // Nothing was stored, so nothing stands in the way of signing out.
        QVERIFY(!QCoro::waitFor(service->signOutAccount()));
        QVERIFY(!service->currentAccount());
    }

    void signOutThatCannotForgetKeepsTheSession()
    {
        UnforgettingKeyring secrets;
        auto service = startedService(&secrets);
        // The sign-in stores its session as usual, so the sign-out has an entry to remove and
        // fails at that step.
        QVERIFY(!QCoro::waitFor(service->signInWithPassword(m_existingEmail, m_existingPassword)));
        const MaybeError error = QCoro::waitFor(service->signOutAccount());
        QVERIFY(error);
        QCOMPARE(error->localizedDescription,
                 QStringLiteral("The session could not be removed from the keyring: locked"));
        // The account stays because its entry is still in the store: a service that called itself
        // signed out would be signed in again at the next start.
        QVERIFY(service->currentAccount());
    }

    void missingConfigurationMakesEveryCallFail()
    {
        InMemorySecretStore secrets;
        const QString problem =
            QStringLiteral("Cloud configuration /nowhere/tarnwick.json: file not found");
        // This constructor takes a function that loads the configuration, where the other tests
        // pass a finished one. It reports no configuration and the reason for that.
        FirebaseAccountService service(&m_network, &secrets, [problem] {
            return CloudConfigLoader::Result{std::nullopt, problem, {}};
        });
        // Placed before the start, because that is when the problem is printed.
        QTest::ignoreMessage(QtWarningMsg, qPrintable(problem));
        service.startCloudServices();
        QCOMPARE(service.configError(), problem);
        // The address and password are valid, so the configuration is the one thing that can make
        // this fail, and its text is what the user must see.
        const MaybeError error =
            QCoro::waitFor(service.signInWithPassword(m_existingEmail, m_existingPassword));
        QVERIFY(error);
        QCOMPARE(error->localizedDescription, problem);
        QVERIFY(!service.currentAccount());
        // A token request names the configuration problem too, not "No user is signed in.", which
        // would hide the real cause.
        const AccountService::IdToken token = QCoro::waitFor(service.freshIdToken());
        QVERIFY(token.error);
        QCOMPARE(token.error->localizedDescription, problem);
    }
};

// No window is needed here, so a plain core application will do. It still provides the event loop
// that the network calls and QCoro::waitFor() depend on.
QTEST_GUILESS_MAIN(TestFirebaseAccountService)
#include "tst_firebaseaccountservice.moc"
