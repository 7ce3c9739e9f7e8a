// SPDX-FileCopyrightText: 2026 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "GoogleOAuthAccountClient.h"

#include "GoogleLoopbackReceiver.h"
#include "GooglePkce.h"
#include "base/Logging.h"
#include "cloud/RestCall.h"
#include "storage/SecretStore.h"

#include <QJsonObject>
#include <QNetworkRequest>
#include <QUrlQuery>
#include <QWindow>

namespace {

using ErrorCode = GoogleOAuthAccountClient::ErrorCode;
using FormFields = QList<std::pair<QString, QString>>;

// Signs the user in to Google through the system browser, or silently from a stored refresh token;
// both paths end in a POST by requestTokens. signInInteractively starts a loopback listener, lets
// authorizeInBrowser obtain a code and trades that code for tokens, while restoreStoredSignIn
// sends the refresh token instead. They share m_refreshToken, the in-memory copy of the secret
// store's entry, which loadStoredSignIn fills first and keepRefreshToken and forgetRefreshToken
// change along with the store. The client may be destroyed while the browser or network is
// awaited, so both sign-in coroutines test a QPointer before they touch members again.
ServiceError failure(ErrorCode code, const QString &description)
{
    return ServiceError{static_cast<int>(code), description};
}

// application/x-www-form-urlencoded with everything but unreserved characters escaped, so
// that a '+' or '/' in a code or token survives the trip.
QByteArray formEncode(const FormFields &fields)
{
    // Names and values are escaped one by one, so the only bare '=' and '&' are the separators
    // added here. A code of "a+b/c" becomes code=a%2Bb%2Fc.
    QByteArrayList pairs;
    for (const auto &[name, value] : fields)
        pairs.append(QUrl::toPercentEncoding(name) + '=' + QUrl::toPercentEncoding(value));
    return pairs.join('&');
}

// Closes a server's text for messages that end in %1: "server_error" becomes "server_error.",
// while "Try again!" stays as it is. Blank text comes back empty, without a lone full stop.
QString sentence(QString text)
{
    text = text.trimmed();
    if (!text.isEmpty() && !text.endsWith(u'.') && !text.endsWith(u'!') && !text.endsWith(u'?'))
        text.append(u'.');
    return text;
}

// Returns plain text, so the state can be compared directly and the code is escaped just once when
// it is sent on. A missing parameter reads as empty, the same as one without a value.
QString textOf(const QUrlQuery &query, const QString &name)
{
    return query.queryItemValue(name, QUrl::FullyDecoded);
}

// Checked before anything else: without a desktop client Google refuses every request, and
// only after the person went through the browser.
ServiceError notSetUp()
{
    return failure(ErrorCode::NotSetUp,
                   QStringLiteral("Google sign-in is not set up: the configuration has no desktop "
                                  "OAuth client (googleClientId and googleClientSecret)."));
}

} // namespace

// The placeholder opener keeps m_openBrowser callable, since calling an empty std::function would
// throw. The network manager and secret store are held as plain pointers and must outlive the
// client's use of them.
GoogleOAuthAccountClient::GoogleOAuthAccountClient(GoogleOAuthSettings settings,
                                                   QNetworkAccessManager *network,
                                                   SecretStore *secrets, QObject *parent)
    : QObject(parent), m_settings(std::move(settings)), m_network(network), m_secrets(secrets),
      m_openBrowser([](const QUrl &) { return false; })
{}

// The receiver belongs to the coroutine frame of signInInteractively, so it is cancelled here and
// not deleted. The QPointer is null once that flow has ended.
GoogleOAuthAccountClient::~GoogleOAuthAccountClient()
{
    // The waiting flow resumes later, finds us gone and ends as cancelled.
    if (m_activeFlow)
        m_activeFlow->cancel();
}

