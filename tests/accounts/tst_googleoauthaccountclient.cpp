// SPDX-FileCopyrightText: 2026 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "FakeGoogleBrowser.h"
#include "FakeGoogleOAuthServer.h"

#include "InMemorySecretStore.h"
#include "accounts/GoogleOAuthAccountClient.h"
#include "accounts/GooglePkce.h"

#include <QCoroTask>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkInterface>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QUrlQuery>

#include <memory>

using namespace std::chrono_literals;
using ErrorCode = GoogleOAuthAccountClient::ErrorCode;
using SignInResult = GoogleAccountClient::SignInResult;

namespace {

// Tests use this key to read and to seed secrets->entries, so it is taken from the client's own
// constant rather than written out a second time.
const QString refreshTokenKey = QString::fromLatin1(GoogleOAuthAccountClient::refreshTokenKey);

QString parameter(const QUrl &url, const QString &name)
{
    return QUrlQuery(url).queryItemValue(name, QUrl::FullyDecoded);
}

// Works on its own copy of the URL. Existing items of that name are removed first, since
// addQueryItem() would otherwise leave two values for one name; the new item ends up last in the
// query.
QUrl withParameter(QUrl url, const QString &name, const QString &value)
{
    QUrlQuery query(url);
    query.removeAllQueryItems(name);
    query.addQueryItem(name, QString::fromLatin1(QUrl::toPercentEncoding(value)));
    url.setQuery(query);
    return url;
}

// Tells whether something listens at the address. The call blocks without running the event loop,
// which still works for a listener in this same thread, because the operating system completes the
// connection before the listener accepts it. A refusal returns quickly; an address that does not
// answer costs the full two seconds and also counts as false.
bool accepts(const QHostAddress &address, quint16 port)
{
    QTcpSocket socket;
    socket.connectToHost(address, port);
    return socket.waitForConnected(2000);
}

// These are globals because a Qt message handler is a plain function pointer and cannot carry
// state of its own.
QStringList capturedLog;
QtMessageHandler previousHandler = nullptr;

// Records the message, then passes it on so that it still reaches the test output. With no
// previous handler it is only recorded.
void captureMessage(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    capturedLog.append(message);
    if (previousHandler)
        previousHandler(type, context, message);
}

// Each value is one way to break an interactive sign-in. The switch in
// failedInteractiveSignInIsAnErrorAndKeepsNothing() sets it up and the matching data row says what
// must come of it, so a new value needs both.
enum class Fault {
    ConsentDenied,
    ForeignState,
    TokenExchangeRefused,
    TokenEndpointUnreachable,
    NoBrowser,
    Abandoned,
    VerifierDoesNotMatchChallenge,
    RedirectUriDiffers,
};

} // namespace

// Lets addColumn and QFETCH carry a Fault inside a QVariant. It has to stand outside the anonymous
// namespace, because the macro specialises a template of the global namespace.
Q_DECLARE_METATYPE(Fault)

class TestGoogleOAuthAccountClient : public QObject
{
    Q_OBJECT

    std::unique_ptr<FakeGoogleOAuthServer> server;
    std::unique_ptr<FakeGoogleBrowser> browser;
    // Clients get this and the secret store as raw pointers, so both must outlive them. That holds
    // because the tests keep their clients in local variables, which are gone before cleanup()
    // runs.
    std::unique_ptr<QNetworkAccessManager> network;
    std::unique_ptr<InMemorySecretStore> secrets;

    std::unique_ptr<GoogleOAuthAccountClient> makeClient(GoogleOAuthSettings settings)
    {
        auto client = std::make_unique<GoogleOAuthAccountClient>(std::move(settings), network.get(),
                                                                 secrets.get());
        // From here on a sign-in hands its URL to the fake browser instead of opening one on the
        // desktop.
        client->setBrowserOpener(browser->opener());
        return client;
    }
    std::unique_ptr<GoogleOAuthAccountClient> makeClient()
    {
        return makeClient(server->settings());
    }

