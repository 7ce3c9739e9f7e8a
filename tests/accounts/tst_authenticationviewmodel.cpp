// SPDX-FileCopyrightText: 2026 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "EmulatorSupport.h"
#include "FakeGoogleBrowser.h"
#include "FakeGoogleOAuthServer.h"
#include "InMemorySecretStore.h"
#include "TcpStandIn.h"
#include "accounts/AuthenticationViewModel.h"
#include "accounts/FirebaseAccountService.h"
#include "accounts/GoogleOAuthAccountClient.h"
#include "base/ConsoleLine.h"
#include "storage/JsonPreferencesStore.h"
#include "storage/KeychainSecretStore.h"

#include <QCoroTask>
#include <QNetworkAccessManager>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUuid>
#include <QWindow>

#include <memory>

namespace {

// Keeps the session it is given but cannot let go of it, like a locked keyring.
class UnforgettingSecretStore : public InMemorySecretStore
{
public:
    // Only removal is replaced, so a session can still be stored and read. The text comes back in
    // the line that failedSignOutStillForgetsGoogle() expects.
    QCoro::Task<Result> remove(QString) override
    {
        co_return Result{Result::Status::Failed, std::nullopt, QStringLiteral("locked")};
    }
};

// Shown with nobody signed in, and also for a signed-in account that shares no email, so this line
// alone does not prove a sign-out.
const QString noEmailLine = QStringLiteral("No user email available");

} // namespace

// The session model over the real account service (the local Auth emulator) and the real
// Google sign-in client talking to a stand-in for Google's pages.
class TestAuthenticationViewModel : public QObject
{
    Q_OBJECT

private:
    // One directory for the whole run; init() gives each test function a file of its own in it.
    QTemporaryDir m_dir;
    // Declared before the account service and the Google client, which hold its address: members
    // are destroyed in reverse order, so it outlives both.
    QNetworkAccessManager m_network;
    std::unique_ptr<JsonPreferencesStore> m_prefs;
    std::unique_ptr<InMemorySecretStore> m_secrets;
    std::unique_ptr<FirebaseAccountService> m_accounts;
    std::unique_ptr<FakeGoogleOAuthServer> m_googleServer;
    std::unique_ptr<FakeGoogleBrowser> m_browser;
    std::unique_ptr<GoogleOAuthAccountClient> m_google;
    QWindow m_window;
    // Read at each request for the window, so a test can take the window away after the model was
    // made.
    bool m_haveWindow = true;