// The opener must be callable, as it is invoked without a check. Returning false ends the sign-in
// at once with BrowserUnavailable.
void GoogleOAuthAccountClient::setBrowserOpener(BrowserOpener opener)
{
    m_openBrowser = std::move(opener);
}

QCoro::Task<void> GoogleOAuthAccountClient::loadStoredSignIn()
{
    const SecretStore::Result stored =
        co_await m_secrets->read(QString::fromLatin1(refreshTokenKey));
    switch (stored.status) {
    case SecretStore::Result::Status::Ok:
        // An empty entry counts as no sign-in; otherwise hasStoredSignIn() would say yes and a
        // restore would send an empty token.
        if (stored.value && !stored.value->isEmpty())
            m_refreshToken = stored.value;
        break;
    // Nothing stored is the normal state before a first sign-in, so it is not worth a warning.
    case SecretStore::Result::Status::NotFound:
        break;
    case SecretStore::Result::Status::Unavailable:
    case SecretStore::Result::Status::Failed:
    case SecretStore::Result::Status::NoAnswer:
    case SecretStore::Result::Status::Cancelled:
        qCWarning(lcAccounts) << "Could not read the stored Google sign-in:" << stored.errorString;
        break;
    }
}

bool GoogleOAuthAccountClient::hasDesktopClient() const
{
    return !m_settings.clientId.isEmpty() && !m_settings.clientSecret.isEmpty();
}

// Answers from memory, so it is false until loadStoredSignIn() has read the store. True does not
// mean that Google still accepts the token; only a restore finds that out.
bool GoogleOAuthAccountClient::hasStoredSignIn() const
{
    return m_refreshToken.has_value();
}

// Trades the stored refresh token for a new access token without the browser. Of all failures only
// invalid_grant drops the token; after a network failure it is kept, so that a later attempt can
// succeed.
QCoro::Task<GoogleAccountClient::SignInResult> GoogleOAuthAccountClient::restoreStoredSignIn()
{
    if (!hasDesktopClient())
        co_return SignInResult{std::nullopt, notSetUp()};
    if (!m_refreshToken) {
        co_return SignInResult{
            std::nullopt, failure(ErrorCode::NothingStored,
                                  QStringLiteral("No Google sign-in is stored on this computer."))};
    }
    const QPointer<GoogleOAuthAccountClient> self(this);
    // A copy, because m_refreshToken can be reset or replaced during the request.
    const QString sent = *m_refreshToken;
    FormFields form{
        {QStringLiteral("grant_type"), QStringLiteral("refresh_token")},
        {QStringLiteral("refresh_token"), sent},
        {QStringLiteral("client_id"), m_settings.clientId},
        {QStringLiteral("client_secret"), m_settings.clientSecret},
    };
    TokenReply tokens = co_await requestTokens(std::move(form));
    // With the client gone the reply is passed on as it came, and a new refresh token in it is not
    // stored.
    if (!self)
        co_return SignInResult{tokens.account, tokens.error};
    // Compared with what was sent, because a sign-out or a new sign-in may have happened
    // while the request was under way.
    const bool stillCurrent = m_refreshToken == sent;
    if (tokens.error) {
        // An expired or revoked grant never works again; forgetting it lets the next
        // sign-in go through the browser instead of failing the same way for good.
        if (tokens.oauthError == QLatin1String("invalid_grant") && stillCurrent)
            forgetRefreshToken();
        co_return SignInResult{std::nullopt, tokens.error};
    }
    // A reply without a refresh token leaves the old one in place. If the user signed out
    // meanwhile, m_refreshToken is empty and differs from what was sent, so a late reply cannot
    // bring the sign-in back.
    if (tokens.refreshToken && stillCurrent)
        co_await keepRefreshToken(*tokens.refreshToken);
    co_return SignInResult{tokens.account, std::nullopt};
}

