// SPDX-FileCopyrightText: 2026 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "FirebaseAccountService.h"

#include "base/Logging.h"
#include "cloud/FirebaseAuthError.h"
#include "cloud/RestCall.h"
#include "storage/SecretStore.h"

#include <QCoroSignal>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QPointer>
#include <QUrl>

namespace {

// Signs a user in over Firebase's REST endpoints, keeps the resulting session in memory and in the
// keyring, and hands out ID tokens that are renewed when needed. Configuration must be loaded
// first, since requests read their URLs from it. Every sign-in builds a JSON body, posts it and
// turns the answer into a session that is set in memory and then stored; a restored session holds
// no ID token until a refresh brings one. Refreshes share one request through a flag and a signal.
// Because the session can be replaced during any wait, the code looks at it again after the answer
// arrives.
QString field(const QJsonObject &object, const char *name)
{
    return object.value(QLatin1String(name)).toString();
}

// expiresIn / expires_in come as decimal text; keep a sane lifetime if they do not.
qint64 lifetimeSeconds(const QJsonValue &value)
{
    // Text that is not a number parses to 0, so "3600" gives 3600, while "abc", "0", "-5" and a
    // missing value all fall back to one hour. Without the fallback such a token would count as
    // expired on arrival.
    const qint64 seconds = value.isString() ? value.toString().toLongLong() : value.toInteger();
    return seconds > 0 ? seconds : 3600;
}

ServiceError noSignedInUser()
{
    return FirebaseAuthError::make(FirebaseAuthError::NoSignedInUser,
                                   QStringLiteral("No user is signed in."));
}

// Meant for responses that are not ok. The transport case goes first, so that only an exchange
// that reached the server is judged by its error message.
ServiceError failureOf(const RestResponse &response)
{
    if (response.transportFailed)
        return FirebaseAuthError::networkError();
    return FirebaseAuthError::fromServerMessage(response.errorMessage());
}

// Kept out of the coroutines: GCC 12 cannot keep string literals in a coroutine frame.
QJsonObject idpRequest(const AccountCredential &credential)
{
    // The body is a form inside a JSON string, so each token is percent-encoded on its own: a raw
    // "&", "=" or "+" would split or change the fields. The result is plain ASCII, which is why
    // the Latin-1 conversion below loses nothing.
    QByteArray postBody = "id_token=" + QUrl::toPercentEncoding(credential.idToken);
    if (!credential.accessToken.isEmpty())
        postBody += "&access_token=" + QUrl::toPercentEncoding(credential.accessToken);
    postBody += "&providerId=google.com";
    return QJsonObject{{QStringLiteral("requestUri"), QStringLiteral("http://localhost")},
                       {QStringLiteral("postBody"), QString::fromLatin1(postBody)},
                       {QStringLiteral("returnSecureToken"), true},
                       {QStringLiteral("returnIdpCredential"), true}};
}

QJsonObject passwordRequest(const QString &email, const QString &password)
{
    return QJsonObject{{QStringLiteral("email"), email},
                       {QStringLiteral("password"), password},
                       {QStringLiteral("returnSecureToken"), true}};
}

QByteArray refreshForm(const QString &refreshToken)
{
    return "grant_type=refresh_token&refresh_token=" + QUrl::toPercentEncoding(refreshToken);
}

} // namespace

// The network manager and the secret store are borrowed: they are not deleted here and must stay
// valid while requests run. The configuration source is only kept, and is first called by
// loadConfiguration.
FirebaseAccountService::FirebaseAccountService(QNetworkAccessManager *network, SecretStore *secrets,
                                               ConfigSource configSource, Clock clock,
                                               QObject *parent)
    : AccountService(parent), m_network(network), m_secrets(secrets),
      m_configSource(std::move(configSource)), m_clock(std::move(clock))
{}

// Wraps a ready configuration in a source that returns a copy of it, so both constructors go
// through loadConfiguration. The configuration is therefore still absent until one of the start
// methods has run.
FirebaseAccountService::FirebaseAccountService(QNetworkAccessManager *network, SecretStore *secrets,
                                               CloudConfig config, Clock clock, QObject *parent)
    : FirebaseAccountService(
          network, secrets,
          [config] {
              return CloudConfigLoader::Result{config, {}, {}};
          },
          std::move(clock), parent)
{}

bool FirebaseAccountService::loadConfiguration()
{
    const CloudConfigLoader::Result loaded = m_configSource();
    // Value and error are replaced together, so notConfigured never pairs an old message with a
    // new result.
    m_config = loaded.config;
    m_configError = loaded.error;
    if (!m_config)
        qCWarning(lcAccounts).noquote() << m_configError;
    return m_config.has_value();
}