    // Over the shared account service unless given another.
    std::unique_ptr<AuthenticationViewModel> makeModel(AccountService *accounts = nullptr)
    {
        // Plain pointers: the fixture keeps ownership, so a model must be gone before the members
        // it was given are replaced. `google` may be null, as in the "none" row of the desktop
        // client test.
        AuthenticationViewModel::Dependencies deps;
        deps.accounts = accounts ? accounts : m_accounts.get();
        deps.google = m_google.get();
        deps.preferences = m_prefs.get();
        deps.mainWindow = [this] { return m_haveWindow ? &m_window : nullptr; };
        return std::make_unique<AuthenticationViewModel>(deps);
    }
    // A fresh Google client that loads what the secret store holds, as at start-up.
    void restartGoogleClient()
    {
        // The old client goes but the secret store stays, so the new one knows only what was
        // stored. An entry put into the store by a test takes effect here, not earlier.
        m_google = std::make_unique<GoogleOAuthAccountClient>(m_googleServer->settings(),
                                                              &m_network, m_secrets.get());
        // The opener belongs to the client, so each new client needs it again; without it a
        // sign-in would not go to the fake browser.
        m_google->setBrowserOpener(m_browser->opener());
        QCoro::waitFor(m_google->loadStoredSignIn());
    }
    // Waits in a nested event loop, which also lets the fake Google server and browser in this
    // thread do their part.
    static void run(QCoro::Task<> task) { QCoro::waitFor(std::move(task)); }
    // Tells a value not stored yet from a stored false: comparing the result with false fails when
    // the key is missing.
    std::optional<bool> isLoggedIn() const
    {
        const QVariant value = m_prefs->object(AuthenticationViewModel::isLoggedInKey());
        return value.isValid() ? std::optional<bool>(value.toBool()) : std::nullopt;
    }
    // Signs up through a model of its own, then signs out through the service, so the account
    // exists in the emulator and nobody is signed in. signOutAccount() gives an error or nothing,
    // so a true result means failure. Callers test for the empty string; later sign-ins must use
    // the same password.
    QString createAccount()
    {
        const QString email = EmulatorSupport::uniqueEmail(QStringLiteral("session"));
        auto model = makeModel();
        run(model->signUpWithEmail(email, QStringLiteral("secret123")));
        if (model->state() != SignInState::SignedIn || QCoro::waitFor(m_accounts->signOutAccount()))
            return {};
        return email;
    }

private Q_SLOTS:
    // Sends the standard per-user locations to test directories before any test runs, so defaults
    // that depend on them do not reach the user's own files.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    // Runs before each data row, not just each function, so the changes a row makes to the
    // servers, stores and clients are gone in the next.
    void init()
    {
        TARNWICK_REQUIRE_EMULATORS();
        // Named after the function without its row: rows of one function share the file, and a row
        // starts with the preferences the row before it left.
        m_prefs = std::make_unique<JsonPreferencesStore>(
            m_dir.filePath(QStringLiteral("%1.json").arg(QTest::currentTestFunction())));
        m_secrets = std::make_unique<InMemorySecretStore>();
        m_accounts = std::make_unique<FirebaseAccountService>(&m_network, m_secrets.get(),
                                                              EmulatorSupport::config());
        m_accounts->startCloudServices();
        m_googleServer = std::make_unique<FakeGoogleOAuthServer>();
        // The port is picked here, so the server has to listen before restartGoogleClient() asks
        // it for its settings.
        QVERIFY(m_googleServer->listen());
        // A new Google user for each row, as the emulator may still hold the accounts made by
        // earlier rows.
        m_googleServer->subject = QUuid::createUuid().toString(QUuid::WithoutBraces);
        m_googleServer->email = EmulatorSupport::uniqueEmail(QStringLiteral("google"));
        m_browser = std::make_unique<FakeGoogleBrowser>();
        // The test object is shared by all tests, and some of them take the window away.
        m_haveWindow = true;
        restartGoogleClient();
    }