QCoro::Task<GoogleAccountClient::SignInResult>
GoogleOAuthAccountClient::signInInteractively(QWindow *window)
{
    // Both the client and the window can be destroyed while the user is in the browser.
    const QPointer<GoogleOAuthAccountClient> self(this);
    const QPointer<QWindow> returnTo(window);
    if (!hasDesktopClient())
        co_return SignInResult{std::nullopt, notSetUp()};

    // A second click while the browser flow is open means the user gave up on the first.
    if (m_activeFlow)
        m_activeFlow->cancel();

    // Lives in this coroutine's frame, so it outlasts the wait in authorizeInBrowser, which
    // borrows it by reference. Its destruction also clears m_activeFlow if that still points to
    // it.
    GoogleLoopbackReceiver receiver;
    // Listening comes before redirectUri(), because the port in that address is known only after
    // binding.
    if (!receiver.listen()) {
        qCWarning(lcAccounts) << "Google sign-in listener could not start:"
                              << receiver.errorString();
        co_return SignInResult{
            std::nullopt, failure(ErrorCode::ListenerUnavailable,
                                  QStringLiteral("Google sign-in could not start: no local port "
                                                 "was free to receive Google's answer."))};
    }
    m_activeFlow = &receiver;
    // The same text goes into the browser request and the token request; OAuth requires the two to
    // match exactly.
    const QString redirectUri = receiver.redirectUri().toString(QUrl::FullyEncoded);
    // A fresh pair for each attempt. The verifier stays in this frame until the token request,
    // where Google hashes it and compares the result with the challenge.
    const GooglePkce pkce = GooglePkce::generate();

    const AuthorizationCode authorization =
        co_await authorizeInBrowser(receiver, redirectUri, pkce.challenge);
    if (!self) {
        co_return SignInResult{
            std::nullopt,
            failure(ErrorCode::Cancelled, QStringLiteral("Google sign-in was cancelled."))};
    }
    // browserAnswered is also true for a refusal, so the window comes forward to show that error
    // too. After a timeout or a cancellation it stays where it is.
    if (returnTo && authorization.browserAnswered)
        // Through the meta-object: a run without a window loads no GUI library.
        QMetaObject::invokeMethod(returnTo.data(), "requestActivate");
    if (authorization.error)
        co_return SignInResult{std::nullopt, authorization.error};

    FormFields form{
        {QStringLiteral("grant_type"), QStringLiteral("authorization_code")},
        {QStringLiteral("code"), authorization.code},
        {QStringLiteral("redirect_uri"), redirectUri},
        {QStringLiteral("client_id"), m_settings.clientId},
        {QStringLiteral("client_secret"), m_settings.clientSecret},
        {QStringLiteral("code_verifier"), QString::fromLatin1(pkce.verifier)},
    };
    TokenReply tokens = co_await requestTokens(std::move(form));
    // Covers a lost client and a failed exchange alike: the reply is returned as it is, and no
    // member is touched.
    if (!self || tokens.error)
        co_return SignInResult{tokens.account, tokens.error};
    if (tokens.refreshToken)
        co_await keepRefreshToken(*tokens.refreshToken);
    else
        qCDebug(lcAccounts) << "Google issued no refresh token; the sign-in will not be kept";
    co_return SignInResult{tokens.account, std::nullopt};
}