    // Port of the loopback listener of the last sign-in.
    quint16 listenerPort() const
    {
        // Read from the URL given to the browser, so a sign-in must have got as far as the opener:
        // constLast() needs a list that is not empty.
        return quint16(
            QUrl(parameter(browser->openedUrls.constLast(), QStringLiteral("redirect_uri")))
                .port());
    }

private Q_SLOTS:
    // Moves the standard paths to test locations, so that a run does not touch the settings or
    // data of the user.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    // Runs before each test and before each data row, so switches set on the fakes and tokens
    // issued in one row do not reach the next. If the server cannot listen, the failed check keeps
    // the test itself from running.
    void init()
    {
        server = std::make_unique<FakeGoogleOAuthServer>();
        QVERIFY(server->listen());
        browser = std::make_unique<FakeGoogleBrowser>();
        network = std::make_unique<QNetworkAccessManager>();
        secrets = std::make_unique<InMemorySecretStore>();
    }

    void cleanup()
    {
        // Also runs after a failed test. Deleting the access manager deletes its replies too, so
        // requests still open end before the server goes.
        browser.reset();
        network.reset();
        server.reset();
        secrets.reset();
    }

    void interactiveSignInGivesBothTokensAndKeepsTheRefreshToken()
    {
        // Turns on the client's debug messages, as the check at the end of this test can only find
        // a leaked token in messages that are really written.
        QLoggingCategory::setFilterRules(QStringLiteral("tarnwick.accounts.debug=true"));
        capturedLog.clear();
        previousHandler = qInstallMessageHandler(captureMessage);
        // A failed QVERIFY returns from the function at once. The guard restores the handler and
        // the filter rules on that way out as well, so later tests do not run with the capture in
        // place.
        const auto restoreLogging = qScopeGuard([] {
            qInstallMessageHandler(previousHandler);
            QLoggingCategory::setFilterRules(QString());
        });

        auto client = makeClient();
        // waitFor() runs a nested event loop until the sign-in is done, and in that loop the fake
        // server and browser get to answer.
        const SignInResult result = QCoro::waitFor(client->signInInteractively(nullptr));

        // The conditional keeps the message from dereferencing an error that is not there when the
        // sign-in succeeded.
        QVERIFY2(!result.error,
                 qPrintable(result.error ? result.error->localizedDescription : QString()));
        QVERIFY(result.account);
        // Without this check, the comparison below would also pass if both tokens were empty.
        QVERIFY(!server->lastAccessToken.isEmpty());
        QCOMPARE(result.account->accessToken, server->lastAccessToken);
        // QCOMPARE wants the same type on both sides, hence the wrapping. Passing it also proves
        // that the optional holds a value, which the next line dereferences.
        QCOMPARE(result.account->idToken, std::optional<QString>(server->lastIdToken));
        const QJsonObject claims = FakeGoogleOAuthServer::idTokenPayload(*result.account->idToken);
        QCOMPARE(claims.value(QStringLiteral("aud")).toString(), server->clientId);
        QCOMPARE(claims.value(QStringLiteral("email")).toString(), server->email);

        // Only the secret store keeps the refresh token.
        QVERIFY(!server->lastRefreshToken.isEmpty());
        // value() gives an empty string for a missing key, so it is the check above for a token
        // that is not empty that makes this prove the entry exists.
        QCOMPARE(secrets->entries.value(refreshTokenKey), server->lastRefreshToken);
        QVERIFY(client->hasStoredSignIn());

        // The request a browser carried to Google.
        const QUrlQuery asked = server->lastAuthorizationQuery;
        QCOMPARE(asked.queryItemValue(QStringLiteral("scope"), QUrl::FullyDecoded),
                 QStringLiteral("openid email profile"));
        // Google hands out a refresh token for offline access, and the consent prompt makes it do
        // so again for a user who has already agreed once.
        QCOMPARE(asked.queryItemValue(QStringLiteral("access_type")), QStringLiteral("offline"));
        QCOMPARE(asked.queryItemValue(QStringLiteral("prompt")), QStringLiteral("consent"));
        const QUrl redirectUri(
            asked.queryItemValue(QStringLiteral("redirect_uri"), QUrl::FullyDecoded));
        QCOMPARE(redirectUri.host(), QStringLiteral("127.0.0.1"));
        QCOMPARE(redirectUri.path(), QStringLiteral("/"));
        // The exchange repeated the redirect URI; the stand-in checked it and the verifier.
        QCOMPARE(server->lastTokenForm.queryItemValue(QStringLiteral("redirect_uri"),
                                                      QUrl::FullyDecoded),
                 redirectUri.toString());
        QVERIFY(server->refusals.isEmpty());

        // The wait above ended with the sign-in, not with the browser's page load, so the event
        // loop has to run on until the page has arrived.
        QTRY_VERIFY(browser->isFinished);
        QCOMPARE(browser->loopbackPage.status, 200);
        QVERIFY(browser->loopbackPage.body.contains(
            "You can close this window and return to Tarnwick."));
        // The listener is gone with the flow.
        QVERIFY(!accepts(QHostAddress::LocalHost, quint16(redirectUri.port())));

        // The tokens searched for were all shown to hold text above; an empty one would be
        // contained in every line and fail the check wrongly.
        for (const QString &line : std::as_const(capturedLog)) {
            QVERIFY2(!line.contains(server->lastRefreshToken), qPrintable(line));
            QVERIFY2(!line.contains(server->lastAccessToken), qPrintable(line));
            QVERIFY2(!line.contains(*result.account->idToken), qPrintable(line));
        }
    }