    void emailSignUpAndSignIn_data()
    {
        QTest::addColumn<bool>("signUp");
        QTest::newRow("sign up") << true;
        QTest::newRow("sign in") << false;
    }
    // Both ways must end in the same state, so one set of checks serves them. Signing in needs an
    // existing account, which createAccount() leaves signed out.
    void emailSignUpAndSignIn()
    {
        QFETCH(bool, signUp);
        const QString email =
            signUp ? EmulatorSupport::uniqueEmail(QStringLiteral("new")) : createAccount();
        QVERIFY(!email.isEmpty());
        auto model = makeModel();
        // The model made inside createAccount() has no influence here: the sign-in method of a new
        // model starts as unknown even when the account was used before.
        QCOMPARE(model->signInMethod(), QStringLiteral("Unknown"));
        QCOMPARE(model->accountLine(), noEmailLine);
        // The spies start after the initial checks, so they count only what the sign-in itself
        // causes.
        QSignalSpy states(model.get(), &AuthenticationViewModel::stateChanged);
        QSignalSpy accountLines(model.get(), &AuthenticationViewModel::accountLineChanged);
        run(signUp ? model->signUpWithEmail(email, QStringLiteral("secret123"))
                   : model->signInWithEmail(email, QStringLiteral("secret123")));
        QCOMPARE(model->state(), SignInState::SignedIn);
        // Equal assignments are published too, so a single signal shows that the state was
        // assigned just once.
        QCOMPARE(states.count(), 1);
        QCOMPARE(model->accountLine(), QStringLiteral("Signed in as: ") + email);
        QCOMPARE(accountLines.count(), 1);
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
    // Each row starts from a known failure text and a stored false, then causes one failure. What
    // is checked afterwards is the same for every row, apart from the text: still signed out,
    // nothing claimed in the preferences, no method and no account line.
    void failures()
    {
        QFETCH(QString, operation);
        QFETCH(QString, expected);
        const QString email = createAccount();
        QVERIFY(!email.isEmpty());
        // Stored on purpose, so that the check for false below compares a real value and does not
        // meet a missing key.
        m_prefs->setBool(false, AuthenticationViewModel::isLoggedInKey());
        // The token must be valid and loaded before the model is made. It is revoked only later,
        // so the refusal comes during the restore and not while loading.
        if (operation == QLatin1String("restore-rejected")) {
            m_secrets->entries.insert(
                QString::fromLatin1(GoogleOAuthAccountClient::refreshTokenKey),
                m_googleServer->issueRefreshToken());
            restartGoogleClient();
        }

        auto model = makeModel();
        // An earlier failure's text, to see whether this one replaces it.
        run(model->signInWithEmail(QString(), QString()));
        // Kept for both outcomes: a reported failure must replace this text, a silent one must
        // leave it as it is.
        const QString firstMessage = model->errorMessage();
        QVERIFY(!firstMessage.isEmpty());

        // Starts after the first failure, whose own line would otherwise make the count below 2.
        ConsoleLineCapture console;
        if (operation == QLatin1String("wrong-password")) {
            run(model->signInWithEmail(email, QStringLiteral("wrong-one")));
        } else if (operation == QLatin1String("existing-email")) {
            run(model->signUpWithEmail(email, QStringLiteral("secret123")));
        } else if (operation == QLatin1String("no-window")) {
            // The model already exists, but it asks for the window at the time of the sign-in. The
            // two checks below show that this comes before any visit to Google.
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
            // The browser does open here; the refusal comes back through the redirect.
            m_googleServer->denyConsent = true;
            run(model->signInWithGoogle());
        } else if (operation == QLatin1String("credential-refused")) {
            m_googleServer->subject.clear(); // the account service needs the Google user id
            run(model->signInWithGoogle());
            // The code exchange was reached, so the refusal comes from the account service and not
            // from Google's consent page.
            QCOMPARE(m_googleServer->tokenRequests, 1);
        } else if (operation == QLatin1String("no-id-token")) {
            // The exchange itself succeeds but brings nothing to sign in with. The model treats
            // that as silent: no line, and the older message stays.
            m_googleServer->omitIdToken = true;
            run(model->signInWithGoogle());
            QCOMPARE(m_googleServer->tokenRequests, 1);
        }

        QCOMPARE(model->state(), SignInState::SignedOut);
        QCOMPARE(isLoggedIn(), false);
        // Starting a sign-in is not enough to set the method; a failed one leaves it as it was.
        QCOMPARE(model->signInMethod(), QStringLiteral("Unknown"));
        QCOMPARE(model->accountLine(), noEmailLine);
        QVERIFY(!model->setUpError());
        if (expected.isEmpty()) {
            QCOMPARE(console.lines, QStringList());
            QCOMPARE(model->errorMessage(), firstMessage);
            return;
        }
        // One failure gives one line, and the same text goes to the console and to errorMessage.
        QCOMPARE(console.lines.size(), 1);
        QCOMPARE(model->errorMessage(), console.lines.first());
        QVERIFY(model->errorMessage() != firstMessage);
        // A "*" row leaves the wording open; the checks before and after this one still demand a
        // new text of more than one word.
        if (expected != QLatin1String("*"))
            QCOMPARE(model->errorMessage(), expected);
        // A readable sentence, never a bare service code.
        QVERIFY2(model->errorMessage().contains(QLatin1Char(' ')),
                 qPrintable(model->errorMessage()));
    }

    // Without a desktop OAuth client no sign-in can work, not even a stored one: nothing
    // reaches the browser or Google, and the one line says what to add.
    void googleWithoutADesktopClientSaysWhatToAdd_data()
    {
        QTest::addColumn<QString>("configuration");
        QTest::newRow("client of another platform, no secret") << "no secret";
        QTest::newRow("no Google client in the configuration") << "no client";
        QTest::newRow("stored sign-in, no secret") << "stored";
        QTest::newRow("no Google sign-in at all") << "none";
    }
    void googleWithoutADesktopClientSaysWhatToAdd()
    {
        QFETCH(QString, configuration);
        GoogleOAuthSettings settings = m_googleServer->settings();
        // No row has a secret, so each one lacks at least that; "no client" lacks the id as well.
        settings.clientSecret.clear();
        if (configuration == QLatin1String("no client"))
            settings.clientId.clear();
        // The server would accept this token, so only the missing secret can be what stops the
        // restore.
        if (configuration == QLatin1String("stored"))
            m_secrets->entries.insert(
                QString::fromLatin1(GoogleOAuthAccountClient::refreshTokenKey),
                m_googleServer->issueRefreshToken());
        // Built here because restartGoogleClient() would take the server's complete settings.
        m_google =
            std::make_unique<GoogleOAuthAccountClient>(settings, &m_network, m_secrets.get());
        m_google->setBrowserOpener(m_browser->opener());
        QCoro::waitFor(m_google->loadStoredSignIn());
        // Dropped before makeModel() reads the pointer, so the model gets a null Google client and
        // must still give the same advice.
        if (configuration == QLatin1String("none"))
            m_google.reset();

        auto model = makeModel();
        QSignalSpy errors(model.get(), &AuthenticationViewModel::errorMessageChanged);
        ConsoleLineCapture console;
        run(model->signInWithGoogle());
        const QString expected = QStringLiteral(
            "Google sign-in needs a desktop OAuth client: add googleClientId and "
            "googleClientSecret to ~/.config/tarnwick/tarnwick.json (see the README, Google "
            "set-up).");
        QCOMPARE(console.lines, QStringList{expected});
        QCOMPARE(model->errorMessage(), expected);
        // Marks a failure that the configuration causes, which failures() shows to be unset for
        // other kinds.
        QVERIFY(model->setUpError());
        QCOMPARE(errors.count(), 1);
        QCOMPARE(model->state(), SignInState::SignedOut);
        QVERIFY(m_browser->openedUrls.isEmpty());
        QCOMPARE(m_googleServer->authorizationRequests, 0);
        // The server counts from init() on, so this also shows that loading the stored token sent
        // no request.
        QCOMPARE(m_googleServer->tokenRequests, 0);

        // The next failure of another kind is no set-up problem.
        run(model->signInWithEmail(QString(), QString()));
        QVERIFY(!model->setUpError());
    }

    // The wording is left open: it is enough that some message appears and that the one printed
    // line equals it.
    void emptyFieldsReachTheServiceUnchanged()
    {
        auto model = makeModel();
        ConsoleLineCapture console;
        run(model->signInWithEmail(QString(), QString()));
        QCOMPARE(model->state(), SignInState::SignedOut);
        QVERIFY(!model->errorMessage().isEmpty());
        QCOMPARE(console.lines, QStringList{model->errorMessage()});
    }

    void interactiveGoogleSignIn_data()
    {
        QTest::addColumn<bool>("withEmail");
        QTest::newRow("with email") << true;
        QTest::newRow("email not shared") << false;
    }
    // The secret store starts empty, so there is nothing to restore and the sign-in goes through
    // the browser and the loopback listener.
    void interactiveGoogleSignIn()
    {
        QFETCH(bool, withEmail);
        // The client is already built, but the server looks at its email only when it issues the
        // ID token, so the claims are left out.
        if (!withEmail)
            m_googleServer->email.clear();
        auto model = makeModel();
        ConsoleLineCapture console;
        run(model->signInWithGoogle());
        QCOMPARE(model->state(), SignInState::SignedIn);
        QCOMPARE(model->signInMethod(), QStringLiteral("Google"));
        QCOMPARE(isLoggedIn(), true);
        // A successful interactive sign-in prints nothing, unlike a restored one, which announces
        // itself.
        QCOMPARE(console.lines, QStringList());
        // The refresh token was kept, so the next sign-in can be a restore.
        QVERIFY(m_google->hasStoredSignIn());
        if (withEmail) {
            QCOMPARE(m_accounts->currentAccount()->emailAddress, m_googleServer->email);
            QCOMPARE(model->accountLine(),
                     QStringLiteral("Signed in as: ") + m_googleServer->email);
        } else {
            // An address that was not shared is none, not an empty text.
            QVERIFY(!m_accounts->currentAccount()->emailAddress);
            QCOMPARE(model->accountLine(), noEmailLine);
        }
    }

    void storedGoogleSignInIsRestoredWithoutAWindow()
    {
        // init() built its client over an empty store, so the token goes in first and a new client
        // then loads it.
        m_secrets->entries.insert(QString::fromLatin1(GoogleOAuthAccountClient::refreshTokenKey),
                                  m_googleServer->issueRefreshToken());
        restartGoogleClient();
        QVERIFY(m_google->hasStoredSignIn());
        // A restore shows no page and so needs no window; the same flag makes the "no main window"
        // row of failures() fail, where nothing is stored.
        m_haveWindow = false;

        auto model = makeModel();
        ConsoleLineCapture console;
        run(model->signInWithGoogle());
        QCOMPARE(console.lines, QStringList{QStringLiteral("Restoring previous session")});
        QCOMPARE(model->state(), SignInState::SignedIn);
        QCOMPARE(model->signInMethod(), QStringLiteral("Google"));
        QVERIFY(m_browser->openedUrls.isEmpty());
    }

    // errorMessage holds the text of the last failure until another one replaces it, so code that
    // shows it cannot take a filled message as a sign that nobody is signed in.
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
        QSignalSpy signedOut(model.get(), &AuthenticationViewModel::signedOut);
        ConsoleLineCapture console;
        // With no account the check assigns the signed-out state again and prints nothing, but it
        // still counts as a published change below.
        model->checkSignInState();
        QCOMPARE(model->state(), SignInState::SignedOut);
        QCOMPARE(console.lines, QStringList());

        run(model->signInWithEmail(email, QStringLiteral("secret123")));
        model->checkSignInState();
        model->checkSignInState();
        // Said once for the session, however often it is checked.
        QCOMPARE(console.lines, QStringList{QStringLiteral("Signed in")});
        // Every assignment is published, also an equal one.
        QCOMPARE(states.count(), 4);

        run(model->signOut());
        QCOMPARE(model->state(), SignInState::SignedOut);
        QCOMPARE(signedOut.count(), 1);
        QCOMPARE(isLoggedIn(), false);
        // Signing out keeps the method last used, while the account line goes back to its empty
        // form.
        QCOMPARE(model->signInMethod(), QStringLiteral("Email / Password"));
        QCOMPARE(model->accountLine(), noEmailLine);
        QVERIFY(!m_accounts->currentAccount());
        // The check asks the account service, so it must not bring back the session that just
        // ended.
        model->checkSignInState();
        QCOMPARE(model->state(), SignInState::SignedOut);

        // Signing out again ends no session.
        run(model->signOut());
        QCOMPARE(signedOut.count(), 1);
        QCOMPARE(model->state(), SignInState::SignedOut);

        // The next session is said once again.
        run(model->signInWithEmail(email, QStringLiteral("secret123")));
        model->checkSignInState();
        model->checkSignInState();
        // The capture runs from the start of the test, so two lines mean one for each session: the
        // sign-out between them allowed the second.
        QCOMPARE(console.lines,
                 (QStringList{QStringLiteral("Signed in"), QStringLiteral("Signed in")}));
    }