// Each result holds either a code or an error. The texts are taken by value because a coroutine
// keeps its own copies across the wait, whereas a reference could dangle.
QCoro::Task<GoogleOAuthAccountClient::AuthorizationCode>
GoogleOAuthAccountClient::authorizeInBrowser(GoogleLoopbackReceiver &receiver, QString redirectUri,
                                             QByteArray codeChallenge)
{
    // Ties the answer to this attempt, since Google sends it back unchanged. 24 random bytes are
    // 192 bits, which make 32 base64url characters of 6 bits each.
    const QString state = QString::fromLatin1(GooglePkce::randomToken(24));
    QUrl url = m_settings.authorizationEndpoint;
    const FormFields parameters{
        {QStringLiteral("response_type"), QStringLiteral("code")},
        {QStringLiteral("client_id"), m_settings.clientId},
        {QStringLiteral("redirect_uri"), redirectUri},
        {QStringLiteral("scope"), QStringLiteral("openid email profile")},
        {QStringLiteral("state"), state},
        {QStringLiteral("code_challenge"), QString::fromLatin1(codeChallenge)},
        {QStringLiteral("code_challenge_method"), QStringLiteral("S256")},
        // A refresh token, which restores the sign-in in later runs, is only issued for
        // offline access, and reliably only on a consent screen.
        {QStringLiteral("access_type"), QStringLiteral("offline")},
        {QStringLiteral("prompt"), QStringLiteral("consent")},
    };
    // The text is already escaped, so the scope travels as openid%20email%20profile. Any query in
    // the configured endpoint is replaced.
    url.setQuery(QString::fromLatin1(formEncode(parameters)));

    qCDebug(lcAccounts) << "Google sign-in waits for the browser at" << redirectUri;
    // The listener is already bound at this point, so even an immediate redirect finds the port
    // open.
    if (!m_openBrowser(url)) {
        co_return AuthorizationCode{
            {},
            false,
            failure(ErrorCode::BrowserUnavailable,
                    QStringLiteral("Could not open the web browser for Google sign-in."))};
    }

    // Nothing below touches members: the client may be gone when the wait ends.
    const GoogleLoopbackReceiver::Outcome outcome =
        co_await receiver.waitForRedirect(m_signInTimeout);
    using Kind = GoogleLoopbackReceiver::Outcome::Kind;
    if (outcome.kind == Kind::TimedOut) {
        co_return AuthorizationCode{
            {},
            false,
            failure(ErrorCode::TimedOut,
                    QStringLiteral(
                        "Google sign-in timed out before it was finished in the web browser."))};
    }
    // Comes from a newer sign-in taking over or from the client's destructor.
    if (outcome.kind == Kind::Cancelled) {
        co_return AuthorizationCode{
            {},
            false,
            failure(ErrorCode::Cancelled, QStringLiteral("Google sign-in was cancelled."))};
    }

    const QUrlQuery &answer = outcome.query;
    // Checked first: an answer to some other request, forged or stale, must not be trusted,
    // not even its error.
    if (textOf(answer, QStringLiteral("state")) != state) {
        // An answer without a state ends here too, as it reads as empty.
        qCWarning(lcAccounts) << "Google sign-in answer carried a foreign state";
        co_return AuthorizationCode{
            {},
            true,
            failure(ErrorCode::StateMismatch,
                    QStringLiteral("Google sign-in was refused: the answer in the browser did not "
                                   "belong to this sign-in."))};
    }
    const QString error = textOf(answer, QStringLiteral("error"));
    // The user's own refusal on the consent page gets its own code, apart from real failures.
    if (error == QLatin1String("access_denied")) {
        co_return AuthorizationCode{
            {},
            true,
            failure(ErrorCode::AccessDenied,
                    QStringLiteral("Google sign-in was cancelled: access was denied."))};
    }
    if (!error.isEmpty()) {
        // The description is optional in OAuth, so the bare error code stands in for it.
        const QString description = textOf(answer, QStringLiteral("error_description"));
        co_return AuthorizationCode{
            {},
            true,
            failure(ErrorCode::AuthorizationFailed,
                    QStringLiteral("Google sign-in failed: %1")
                        .arg(sentence(description.isEmpty() ? error : description)))};
    }
    const QString code = textOf(answer, QStringLiteral("code"));
    // Reached when the state is right but the answer has neither an error nor a code.
    if (code.isEmpty()) {
        co_return AuthorizationCode{
            {},
            true,
            failure(ErrorCode::AuthorizationFailed,
                    QStringLiteral("Google sign-in failed: the answer in the browser held no "
                                   "authorization code."))};
    }
    co_return AuthorizationCode{code, true, std::nullopt};
}