    void requestsOtherThanTheRedirectDoNotEndTheSignIn_data()
    {
        QTest::addColumn<QStringList>("strayPaths");
        QTest::newRow("favicon") << QStringList{QStringLiteral("/favicon.ico")};
        // This is the path of the redirect itself, so the path alone must not be taken for the
        // answer: without the query parameters it is a stray request like the others.
        QTest::newRow("root without an answer") << QStringList{QStringLiteral("/")};
        QTest::newRow("several") << QStringList{QStringLiteral("/favicon.ico"),
                                                QStringLiteral("/robots.txt")};
    }

    void requestsOtherThanTheRedirectDoNotEndTheSignIn()
    {
        QFETCH(QStringList, strayPaths);
        // Has to be set before the sign-in starts, since the browser does its visits while
        // waitFor() is running.
        browser->strayPaths = strayPaths;
        auto client = makeClient();

        const SignInResult result = QCoro::waitFor(client->signInInteractively(nullptr));

        QVERIFY2(!result.error,
                 qPrintable(result.error ? result.error->localizedDescription : QString()));
        QVERIFY(result.account);
        // Compared first, because the loop below would pass without checking anything if no stray
        // page had been recorded.
        QCOMPARE(browser->strayPages.size(), strayPaths.size());
        for (const auto &page : std::as_const(browser->strayPages))
            QCOMPARE(page.status, 404);
    }

    // Rows give their values in the order of these columns, and the test fetches them by the same
    // names. An empty refusal means that the server must not have refused anything.
    void failedInteractiveSignInIsAnErrorAndKeepsNothing_data()
    {
        QTest::addColumn<Fault>("fault");
        QTest::addColumn<ErrorCode>("code");
        QTest::addColumn<QString>("description");
        QTest::addColumn<QString>("refusal"); // why the stand-in refused, if it should

        QTest::newRow("consent denied")
            << Fault::ConsentDenied << ErrorCode::AccessDenied
            << "Google sign-in was cancelled: access was denied." << QString();
        QTest::newRow("answer with a foreign state")
            << Fault::ForeignState << ErrorCode::StateMismatch
            << "Google sign-in was refused: the answer in the browser did not belong to this "
               "sign-in."
            << QString();
        // The expected text ends in a full stop that the description set up for the server lacks:
        // the client completes the sentence.
        QTest::newRow("token endpoint refuses")
            << Fault::TokenExchangeRefused << ErrorCode::TokenRejected
            << "Google rejected the sign-in: The request is missing a required parameter."
            << "told to fail the exchange";
        // Unlike in the rows where Google answers, the end of this text is the network error's own
        // wording.
        QTest::newRow("token endpoint unreachable")
            << Fault::TokenEndpointUnreachable << ErrorCode::NetworkFailure
            << "Could not reach Google: Connection refused." << QString();
        QTest::newRow("no browser")
            << Fault::NoBrowser << ErrorCode::BrowserUnavailable
            << "Could not open the web browser for Google sign-in." << QString();
        QTest::newRow("abandoned in the browser")
            << Fault::Abandoned << ErrorCode::TimedOut
            << "Google sign-in timed out before it was finished in the web browser." << QString();
        QTest::newRow("verifier does not match the challenge")
            << Fault::VerifierDoesNotMatchChallenge << ErrorCode::TokenRejected
            << "Google rejected the sign-in: Invalid code verifier."
            << "code_verifier does not match code_challenge";
        QTest::newRow("redirect uri differs between the two requests")
            << Fault::RedirectUriDiffers << ErrorCode::TokenRejected
            << "Google rejected the sign-in: Bad Request."
            << "redirect_uri differs from the authorization request";
    }