    // Needs a real keyring, whose answers come through the event loop. The sign-out is started,
    // examined while it still waits, and only then run to its end.
    void signOutWaitsForTheKeyringWithoutBlocking()
    {
        // A random service name keeps the entry apart from the user's own session and from other
        // test runs.
        const QString keyringService =
            QStringLiteral("tarnwick-test-") + QUuid::createUuid().toString(QUuid::Id128);
        KeychainSecretStore keyring(keyringService);
        // Declared right after the keyring, so it runs while the keyring still exists but after
        // the model and the service are gone, also when a check ends the test early. Removing an
        // entry that is already gone succeeds.
        const auto forget = qScopeGuard(
            [&] { QCoro::waitFor(keyring.remove(FirebaseAccountService::sessionKey())); });
        // A service of its own, since the shared one keeps its session in the in-memory store.
        FirebaseAccountService accounts(&m_network, &keyring, EmulatorSupport::config());
        accounts.startCloudServices();
        auto model = makeModel(&accounts);
        run(model->signUpWithEmail(EmulatorSupport::uniqueEmail(QStringLiteral("keyring")),
                                   QStringLiteral("secret123")));
        QCOMPARE(model->state(), SignInState::SignedIn);
        // Created after the sign-up, so the counts belong to the sign-out alone.
        QSignalSpy states(model.get(), &AuthenticationViewModel::stateChanged);
        QSignalSpy signedOut(model.get(), &AuthenticationViewModel::signedOut);
        QSignalSpy accountLines(model.get(), &AuthenticationViewModel::accountLineChanged);

        bool otherEventsRan = false;
        // A timer of zero fires as soon as the event loop turns, so the flag would reveal a nested
        // loop inside signOut().
        QTimer::singleShot(0, this, [&otherEventsRan] { otherEventsRan = true; });
        // A QCoro task runs at once up to its first real wait, so the request to the keyring is
        // under way when this returns.
        QCoro::Task<> signingOut = model->signOut();
        // The keyring answers over D-Bus; until it has, nothing has changed, and the call
        // returned without running any other event.
        QVERIFY(!signingOut.isReady());
        QVERIFY(!otherEventsRan);
        QCOMPARE(model->state(), SignInState::SignedIn);
        QCOMPARE(states.count(), 0);
        QCOMPARE(isLoggedIn(), true);
        QVERIFY(accounts.currentAccount());

        // Only now does the event loop run and the keyring's answer arrive. A task cannot be
        // copied, hence the move.
        run(std::move(signingOut));
        QCOMPARE(model->state(), SignInState::SignedOut);
        QCOMPARE(signedOut.count(), 1);
        QCOMPARE(accountLines.count(), 1);
        QCOMPARE(model->accountLine(), noEmailLine);
        QCOMPARE(isLoggedIn(), false);
        QVERIFY(!accounts.currentAccount());
        // Asks the keyring itself, as the service could have forgotten the account in memory
        // alone.
        QCOMPARE(QCoro::waitFor(keyring.read(FirebaseAccountService::sessionKey())).status,
                 SecretStore::Result::Status::NotFound);
    }