void FirebaseAccountService::startCloudServices()
{
    // Without a configuration the keyring is not read at all, so a remembered session stays stored
    // but is not loaded.
    if (!loadConfiguration())
        return;
    // Only the keyring is waited for; nothing here touches the network.
    QCoro::waitFor(restoreSession());
    checkRestoredSessionSoon();
}

void FirebaseAccountService::startCloudServicesInBackground()
{
    // The returned task is dropped on purpose: a QCoro task starts at once and runs on without its
    // handle.
    if (loadConfiguration())
        restoreInBackground();
}

QCoro::Task<void> FirebaseAccountService::restoreInBackground()
{
    QPointer<FirebaseAccountService> self(this);
    co_await restoreSession();
    // Nothing is announced when the keyring held no usable session or when this object was
    // destroyed during the wait.
    if (!self || !m_session)
        co_return;
    // Sent before the service has confirmed the session, so a receiver may see the account
    // disappear again if the refresh token is then rejected.
    Q_EMIT sessionRestored();
    checkRestoredSessionSoon();
}

void FirebaseAccountService::checkRestoredSessionSoon()
{
    // Checked once the event loop runs: the first request sets up the network stack, which
    // the first window need not wait for.
    if (m_session)
        QMetaObject::invokeMethod(
            this, [this] { checkRestoredSession(); }, Qt::QueuedConnection);
}

// Single place where the session is replaced or cleared. The signal depends on the account id and
// email alone: signing in again as the same user swaps the tokens silently, while a changed email
// or a sign-out is announced.
void FirebaseAccountService::setSession(std::optional<Session> session)
{
    // Must be worked out before the move below, which overwrites the old session it compares with.
    const bool changed = m_session.has_value() != session.has_value() ||
                         (m_session && session &&
                          (m_session->account.accountId != session->account.accountId ||
                           m_session->account.emailAddress != session->account.emailAddress));
    // Assigned before the signal, so a slot that calls currentAccount already sees the new state.
    m_session = std::move(session);
    if (changed)
        Q_EMIT currentAccountChanged();
}

QCoro::Task<void> FirebaseAccountService::checkRestoredSession()
{
    QPointer<FirebaseAccountService> self(this);
    const MaybeError error = co_await refresh();
    // A rejected session has been cleared by refreshOnce by now, so a session that is still
    // present together with an error means the check itself did not succeed. A sign-out in the
    // meantime logs nothing.
    if (self && error && m_session)
        qCInfo(lcAccounts).noquote()
            << "The session is kept but could not be checked now:" << error->localizedDescription;
}

std::optional<ServiceError> FirebaseAccountService::notConfigured() const
{
    if (m_config)
        return std::nullopt;
    return FirebaseAuthError::make(FirebaseAuthError::NotConfigured,
                                   m_configError.isEmpty()
                                       ? QStringLiteral("The cloud services are not configured.")
                                       : m_configError);
}

// Every outcome other than Ok leaves the user signed out. NotFound is a normal answer and sets no
// read error; the other outcomes record one and also update the keyring state.
QCoro::Task<void> FirebaseAccountService::restoreSession()
{
    const SecretStore::Result stored = co_await m_secrets->read(sessionKey());
    switch (stored.status) {
    case SecretStore::Result::Status::Ok:
        // Set before the content is parsed, because even an unreadable entry is present in the
        // keyring and has to be removed.
        m_sessionStored = true;
        break;
    case SecretStore::Result::Status::NotFound:
        co_return;
    case SecretStore::Result::Status::Unavailable:
        m_sessionReadError = stored.errorString.isEmpty()
                                 ? QStringLiteral("no keyring is available")
                                 : stored.errorString.simplified();
        warnNotRemembered(KeyringState::Unavailable);
        co_return;
    case SecretStore::Result::Status::Failed:
        m_sessionReadError = stored.errorString.isEmpty() ? QStringLiteral("the keyring failed")
                                                          : stored.errorString.simplified();
        warnNotRemembered(KeyringState::Failing, stored.errorString);
        co_return;
    case SecretStore::Result::Status::NoAnswer:
        m_sessionReadError = stored.errorString;
        warnNotRemembered(KeyringState::NotAnswering, stored.errorString);
        co_return;
    case SecretStore::Result::Status::Cancelled:
        m_sessionReadError = QStringLiteral("the keyring's prompt was cancelled");
        warnNotRemembered(KeyringState::PromptCancelled, stored.errorString);
        co_return;
    }

    // Broken JSON or a missing value yields an empty object, whose fields read as empty strings
    // and fail the check further down, so no separate parse error is handled.
    const QJsonObject saved =
        QJsonDocument::fromJson(stored.value.value_or(QString()).toUtf8()).object();
    // The ID token stays empty and its expiry invalid, which makes the first freshIdToken call
    // refresh.
    Session session;
    session.refreshToken = field(saved, "refreshToken");
    session.account.accountId = field(saved, "accountId");
    if (const QString email = field(saved, "email"); !email.isEmpty())
        session.account.emailAddress = email;
    if (session.refreshToken.isEmpty() || session.account.accountId.isEmpty()) {
        qCWarning(lcAccounts) << "The stored session is unreadable and is dropped.";
        co_await forgetSession();
        co_return;
    }
    setSession(session);
}