    void failedInteractiveSignInIsAnErrorAndKeepsNothing()
    {
        QFETCH(Fault, fault);
        QFETCH(ErrorCode, code);
        QFETCH(QString, description);
        QFETCH(QString, refusal);

        // A copy, so that a fault can redirect an endpoint before the client is built from it.
        GoogleOAuthSettings settings = server->settings();
        switch (fault) {
        case Fault::ConsentDenied:
            server->denyConsent = true;
            break;
        case Fault::ForeignState:
            // Changes the answer on its way back to the listener: the server has consented
            // properly, and only the state no longer matches the one the client sent.
            browser->rewriteRedirect = [](QUrl url) {
                return withParameter(url, QStringLiteral("state"), QStringLiteral("forged"));
            };
            break;
        case Fault::TokenExchangeRefused:
            server->tokenExchangeError = QStringLiteral("invalid_request");
            server->tokenExchangeErrorDescription =
                QStringLiteral("The request is missing a required parameter");
            break;
        case Fault::TokenEndpointUnreachable: {
            // Listening without a port number makes the system pick a free one. The braces end the
            // server's life before the client is made, so the port is known but nobody listens
            // there and the connection is refused.
            QTcpServer closed;
            QVERIFY(closed.listen(QHostAddress::LocalHost));
            settings.tokenEndpoint =
                QUrl(QStringLiteral("http://127.0.0.1:%1/token").arg(closed.serverPort()));
            break;
        }
        case Fault::NoBrowser:
            browser->behaviour = FakeGoogleBrowser::Behaviour::FailToOpen;
            break;
        case Fault::Abandoned:
            browser->behaviour = FakeGoogleBrowser::Behaviour::Abandon;
            break;
        case Fault::VerifierDoesNotMatchChallenge:
            // Changes the request on its way to the server, which then remembers a challenge made
            // from another verifier. The client's own verifier fails against it in the exchange.
            browser->rewriteAuthorizationUrl = [](QUrl url) {
                const auto other =
                    GooglePkce::challengeFor("a-verifier-that-this-client-never-made-0123456789");
                return withParameter(url, QStringLiteral("code_challenge"),
                                     QString::fromLatin1(other));
            };
            break;
        case Fault::RedirectUriDiffers:
            // Still reaches the listener, but is not the same text as in the exchange.
            browser->rewriteAuthorizationUrl = [](QUrl url) {
                QString uri = parameter(url, QStringLiteral("redirect_uri"));
                uri.chop(1);
                return withParameter(url, QStringLiteral("redirect_uri"), uri);
            };
            break;
        }
        // Must come after the switch, which may have changed the settings.
        auto client = makeClient(settings);
        // Short enough for the abandoned row to run out quickly, and the limit against which the
        // other rows are measured below.
        client->setSignInTimeout(1s);

        QElapsedTimer elapsed;
        elapsed.start();
        const SignInResult result = QCoro::waitFor(client->signInInteractively(nullptr));

        QVERIFY(!result.account);
        QVERIFY(result.error);
        QCOMPARE(result.error->localizedDescription, description);
        QCOMPARE(result.error->code, int(code));
        // The server's list of refusals shows that the sign-in failed for the intended reason: two
        // rows can share the code TokenRejected and still have different causes.
        if (refusal.isEmpty())
            QVERIFY2(server->refusals.isEmpty(), qPrintable(server->refusals.join(u',')));
        else
            QCOMPARE(server->refusals, QStringList{refusal});
        // Without consent there is no code to exchange, so the flow has to stop before the token
        // endpoint.
        if (fault == Fault::ConsentDenied)
            QCOMPARE(server->tokenRequests, 0);
        // A fault that is noticed must end the sign-in at once instead of leaving the user to wait
        // for the timeout.
        if (fault != Fault::Abandoned)
            QVERIFY(elapsed.elapsed() < 1000);

        // A failure leaves neither a stored token nor an open port behind. The port check also
        // covers the row without a browser, as the URL is recorded even when opening fails.
        QVERIFY(secrets->entries.isEmpty());
        QVERIFY(!client->hasStoredSignIn());
        QVERIFY(!accepts(QHostAddress::LocalHost, listenerPort()));
    }