    // The model follows the account service when the session ends without it.
    void sessionEndedByTheService_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("ends");
        QTest::newRow("signed out through the service") << "sign-out" << true;
        QTest::newRow("refused at the start-up check") << "refused" << true;
        QTest::newRow("unreachable at the start-up check") << "unreachable" << false;
    }
    // Sets up a stored session in one of three ways, starts a new service and model over it, and
    // lets the service settle it without the model's own signOut(). Only "unreachable" must keep
    // the session: a failed connection says nothing about whether the session is still valid.
    void sessionEndedByTheService()
    {
        QFETCH(QString, how);
        QFETCH(bool, ends);
        // The session an earlier run left behind.
        InMemorySecretStore secrets;
        CloudConfig config = EmulatorSupport::config();
        QString email;
        // No real account is needed: the emulator did not issue this refresh token, so it refuses
        // it. The email is still shown at first, as it is read from the stored entry.
        if (how == QLatin1String("refused")) {
            email = QStringLiteral("gone@example.com");
            secrets.entries.insert(
                FirebaseAccountService::sessionKey(),
                QStringLiteral(R"({"refreshToken":"revoked-long-ago","accountId":"u1",)"
                               R"("email":"gone@example.com"})"));
        } else {
            email = createAccount();
            QVERIFY(!email.isEmpty());
            // Lives only in this block and leaves its session in `secrets`, which the service
            // under test then reads as if from an earlier run.
            FirebaseAccountService earlierRun(&m_network, &secrets, config);
            earlierRun.startCloudServices();
            QVERIFY(
                !QCoro::waitFor(earlierRun.signInWithPassword(email, QStringLiteral("secret123"))));
        }
        // Changed only after the earlier run has signed in, which needs working endpoints. On
        // loopback, a port nobody listens on refuses the connection at once, so the row does not
        // wait for a timeout.
        if (how == QLatin1String("unreachable"))
            config.secureTokenEndpoint =
                QUrl(QStringLiteral("http://127.0.0.1:%1/securetoken.googleapis.com/v1")
                         .arg(closedLoopbackPort()));
        // What an earlier run would have left. It must turn false only where the session ends.
        m_prefs->setBool(true, AuthenticationViewModel::isLoggedInKey());

        FirebaseAccountService accounts(&m_network, &secrets, config);
        accounts.startCloudServices();
        auto model = makeModel(&accounts);
        model->checkSignInState();
        // The stored session counts at first, before the server has confirmed it; the account line
        // is filled from it too.
        QCOMPARE(model->state(), SignInState::SignedIn);
        QCOMPARE(model->accountLine(), QStringLiteral("Signed in as: ") + email);
        // Created after the first check, so only changes caused by the service are counted.
        QSignalSpy signedOut(model.get(), &AuthenticationViewModel::signedOut);
        QSignalSpy accountLines(model.get(), &AuthenticationViewModel::accountLineChanged);

        // The first token request waits for the start-up check.
        const AccountService::IdToken checked = QCoro::waitFor(accounts.freshIdToken());
        // In the other two rows the start-up check alone decides, and it is over once the token
        // request has answered.
        if (how == QLatin1String("sign-out")) {
            QVERIFY(!checked.error);
            QVERIFY(!QCoro::waitFor(accounts.signOutAccount()));
        }

        QCOMPARE(model->state(), ends ? SignInState::SignedOut : SignInState::SignedIn);
        QCOMPARE(signedOut.count(), ends ? 1 : 0);
        QCOMPARE(accountLines.count(), ends ? 1 : 0);
        QCOMPARE(model->accountLine(),
                 ends ? noEmailLine : QStringLiteral("Signed in as: ") + email);
        // The stored flag follows the state, so the next start does not expect a session that has
        // ended.
        QCOMPARE(isLoggedIn(), !ends);
    }

    // Two stores are in play: the account service gets the one that cannot remove, while the
    // Google client keeps the ordinary m_secrets. So only the account's half of the sign-out
    // fails.
    void failedSignOutStillForgetsGoogle()
    {
        const QString email = createAccount();
        QVERIFY(!email.isEmpty());
        UnforgettingSecretStore unforgetting;
        FirebaseAccountService accounts(&m_network, &unforgetting, EmulatorSupport::config());
        accounts.startCloudServices();
        m_secrets->entries.insert(QString::fromLatin1(GoogleOAuthAccountClient::refreshTokenKey),
                                  m_googleServer->issueRefreshToken());
        restartGoogleClient();
        auto model = makeModel(&accounts);
        // Works in spite of the store, as writing the session is not affected.
        run(model->signInWithEmail(email, QStringLiteral("secret123")));
        QCOMPARE(model->state(), SignInState::SignedIn);
        QSignalSpy signedOut(model.get(), &AuthenticationViewModel::signedOut);

        ConsoleLineCapture console;
        run(model->signOut());
        // The reason after the colon is the store's own errorString.
        QCOMPARE(console.lines, QStringList{QStringLiteral(
                                    "The session could not be removed from the keyring: locked")});
        // The session is still in the keyring and would return at the next start, so the model
        // keeps showing it and does not announce a sign-out.
        QCOMPARE(model->state(), SignInState::SignedIn);
        QCOMPARE(signedOut.count(), 0);
        // A failed sign-out goes to the console only; errorMessage is left alone.
        QCOMPARE(model->errorMessage(), QString());
        QCOMPARE(isLoggedIn(), true);
        QCOMPARE(model->accountLine(), QStringLiteral("Signed in as: ") + email);
        // Google's stored sign-in is dropped even so, and the next Google sign-in has to be
        // interactive.
        QVERIFY(!m_google->hasStoredSignIn());
    }
};

// Creates the GUI application before the test object, which the QWindow member needs.
QTEST_MAIN(TestAuthenticationViewModel)
#include "tst_authenticationviewmodel.moc"