// The strings are taken by value because the coroutine may outlive the caller's arguments;
// references could dangle after the first suspension.
QCoro::Task<MaybeError> FirebaseAccountService::signInWithPassword(QString email, QString password)
{
    co_return co_await signInWith(QStringLiteral("signInWithPassword"),
                                  passwordRequest(email, password));
}

QCoro::Task<MaybeError> FirebaseAccountService::createAccount(QString email, QString password)
{
    // The answer is adopted just like a sign-in, so a new account is signed in straight away.
    co_return co_await signInWith(QStringLiteral("signUp"), passwordRequest(email, password));
}

AccountCredential FirebaseAccountService::makeGoogleCredential(const QString &idToken,
                                                               const QString &accessToken) const
{
    return AccountCredential{idToken, accessToken};
}

QCoro::Task<MaybeError>
FirebaseAccountService::signInWithGoogleCredential(AccountCredential credential)
{
    co_return co_await signInWith(QStringLiteral("signInWithIdp"), idpRequest(credential));
}

// Common path of all sign-ins. notConfigured must pass first, as m_config is dereferenced for the
// URL. Each refusal returns before adopt, so a failed sign-in leaves the current session as it
// was.
QCoro::Task<MaybeError> FirebaseAccountService::signInWith(QString operation, QJsonObject body)
{
    if (const MaybeError error = notConfigured())
        co_return error;
    const RestResponse response = co_await RestCall::postJson(
        m_network, QNetworkRequest(m_config->identityToolkitUrl(operation)), body);
    if (!response.ok())
        co_return failureOf(response);

    // signInWithIdp reports some refusals inside a successful answer.
    if (const QString refusal = field(response.json, "errorMessage"); !refusal.isEmpty())
        co_return FirebaseAuthError::fromServerMessage(refusal);
    if (response.json.value(QLatin1String("needConfirmation")).toBool())
        co_return FirebaseAuthError::make(
            FirebaseAuthError::AccountExistsWithDifferentCredential,
            QStringLiteral("An account already exists with the same email address but different "
                           "sign-in credentials. Sign in using a provider associated with this "
                           "email address."));
    co_return co_await adopt(response.json);
}

QCoro::Task<MaybeError> FirebaseAccountService::adopt(QJsonObject answer)
{
    Session session;
    session.idToken = field(answer, "idToken");
    session.refreshToken = field(answer, "refreshToken");
    // The expiry is counted from when the answer is handled: at 12:00:00 UTC with "3600" it
    // becomes 13:00:00.
    session.idTokenExpiry =
        m_clock().toUTC().addSecs(lifetimeSeconds(answer.value(QLatin1String("expiresIn"))));
    session.account.accountId = field(answer, "localId");
    if (const QString email = field(answer, "email"); !email.isEmpty())
        session.account.emailAddress = email;
    // All three values are required before anything is replaced; an incomplete answer keeps the
    // previous session.
    if (session.idToken.isEmpty() || session.refreshToken.isEmpty() ||
        session.account.accountId.isEmpty()) {
        qCWarning(lcAccounts) << "The account service answered a sign-in without its tokens.";
        co_return FirebaseAuthError::fromServerMessage(QString());
    }
    // Memory comes first, since storeSession writes whatever m_session holds. A keyring failure is
    // only warned about: the sign-in still counts as successful, but is not remembered.
    setSession(session);
    co_await storeSession();
    co_return std::nullopt;
}