    // The client of another platform (an iOS client from GoogleService-Info.plist) has no
    // secret: neither the browser nor Google is asked, and a stored sign-in is kept for
    // when the configuration is complete.
    void withoutADesktopClientNothingIsAsked_data()
    {
        QTest::addColumn<bool>("withId");
        QTest::addColumn<bool>("withSecret");
        QTest::newRow("no secret") << true << false;
        QTest::newRow("no client id") << false << true;
        QTest::newRow("neither") << false << false;
    }
    void withoutADesktopClientNothingIsAsked()
    {
        QFETCH(bool, withId);
        QFETCH(bool, withSecret);
        GoogleOAuthSettings settings = server->settings();
        if (!withId)
            settings.clientId.clear();
        if (!withSecret)
            settings.clientSecret.clear();
        // The server issues the token, so it would be accepted if it were sent. That makes the
        // missing requests below the work of the incomplete settings, not of a bad token.
        secrets->entries.insert(refreshTokenKey, server->issueRefreshToken());
        auto client = makeClient(settings);
        QCoro::waitFor(client->loadStoredSignIn());
        QVERIFY(!client->hasDesktopClient());
        // The counter-check: the same server with its full settings does count as a desktop
        // client.
        QVERIFY(makeClient()->hasDesktopClient());

        const SignInResult interactive = QCoro::waitFor(client->signInInteractively(nullptr));
        const SignInResult restored = QCoro::waitFor(client->restoreStoredSignIn());
        for (const SignInResult &result : {interactive, restored}) {
            QVERIFY(!result.account);
            QVERIFY(result.error);
            QCOMPARE(result.error->code, int(ErrorCode::NotSetUp));
        }
        QVERIFY(browser->openedUrls.isEmpty());
        QCOMPARE(server->authorizationRequests, 0);
        QCOMPARE(server->tokenRequests, 0);
        // Being unable to use the token is no reason to drop it, in memory or in the store. This
        // differs from a token that Google rejects, which restoringTheStoredSignIn() expects to be
        // deleted.
        QVERIFY(client->hasStoredSignIn());
        QVERIFY(secrets->entries.contains(refreshTokenKey));
    }

    void accountWithoutIdTokenWhenGoogleSendsNone()
    {
        server->omitIdToken = true;
        auto client = makeClient();

        const SignInResult result = QCoro::waitFor(client->signInInteractively(nullptr));

        QVERIFY(!result.error);
        QVERIFY(result.account);
        // A missing ID token has to stay distinguishable from an empty one, so it is compared with
        // nullopt and not with an empty string.
        QCOMPARE(result.account->idToken, std::nullopt);
        QCOMPARE(result.account->accessToken, server->lastAccessToken);
    }

