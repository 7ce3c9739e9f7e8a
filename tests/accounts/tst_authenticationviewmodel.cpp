#include "EmulatorSupport.h"
#include "FakeGoogleBrowser.h"
#include "FakeGoogleOAuthServer.h"
#include "accounts/AuthenticationViewModel.h"
#include "accounts/GoogleOAuthAccountClient.h"
#include "base/ConsoleLine.h"
#include "accounts/FirebaseAccountService.h"
#include "InMemoryAccountService.h"
#include "InMemorySecretStore.h"
#include "storage/JsonPreferencesStore.h"
#include "services/PreferenceKeys.h"

#include <QCoroTask>
#include <QNetworkAccessManager>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>
#include <QWindow>

#include <memory>

// The session model over the real account service (the local Auth emulator) and the real
// Google sign-in client talking to a stand-in for Google's pages.
class TestAuthenticationViewModel : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    QNetworkAccessManager m_network;
    std::unique_ptr<JsonPreferencesStore> m_prefs;
    std::unique_ptr<InMemorySecretStore> m_secrets;
    std::unique_ptr<FirebaseAccountService> m_accounts;
    std::unique_ptr<FakeGoogleOAuthServer> m_googleServer;
    std::unique_ptr<FakeGoogleBrowser> m_browser;
    std::unique_ptr<GoogleOAuthAccountClient> m_google;
    QWindow m_window;
    bool m_haveWindow = true;

    std::unique_ptr<AuthenticationViewModel> makeModel()
    {
        AuthenticationViewModel::Dependencies deps;
        deps.accounts = m_accounts.get();
        deps.google = m_google.get();
        deps.preferences = m_prefs.get();
        deps.mainWindow = [this] { return m_haveWindow ? &m_window : nullptr; };
        return std::make_unique<AuthenticationViewModel>(deps);
    }
    // A fresh Google client that loads what the secret store holds, as at start-up.
    void restartGoogleClient()
    {
        m_google = std::make_unique<GoogleOAuthAccountClient>(m_googleServer->settings(),
                                                              &m_network, m_secrets.get());
        m_google->setBrowserOpener(m_browser->opener());
        QCoro::waitFor(m_google->loadStoredSignIn());
    }
    static void run(QCoro::Task<> task) { QCoro::waitFor(std::move(task)); }
    std::optional<bool> isLoggedIn() const
    {
        const QVariant value = m_prefs->object(PreferenceKeys::isLoggedIn);
        return value.isValid() ? std::optional<bool>(value.toBool()) : std::nullopt;
    }
    QString createAccount()
    {
        const QString email = EmulatorSupport::uniqueEmail(QStringLiteral("session"));
        auto model = makeModel();
        run(model->signUpWithEmail(email, QStringLiteral("secret123")));
        if (model->state() != SignInState::SignedIn)
            return {};
        m_accounts->signOutAccount();
        return email;
    }