QCoro::Task<MaybeError> FirebaseAccountService::signOutAccount()
{
    QPointer<FirebaseAccountService> self(this);
    // The keyring entry goes before the session in memory, so that a failed removal can be
    // reported with the user still signed in.
    const SecretStore::Result removed = co_await m_secrets->remove(sessionKey());
    if (!self)
        co_return std::nullopt;
    // Staying signed in is better than being signed in again at the next start; with
    // nothing stored this run there is nothing to come back.
    if ((removed.status == SecretStore::Result::Status::Failed ||
         removed.status == SecretStore::Result::Status::NoAnswer) &&
        m_sessionStored)
        co_return FirebaseAuthError::make(
            FirebaseAuthError::KeychainError,
            QStringLiteral("The session could not be removed from the keyring: ") +
                removed.errorString);
    m_sessionStored = false;
    setSession(std::nullopt);
    co_return std::nullopt;
}

std::optional<SignedInAccount> FirebaseAccountService::currentAccount() const
{
    if (!m_session)
        return std::nullopt;
    return m_session->account;
}

QCoro::Task<AccountService::IdToken> FirebaseAccountService::freshIdToken(bool forceRefresh)
{
    if (const MaybeError error = notConfigured())
        co_return IdToken{{}, error};
    // A refresh under way (the start-up check, or for another caller) answers this call too,
    // also a forced one and also when it fails: it is newer than any token the caller holds.
    if (!m_refreshing) {
        if (!m_session)
            co_return IdToken{{}, noSignedInUser()};
        // The margin is exclusive: with 301 seconds left the held token is returned, with exactly
        // 300 it is refreshed. The empty check covers a restored session that has not been
        // refreshed yet.
        if (!forceRefresh && !m_session->idToken.isEmpty() &&
            m_clock().secsTo(m_session->idTokenExpiry) > refreshMarginSeconds)
            co_return IdToken{m_session->idToken, std::nullopt};
    }

    QPointer<FirebaseAccountService> self(this);
    const MaybeError error = co_await refresh();
    if (!self)
        co_return IdToken{{}, noSignedInUser()};
    if (error)
        co_return IdToken{{}, error};
    // A refresh can end without an error although the user signed out meanwhile, because
    // refreshOnce ignores an answer for a replaced session. The session must be tested again
    // before its token is read.
    if (!m_session)
        co_return IdToken{{}, noSignedInUser()};
    co_return IdToken{m_session->idToken, std::nullopt};
}

// Lets one request serve all callers: the first runs refreshOnce, later ones wait for
// refreshFinished and take the result it left in m_lastRefreshError.
QCoro::Task<MaybeError> FirebaseAccountService::refresh()
{
    QPointer<FirebaseAccountService> self(this);
    if (m_refreshing) {
        co_await qCoro(this, &FirebaseAccountService::refreshFinished);
        co_return self ? m_lastRefreshError : noSignedInUser();
    }
    m_refreshing = true;
    const MaybeError error = co_await refreshOnce();
    if (!self)
        co_return error;
    // The flag and the result are set before the signal, since waiters read the result when they
    // resume and a later call must be able to start a new refresh. After the signal only the local
    // error is used.
    m_refreshing = false;
    m_lastRefreshError = error;
    Q_EMIT refreshFinished();
    co_return error;
}

QCoro::Task<MaybeError> FirebaseAccountService::refreshOnce()
{
    if (!m_session)
        co_return noSignedInUser();
    QPointer<FirebaseAccountService> self(this);
    // A copy, because m_session may be replaced or cleared while the request runs; comparing with
    // it afterwards tells whether the answer still belongs to the current session.
    const QString usedToken = m_session->refreshToken;
    const RestResponse response = co_await RestCall::postForm(
        m_network, QNetworkRequest(m_config->secureTokenUrl()), refreshForm(usedToken));

    if (!self)
        co_return noSignedInUser();
    // A sign-out or another sign-in while this was under way wins.
    const bool sameSession = m_session && m_session->refreshToken == usedToken;
    if (!response.ok()) {
        const QString code = FirebaseAuthError::serverCode(response.errorMessage());
        // Only a refusal by the server of the token still in use ends the session. A network
        // failure keeps it, and a late refusal of an old token cannot sign out someone who has
        // just signed in.
        if (!response.transportFailed && sameSession && FirebaseAuthError::rejectsSession(code)) {
            qCInfo(lcAccounts).noquote()
                << "The account service no longer accepts the stored session:" << code;
            setSession(std::nullopt);
            co_await forgetSession();
        }
        co_return failureOf(response);
    }
    // The answer belongs to a session that is gone, so its tokens are discarded. This is not an
    // error; freshIdToken looks at the current session itself.
    if (!sameSession)
        co_return std::nullopt;

    const QString idToken = field(response.json, "id_token");
    const QString refreshToken = field(response.json, "refresh_token");
    if (idToken.isEmpty()) {
        qCWarning(lcAccounts) << "The token refresh answer holds no ID token.";
        co_return FirebaseAuthError::fromServerMessage(QString());
    }
    // Written in place rather than through setSession, as the account is unchanged and nobody
    // needs to be notified.
    m_session->idToken = idToken;
    m_session->idTokenExpiry = m_clock().toUTC().addSecs(
        lifetimeSeconds(response.json.value(QLatin1String("expires_in"))));
    // The keyring is written only when the service hands out a different refresh token. An absent
    // one keeps the old token, so an ordinary refresh costs no keyring access.
    if (!refreshToken.isEmpty() && refreshToken != usedToken) {
        m_session->refreshToken = refreshToken;
        co_await storeSession();
    }
    co_return std::nullopt;
}