    void listenerIsOnlyOnLoopback()
    {
        QUrl authorizationUrl;
        auto client = makeClient();
        // Takes the URL and reports success without visiting it. The flow stays open in the
        // meantime, which gives the test time to probe the listener.
        client->setBrowserOpener([&](const QUrl &url) {
            authorizationUrl = url;
            return true;
        });
        // The task starts running at the call and gets as far as the opener before it first waits,
        // so authorizationUrl is already filled in on the next line. It is kept in a variable to
        // be awaited at the end.
        auto signIn = client->signInInteractively(nullptr);

        const QUrl redirectUri(parameter(authorizationUrl, QStringLiteral("redirect_uri")));
        QCOMPARE(redirectUri.scheme(), QStringLiteral("http"));
        QCOMPARE(redirectUri.host(), QStringLiteral("127.0.0.1"));
        const auto port = quint16(redirectUri.port());
        // Shows that the listener is up, so that the refusals below say something about its
        // address and not about its absence.
        QVERIFY(accepts(QHostAddress::LocalHost, port));
        QVERIFY(!accepts(QHostAddress::LocalHostIPv6, port));
        // Tries the machine's other addresses as well; a listener bound to every interface would
        // accept there.
        for (const QHostAddress &address : QNetworkInterface::allAddresses()) {
            if (!address.isLoopback())
                QVERIFY2(!accepts(address, port), qPrintable(address.toString()));
        }

        // The probes above were not the redirect: the browser can still finish.
        QCoro::waitFor(browser->visit(authorizationUrl));
        const SignInResult result = QCoro::waitFor(signIn);
        QVERIFY(!result.error);
        QVERIFY(result.account);
    }

    void newSignInReplacesAnAbandonedOne()
    {
        auto client = makeClient();
        // Behaviour is switched between the two calls. This works because each sign-in runs up to
        // the browser within the call itself, so the first one is abandoned and the second one
        // visited.
        browser->behaviour = FakeGoogleBrowser::Behaviour::Abandon;
        auto first = client->signInInteractively(nullptr);
        browser->behaviour = FakeGoogleBrowser::Behaviour::Visit;
        auto second = client->signInInteractively(nullptr);

        // The first task has to end as cancelled because the second one started; its caller is not
        // left waiting for the timeout.
        const SignInResult abandoned = QCoro::waitFor(first);
        QVERIFY(abandoned.error);
        QCOMPARE(abandoned.error->code, int(ErrorCode::Cancelled));
        const SignInResult finished = QCoro::waitFor(second);
        QVERIFY(!finished.error);
        QVERIFY(finished.account);

        // Each flow has its own state and PKCE pair.
        QCOMPARE(browser->openedUrls.size(), 2);
        const QUrl &a = browser->openedUrls.at(0);
        const QUrl &b = browser->openedUrls.at(1);
        QVERIFY(parameter(a, QStringLiteral("state")) != parameter(b, QStringLiteral("state")));
        QVERIFY(parameter(a, QStringLiteral("code_challenge")) !=
                parameter(b, QStringLiteral("code_challenge")));
    }

    void restoringTheStoredSignIn_data()
    {
        // The code is an int and not an ErrorCode so that 0 can stand for success. That requires
        // the error codes used in the rows to differ from 0.
        QTest::addColumn<bool>("stored");
        QTest::addColumn<bool>("revoked");
        QTest::addColumn<int>("code"); // 0: success
        QTest::addColumn<QString>("description");

        QTest::newRow("accepted") << true << false << 0 << QString();
        QTest::newRow("revoked")
            << true << true << int(ErrorCode::TokenRejected)
            << "Google rejected the sign-in: Token has been expired or revoked.";
        QTest::newRow("nothing stored") << false << false << int(ErrorCode::NothingStored)
                                        << "No Google sign-in is stored on this computer.";
    }