private Q_SLOTS:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void init()
    {
        TARNWICK_REQUIRE_EMULATORS();
        m_prefs = std::make_unique<JsonPreferencesStore>(
            m_dir.filePath(QStringLiteral("%1.json").arg(QTest::currentTestFunction())));
        m_secrets = std::make_unique<InMemorySecretStore>();
        m_accounts = std::make_unique<FirebaseAccountService>(&m_network, m_secrets.get(),
                                                              EmulatorSupport::config());
        m_accounts->startCloudServices();
        m_googleServer = std::make_unique<FakeGoogleOAuthServer>();
        QVERIFY(m_googleServer->listen());
        m_googleServer->subject = QUuid::createUuid().toString(QUuid::WithoutBraces);
        m_googleServer->email = EmulatorSupport::uniqueEmail(QStringLiteral("google"));
        m_browser = std::make_unique<FakeGoogleBrowser>();
        m_haveWindow = true;
        restartGoogleClient();
    }

    void emailSignUpAndSignIn_data()
    {
        QTest::addColumn<bool>("signUp");
        QTest::newRow("sign up") << true;
        QTest::newRow("sign in") << false;
    }
    void emailSignUpAndSignIn()
    {
        QFETCH(bool, signUp);
        const QString email =
            signUp ? EmulatorSupport::uniqueEmail(QStringLiteral("new")) : createAccount();
        QVERIFY(!email.isEmpty());
        auto model = makeModel();
        QCOMPARE(model->signInMethod(), QStringLiteral("Unknown"));
        QSignalSpy states(model.get(), &AuthenticationViewModel::stateChanged);
        run(signUp ? model->signUpWithEmail(email, QStringLiteral("secret123"))
                   : model->signInWithEmail(email, QStringLiteral("secret123")));
        QCOMPARE(model->state(), SignInState::SignedIn);
        QCOMPARE(states.count(), 1);
        QCOMPARE(isLoggedIn(), true);
        QCOMPARE(model->signInMethod(), QStringLiteral("Email / Password"));
        QCOMPARE(model->errorMessage(), QString());
        QCOMPARE(m_accounts->currentAccount()->emailAddress, email);
    }

    // Every row of the failure table: the printed line, errorMessage, and what stays.
    void failures_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("expected"); // "" = nothing printed, errorMessage unchanged
        QTest::newRow("wrong password")
            << "wrong-password"
            << "The password is invalid or the user does not have a password.";
        QTest::newRow("existing email")
            << "existing-email"
            << "The email address is already in use by another account.";
        QTest::newRow("no main window") << "no-window"
                                        << "Main window not found.";
        QTest::newRow("stored Google sign-in rejected") << "restore-rejected"
                                                        << "*";
        QTest::newRow("consent denied") << "consent-denied"
                                        << "*";
        QTest::newRow("account refuses the Google credential") << "credential-refused"
                                                               << "*";
        QTest::newRow("Google account without an ID token") << "no-id-token"
                                                            << "";
    }
    void failures()
    {
        QFETCH(QString, operation);
        QFETCH(QString, expected);
        const QString email = createAccount();
        QVERIFY(!email.isEmpty());
        m_prefs->setBool(false, PreferenceKeys::isLoggedIn);
        if (operation == QLatin1String("restore-rejected")) {
            m_secrets->entries.insert(
                QString::fromLatin1(GoogleOAuthAccountClient::refreshTokenKey),
                m_googleServer->issueRefreshToken());
            restartGoogleClient();
        }

        auto model = makeModel();
        // An earlier failure's text, to see whether this one replaces it.
        run(model->signInWithEmail(QString(), QString()));
        const QString firstMessage = model->errorMessage();
        QVERIFY(!firstMessage.isEmpty());

        ConsoleLineCapture console;
        if (operation == QLatin1String("wrong-password")) {
            run(model->signInWithEmail(email, QStringLiteral("wrong-one")));
        } else if (operation == QLatin1String("existing-email")) {
            run(model->signUpWithEmail(email, QStringLiteral("secret123")));
        } else if (operation == QLatin1String("no-window")) {
            m_haveWindow = false;
            run(model->signInWithGoogle());
            QCOMPARE(m_googleServer->authorizationRequests, 0);
            QVERIFY(m_browser->openedUrls.isEmpty());
        } else if (operation == QLatin1String("restore-rejected")) {
            m_googleServer->revokeRefreshTokens();
            run(model->signInWithGoogle());
            // No interactive sign-in follows a failed restore.
            QVERIFY(m_browser->openedUrls.isEmpty());
        } else if (operation == QLatin1String("consent-denied")) {
            m_googleServer->denyConsent = true;
            run(model->signInWithGoogle());
        } else if (operation == QLatin1String("credential-refused")) {
            m_googleServer->subject.clear(); // the account service needs the Google user id
            run(model->signInWithGoogle());
            QCOMPARE(m_googleServer->tokenRequests, 1);
        } else if (operation == QLatin1String("no-id-token")) {
            m_googleServer->omitIdToken = true;
            run(model->signInWithGoogle());
            QCOMPARE(m_googleServer->tokenRequests, 1);
        }

        QCOMPARE(model->state(), SignInState::SignedOut);
        QCOMPARE(isLoggedIn(), false);
        QCOMPARE(model->signInMethod(), QStringLiteral("Unknown"));
        if (expected.isEmpty()) {
            QCOMPARE(console.lines, QStringList());
            QCOMPARE(model->errorMessage(), firstMessage);
            return;
        }
        QCOMPARE(console.lines.size(), 1);
        QCOMPARE(model->errorMessage(), console.lines.first());
        QVERIFY(model->errorMessage() != firstMessage);
        if (expected != QLatin1String("*"))
            QCOMPARE(model->errorMessage(), expected);
        // A readable sentence, never a bare service code.
        QVERIFY2(model->errorMessage().contains(QLatin1Char(' ')),
                 qPrintable(model->errorMessage()));
    }

    void emptyFieldsReachTheServiceUnchanged()
    {
        auto model = makeModel();
        ConsoleLineCapture console;
        run(model->signInWithEmail(QString(), QString()));
        QCOMPARE(model->state(), SignInState::SignedOut);
        QVERIFY(!model->errorMessage().isEmpty());
        QCOMPARE(console.lines, QStringList{model->errorMessage()});
    }

    void interactiveGoogleSignIn()
    {
        auto model = makeModel();
        ConsoleLineCapture console;
        run(model->signInWithGoogle());
        QCOMPARE(model->state(), SignInState::SignedIn);
        QCOMPARE(model->signInMethod(), QStringLiteral("Google"));
        QCOMPARE(isLoggedIn(), true);
        QCOMPARE(m_accounts->currentAccount()->emailAddress, m_googleServer->email);
        QCOMPARE(console.lines, QStringList());
        QVERIFY(m_google->hasStoredSignIn());
    }

    void storedGoogleSignInIsRestoredWithoutAWindow()
    {
        m_secrets->entries.insert(QString::fromLatin1(GoogleOAuthAccountClient::refreshTokenKey),
                                  m_googleServer->issueRefreshToken());
        restartGoogleClient();
        QVERIFY(m_google->hasStoredSignIn());
        m_haveWindow = false;

        auto model = makeModel();
        ConsoleLineCapture console;
        run(model->signInWithGoogle());
        QCOMPARE(console.lines, QStringList{QStringLiteral("Restoring previous session")});
        QCOMPARE(model->state(), SignInState::SignedIn);
        QCOMPARE(model->signInMethod(), QStringLiteral("Google"));
        QVERIFY(m_browser->openedUrls.isEmpty());
    }

    void successDoesNotClearAnEarlierError()
    {
        const QString email = createAccount();
        auto model = makeModel();
        run(model->signInWithEmail(email, QStringLiteral("wrong-one")));
        const QString failure = model->errorMessage();
        QVERIFY(!failure.isEmpty());
        run(model->signInWithEmail(email, QStringLiteral("secret123")));
        QCOMPARE(model->state(), SignInState::SignedIn);
        QCOMPARE(model->errorMessage(), failure);
    }

    void signOutAndTheStartUpCheck()
    {
        const QString email = createAccount();
        auto model = makeModel();
        QSignalSpy states(model.get(), &AuthenticationViewModel::stateChanged);
        ConsoleLineCapture console;
        model->checkSignInState();
        QCOMPARE(model->state(), SignInState::SignedOut);
        QCOMPARE(console.lines, QStringList());

        run(model->signInWithEmail(email, QStringLiteral("secret123")));
        model->checkSignInState();
        model->checkSignInState();
        QCOMPARE(console.lines,
                 (QStringList{QStringLiteral("Signed in"), QStringLiteral("Signed in")}));
        // Every assignment is published, also an equal one.
        QCOMPARE(states.count(), 4);

        model->signOut();
        QCOMPARE(model->state(), SignInState::SignedOut);
        QCOMPARE(isLoggedIn(), false);
        QCOMPARE(model->signInMethod(), QStringLiteral("Email / Password"));
        QVERIFY(!m_accounts->currentAccount());
        model->checkSignInState();
        QCOMPARE(model->state(), SignInState::SignedOut);
    }

    void failedSignOutStillForgetsGoogle()
    {
        InMemoryAccountService accounts;
        QCoro::waitFor(
            accounts.createAccount(QStringLiteral("a@b.c"), QStringLiteral("secret123")));
        accounts.nextSignOutError =
            ServiceError{17999, QStringLiteral("Sign-out failed for a test.")};
        m_secrets->entries.insert(QString::fromLatin1(GoogleOAuthAccountClient::refreshTokenKey),
                                  m_googleServer->issueRefreshToken());
        restartGoogleClient();

        AuthenticationViewModel::Dependencies deps;
        deps.accounts = &accounts;
        deps.google = m_google.get();
        deps.preferences = m_prefs.get();
        AuthenticationViewModel model(deps);
        model.checkSignInState();
        m_prefs->setBool(true, PreferenceKeys::isLoggedIn);

        ConsoleLineCapture console;
        model.signOut();
        QCOMPARE(console.lines, QStringList{QStringLiteral("Sign-out failed for a test.")});
        QCOMPARE(model.state(), SignInState::SignedIn);
        QCOMPARE(model.errorMessage(), QString());
        QCOMPARE(isLoggedIn(), true);
        QVERIFY(!m_google->hasStoredSignIn());
    }
};

QTEST_MAIN(TestAuthenticationViewModel)
#include "tst_authenticationviewmodel.moc"