// Sets either an account or an error. oauthError is filled only when the endpoint itself refused,
// which lets restoreStoredSignIn tell a dead grant from a lost connection.
QCoro::Task<GoogleOAuthAccountClient::TokenReply>
GoogleOAuthAccountClient::requestTokens(QList<std::pair<QString, QString>> form)
{
    // RestCall gives up after RestCall::transferTimeoutMs without progress.
    const RestResponse response = co_await RestCall::postForm(
        m_network, QNetworkRequest(m_settings.tokenEndpoint), formEncode(form));

    TokenReply result;
    if (!response.ok()) {
        // An OAuth error arrives as an HTTP error with a JSON body; anything else is the network.
        result.oauthError = response.json.value(QStringLiteral("error")).toString();
        // A missing or non-text "error" reads as empty and is reported as a network failure.
        if (!result.oauthError.isEmpty()) {
            const QString description =
                response.json.value(QStringLiteral("error_description")).toString();
            qCWarning(lcAccounts) << "Google token endpoint refused:" << result.oauthError;
            result.error = failure(
                ErrorCode::TokenRejected,
                QStringLiteral("Google rejected the sign-in: %1")
                    .arg(sentence(description.isEmpty() ? result.oauthError : description)));
        } else {
            qCWarning(lcAccounts) << "Google token request failed:" << response.httpStatus
                                  << response.transportError;
            result.error =
                failure(ErrorCode::NetworkFailure, QStringLiteral("Could not reach Google: %1")
                                                       .arg(sentence(response.transportError)));
        }
        co_return result;
    }

    const QJsonObject &body = response.json;
    const QString accessToken = body.value(QStringLiteral("access_token")).toString();
    // Only the access token is required; a missing ID or refresh token is left unset instead of
    // being stored as empty text.
    if (accessToken.isEmpty()) {
        result.error =
            failure(ErrorCode::MalformedResponse,
                    QStringLiteral("Google sign-in failed: Google's answer could not be read."));
        co_return result;
    }
    GoogleAccount account;
    account.accessToken = accessToken;
    const QString idToken = body.value(QStringLiteral("id_token")).toString();
    if (!idToken.isEmpty())
        account.idToken = idToken;
    result.account = account;
    const QString refreshToken = body.value(QStringLiteral("refresh_token")).toString();
    if (!refreshToken.isEmpty())
        result.refreshToken = refreshToken;
    co_return result;
}

// Memory is updated before the store is written, so hasStoredSignIn() is true at once, even if the
// keyring is slow or refuses.
QCoro::Task<void> GoogleOAuthAccountClient::keepRefreshToken(QString refreshToken)
{
    m_refreshToken = refreshToken;
    const SecretStore::Result stored =
        co_await m_secrets->write(QString::fromLatin1(refreshTokenKey), refreshToken);
    if (stored.status != SecretStore::Result::Status::Ok) {
        // The sign-in still holds for this run; only the next run has to ask again.
        qCWarning(lcAccounts) << "Could not keep the Google sign-in in the keyring:"
                              << stored.errorString;
    }
}

// Takes effect in memory at once, while the store's entry is removed in the background. With this
// as the context, the callback is dropped if the client is destroyed first.
void GoogleOAuthAccountClient::forgetRefreshToken()
{
    m_refreshToken.reset();
    QCoro::connect(m_secrets->remove(QString::fromLatin1(refreshTokenKey)), this,
                   [](const SecretStore::Result &removed) {
                       if (removed.status != SecretStore::Result::Status::Ok)
                           qCWarning(lcAccounts) << "Could not remove the stored Google sign-in:"
                                                 << removed.errorString;
                   });
}

// Local only: Google is sent nothing. A restore already under way notices the change when it
// compares tokens.
void GoogleOAuthAccountClient::signOutOfGoogle()
{
    forgetRefreshToken();
}