    void restoringTheStoredSignIn()
    {
        QFETCH(bool, stored);
        QFETCH(bool, revoked);
        QFETCH(int, code);
        QFETCH(QString, description);

        // Issued by the server before any revoking, so the revoked row sends a token that was once
        // valid.
        if (stored)
            secrets->entries.insert(refreshTokenKey, server->issueRefreshToken());
        if (revoked)
            server->revokeRefreshTokens();
        // Restoring must work without the browser. If it were tried all the same, the URL would
        // show up in openedUrls.
        browser->behaviour = FakeGoogleBrowser::Behaviour::FailToOpen;
        auto client = makeClient();
        // Making a client does not read the store; the stored sign-in is known only after
        // loadStoredSignIn() has finished.
        QVERIFY(!client->hasStoredSignIn());
        QCoro::waitFor(client->loadStoredSignIn());
        QCOMPARE(client->hasStoredSignIn(), stored);

        const SignInResult result = QCoro::waitFor(client->restoreStoredSignIn());

        QVERIFY(browser->openedUrls.isEmpty());
        // The accepted row ends inside this block; everything after it is for the failing rows.
        if (code == 0) {
            QVERIFY(!result.error);
            QVERIFY(result.account);
            QCOMPARE(result.account->accessToken, server->lastAccessToken);
            QCOMPARE(result.account->idToken, std::optional<QString>(server->lastIdToken));
            QVERIFY(client->hasStoredSignIn());
            QVERIFY(secrets->entries.contains(refreshTokenKey));
            return;
        }
        QVERIFY(!result.account);
        QVERIFY(result.error);
        QCOMPARE(result.error->code, code);
        QCOMPARE(result.error->localizedDescription, description);
        // A rejected token is useless from now on: the next sign-in has to use the browser.
        QVERIFY(!client->hasStoredSignIn());
        QVERIFY(!secrets->entries.contains(refreshTokenKey));
        // With nothing stored there is nothing to send, so the answer has to come without asking
        // the server.
        if (!stored)
            QCOMPARE(server->tokenRequests, 0);
    }

    void signInIsRestoredInTheNextRun()
    {
        // This client is a temporary that is destroyed at the end of the statement. Only the
        // secret store links it to the next one, as it would two runs of the program.
        QVERIFY(!QCoro::waitFor(makeClient()->signInInteractively(nullptr)).error);

        auto nextRun = makeClient();
        QCoro::waitFor(nextRun->loadStoredSignIn());
        QVERIFY(nextRun->hasStoredSignIn());
        const SignInResult restored = QCoro::waitFor(nextRun->restoreStoredSignIn());
        QVERIFY(!restored.error);
        QCOMPARE(restored.account->accessToken, server->lastAccessToken);
        // The last exchange must have used the stored token, not a new authorization code.
        QCOMPARE(server->lastTokenForm.queryItemValue(QStringLiteral("grant_type")),
                 QStringLiteral("refresh_token"));
    }

    void signOutForgetsTheStoredSignIn()
    {
        auto client = makeClient();
        QVERIFY(!QCoro::waitFor(client->signInInteractively(nullptr)).error);
        QVERIFY(client->hasStoredSignIn());

        // The client's own flag is checked right afterwards, while the store is given time, since
        // the deletion may finish later.
        client->signOutOfGoogle();

        QVERIFY(!client->hasStoredSignIn());
        QTRY_VERIFY(secrets->entries.isEmpty());
        const SignInResult restored = QCoro::waitFor(client->restoreStoredSignIn());
        QVERIFY(restored.error);
        QCOMPARE(restored.error->code, int(ErrorCode::NothingStored));
        // The client above could have forgotten the token only in memory. A new one, which has to
        // load it from the store, shows that it is gone there too.
        auto nextRun = makeClient();
        QCoro::waitFor(nextRun->loadStoredSignIn());
        QVERIFY(!nextRun->hasStoredSignIn());
    }

    void withoutKeyringTheSignInStillWorksForThisRun()
    {
        // Set before the client exists, so that loading already meets a store that is not
        // available. It must end normally with nothing stored.
        secrets->available = false;
        auto client = makeClient();
        QCoro::waitFor(client->loadStoredSignIn());
        QVERIFY(!client->hasStoredSignIn());

        const SignInResult result = QCoro::waitFor(client->signInInteractively(nullptr));

        QVERIFY(!result.error);
        QVERIFY(result.account);
        QVERIFY(secrets->entries.isEmpty());
        // Nothing reached the store, so this can only succeed with the refresh token that the
        // client itself still holds. It lasts as long as the client does.
        QVERIFY(!QCoro::waitFor(client->restoreStoredSignIn()).error);
    }
};

// Creates a QCoreApplication, whose event loop the sockets and waitFor() need, but no GUI, so the
// tests also run without a display. The include below is needed because a class with Q_OBJECT is
// defined in a source file.
QTEST_GUILESS_MAIN(TestGoogleOAuthAccountClient)
#include "tst_googleoauthaccountclient.moc"