QCoro::Task<void> FirebaseAccountService::storeSession()
{
    if (!m_session)
        co_return;
    // The ID token and its expiry are left out, as the refresh token is enough to obtain new ones.
    // The keys must match those read in restoreSession.
    QJsonObject saved{{QStringLiteral("refreshToken"), m_session->refreshToken},
                      {QStringLiteral("accountId"), m_session->account.accountId}};
    if (m_session->account.emailAddress)
        saved.insert(QStringLiteral("email"), *m_session->account.emailAddress);
    const SecretStore::Result written = co_await m_secrets->write(
        sessionKey(), QString::fromUtf8(QJsonDocument(saved).toJson(QJsonDocument::Compact)));
    // A successful write also clears an earlier keyring problem. A failed one leaves
    // m_sessionStored alone, because an older entry may still be there.
    if (written.status == SecretStore::Result::Status::Ok) {
        m_sessionStored = true;
        setKeyringState(KeyringState::Working);
    }
    if (written.status == SecretStore::Result::Status::Unavailable)
        warnNotRemembered(KeyringState::Unavailable);
    else if (written.status == SecretStore::Result::Status::NoAnswer)
        warnNotRemembered(KeyringState::NotAnswering, written.errorString);
    else if (written.status == SecretStore::Result::Status::Cancelled)
        warnNotRemembered(KeyringState::PromptCancelled, written.errorString);
    else if (written.status != SecretStore::Result::Status::Ok)
        warnNotRemembered(KeyringState::Failing, written.errorString);
}

// Clears the keyring entry only; the session in memory is the caller's concern. A failure is
// logged, not returned, and m_sessionStored then stays set, so a later sign-out still treats a
// failed removal as an error.
QCoro::Task<void> FirebaseAccountService::forgetSession()
{
    const SecretStore::Result removed = co_await m_secrets->remove(sessionKey());
    if (removed.status != SecretStore::Result::Status::Failed &&
        removed.status != SecretStore::Result::Status::NoAnswer)
        m_sessionStored = false;
    else
        qCWarning(lcAccounts).noquote()
            << "The keyring could not forget the old session:" << removed.errorString;
}

void FirebaseAccountService::warnNotRemembered(KeyringState state, const QString &keyringError)
{
    // Comes before the early return, so the visible state keeps following the keyring after the
    // single log line has been used up.
    setKeyringState(state);
    // One line per run, whatever else the keyring does afterwards.
    if (m_warnedNotRemembered)
        return;
    m_warnedNotRemembered = true;
    if (state == KeyringState::Unavailable)
        qCWarning(lcAccounts) << "No keyring is available: the session will not be remembered "
                                 "after Tarnwick quits.";
    else if (state == KeyringState::PromptCancelled)
        qCWarning(lcAccounts).noquote()
            << QStringLiteral("The keyring's prompt was cancelled (%1): the session will not be "
                              "remembered after Tarnwick quits.")
                   .arg(keyringError);
    else if (state == KeyringState::NotAnswering)
        qCWarning(lcAccounts).noquote()
            << QStringLiteral("The keyring did not answer (%1): the session will not be "
                              "remembered after Tarnwick quits.")
                   .arg(keyringError);
    else
        qCWarning(lcAccounts).noquote()
            << QStringLiteral("The keyring failed (%1): the session will not be remembered after "
                              "Tarnwick quits.")
                   .arg(keyringError);
}

void FirebaseAccountService::setKeyringState(KeyringState state)
{
    // Repeated reports of the same state are swallowed. As the state starts as Working, a first
    // successful write emits nothing.
    if (m_keyringState == state)
        return;
    m_keyringState = state;
    Q_EMIT keyringStateChanged();
}
