// SPDX-FileCopyrightText: 2026 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "AuthenticationViewModel.h"

#include "GoogleAccountClient.h"
#include "accounts/AccountService.h"
#include "base/ConsoleLine.h"
#include "storage/PreferencesStore.h"

#include <QCoreApplication>
#include <QPointer>

namespace {

// Both names reach QML as the signInMethod value without going through tr(), so they read the same
// in every language. Only markSignedIn publishes them; until the first successful sign-in the
// value is "Unknown", and a sign-out leaves the last one in place.
const QString emailMethod = QStringLiteral("Email / Password");
const QString googleMethod = QStringLiteral("Google");

// One line that says what to add; the browser is never opened without it.
const char googleNotSetUp[] = QT_TRANSLATE_NOOP(
    "AuthenticationViewModel",
    "Google sign-in needs a desktop OAuth client: add googleClientId and googleClientSecret to "
    "~/.config/tarnwick/tarnwick.json (see the README, Google set-up).");

// One line under the buttons, in the user's language; the file's own problem stays as
// the loader wrote it.
QString configProblemOf(const std::optional<CloudConfigLoader::Result> &loaded)
{
    // No loader result and a usable configuration both mean there is nothing to report. The first
    // test also keeps the later dereferences of loaded valid.
    if (!loaded || loaded->config)
        return {};
    // A non-empty search list selects the "not found" text, with the places joined into one line:
    // a and b become "looked in a, b". With an empty list the loader's own error is shown instead.
    if (!loaded->searched.isEmpty())
        return AuthenticationViewModel::tr("No cloud configuration found: see the README, Using "
                                           "a real Firebase project (looked in %1).")
            .arg(loaded->searched.join(QStringLiteral(", ")));
    return AuthenticationViewModel::tr("The cloud configuration cannot be used: %1")
        .arg(loaded->error);
}

} // namespace

// The header declares m_deps before m_configProblem, so it is initialised first. The second
// initialiser has to read m_deps.config, because the parameter has already been moved from.
AuthenticationViewModel::AuthenticationViewModel(Dependencies dependencies, QObject *parent)
    : QObject(parent), m_deps(std::move(dependencies)),
      m_configProblem(configProblemOf(m_deps.config))
{
    // These two are dereferenced without further checks. The google, mainWindow and config
    // dependencies may stay unset and are tested where they are used.
    Q_ASSERT(m_deps.accounts && m_deps.preferences);
    // A session remembered from an earlier run is known before any window exists, so the
    // first window opens on the main screen.
    if (m_deps.accounts->currentAccount())
        m_state = SignInState::SignedIn;
    connect(m_deps.accounts, &AccountService::currentAccountChanged, this,
            &AuthenticationViewModel::followAccountService);
    connect(m_deps.accounts, &AccountService::keyringStateChanged, this,
            &AuthenticationViewModel::keyringLineChanged);
}

void AuthenticationViewModel::followAccountService()
{
    // accountLine() asks the service on each call and stores nothing, so this signal alone brings
    // the shown text up to date, also when one account replaces another.
    Q_EMIT accountLineChanged();
    // A session that ended elsewhere (the service refused it) ends here too.
    if (!m_deps.accounts->currentAccount() && m_state == SignInState::SignedIn) {
        // The state changes before signedOut is emitted, so a listener that reads it already sees
        // SignedOut. A newly arrived account does not change the state here; markSignedIn or
        // checkSignInState does that.
        setState(SignInState::SignedOut);
        m_deps.preferences->setBool(false, isLoggedInKey());
        Q_EMIT signedOut();
    }
}

QString AuthenticationViewModel::accountLine() const
{
    const auto account = m_deps.accounts->currentAccount();
    if (account && account->emailAddress)
        return tr("Signed in as: ") + *account->emailAddress;
    return tr("No user email available");
}

QString AuthenticationViewModel::keyringLine() const
{
    // Working leaves the switch and ends at the empty text below. Without a default label, a
    // compiler that checks enum switches can point out a state added later.
    switch (m_deps.accounts->keyringState()) {
    case AccountService::KeyringState::Working:
        break;
    case AccountService::KeyringState::Unavailable:
        return tr("No keyring is available: the session will not be remembered after Tarnwick "
                  "quits.");
    case AccountService::KeyringState::Failing:
        return tr("The keyring failed: the session will not be remembered after Tarnwick quits.");
    case AccountService::KeyringState::PromptCancelled:
        return tr("The keyring's prompt was cancelled: the session will not be remembered after "
                  "Tarnwick quits.");
    case AccountService::KeyringState::NotAnswering:
        return tr("The keyring did not answer: the session will not be remembered after Tarnwick "
                  "quits.");
    }
    return {};
}

void AuthenticationViewModel::setMainWindow(std::function<QWindow *()> mainWindow)
{
    m_deps.mainWindow = std::move(mainWindow);
}

QCoro::Task<> AuthenticationViewModel::signInWithEmail(QString email, QString password)
{
    co_await completeEmailRequest(m_deps.accounts->signInWithPassword(email, password));
}

QCoro::Task<> AuthenticationViewModel::signUpWithEmail(QString email, QString password)
{
    // The new account is the signed-in account at once.
    co_await completeEmailRequest(m_deps.accounts->createAccount(email, password));
}

// Shared ending of email sign-in and sign-up, which differ only in the request they pass in. The
// task is moved because it has a single owner.
QCoro::Task<> AuthenticationViewModel::completeEmailRequest(QCoro::Task<MaybeError> request)
{
    // The pointer becomes null if this object is destroyed while the request is suspended; after
    // the await no member may be touched until it has been tested.
    QPointer<AuthenticationViewModel> self(this);
    const MaybeError error = co_await std::move(request);
    if (!self)
        co_return;
    if (error)
        reportFailure(*error);
    else
        markSignedIn(emailMethod);
}

// Tries in order: no desktop client ends with the set-up message, a stored sign-in is restored,
// and otherwise the interactive sign-in runs. A failed restore is reported and ends the attempt;
// it does not go on to the interactive one.
QCoro::Task<> AuthenticationViewModel::signInWithGoogle()
{
    QPointer<AuthenticationViewModel> self(this);
    GoogleAccountClient *google = m_deps.google;
    if (!google || !google->hasDesktopClient()) {
        reportGoogleNotSetUp();
        co_return;
    }

    if (google->hasStoredSignIn()) {
        const GoogleAccountClient::SignInResult restored = co_await google->restoreStoredSignIn();
        if (!self)
            co_return;
        if (restored.error) {
            reportFailure(*restored.error);
            co_return;
        }
        printLine(QStringLiteral("Restoring previous session"));
        co_await signInWithGoogleTokens(restored.account);
        co_return;
    }

    // The function itself may be empty, and calling an empty std::function throws, so it is tested
    // before its result is.
    QWindow *window = m_deps.mainWindow ? m_deps.mainWindow() : nullptr;
    if (!window) {
        reportFailure(ServiceError{-1, QStringLiteral("Main window not found.")});
        co_return;
    }

    const GoogleAccountClient::SignInResult result = co_await google->signInInteractively(window);
    if (!self)
        co_return;
    if (result.error) {
        reportFailure(*result.error);
        co_return;
    }
    co_await signInWithGoogleTokens(result.account);
}

QCoro::Task<> AuthenticationViewModel::signInWithGoogleTokens(std::optional<GoogleAccount> account)
{
    // Without an account or its ID token no credential can be made, and the state and error
    // message stay as they were.
    if (!account || !account->idToken)
        co_return;

    QPointer<AuthenticationViewModel> self(this);
    const AccountCredential credential =
        m_deps.accounts->makeGoogleCredential(*account->idToken, account->accessToken);
    const MaybeError error = co_await m_deps.accounts->signInWithGoogleCredential(credential);
    if (!self)
        co_return;
    if (error)
        reportFailure(*error);
    else
        markSignedIn(googleMethod);
}

QCoro::Task<> AuthenticationViewModel::signOut()
{
    QPointer<AuthenticationViewModel> self(this);
    // This runs before the account service is asked, so it has happened even when the sign-out
    // below fails.
    if (m_deps.google)
        m_deps.google->signOutOfGoogle();
    const MaybeError error = co_await m_deps.accounts->signOutAccount();
    if (!self)
        co_return;
    // A failed sign-out is only printed: the state, the stored preference and errorMessage keep
    // their values.
    if (error) {
        printLine(error->localizedDescription);
        co_return;
    }
    // Read after the await on purpose. If the service announced the lost account meanwhile,
    // followAccountService has already set SignedOut and emitted signedOut, so this is false and
    // the signal is not sent twice.
    const bool wasSignedIn = m_state == SignInState::SignedIn;
    setState(SignInState::SignedOut);
    m_deps.preferences->setBool(false, isLoggedInKey());
    if (wasSignedIn)
        Q_EMIT signedOut();
}

void AuthenticationViewModel::checkSignInState()
{
    if (m_deps.accounts->currentAccount()) {
        setState(SignInState::SignedIn);
        // The start-up check and every screen's appearance ask; the line is said once.
        if (!m_saidSignedIn)
            printLine(QStringLiteral("Signed in"));
        // Two checks in a row while signed in print one line; setState clears the flag on leaving
        // SignedIn, so the next session prints again.
        m_saidSignedIn = true;
    } else {
        setState(SignInState::SignedOut);
    }
}

QCoro::QmlTask AuthenticationViewModel::signInWithEmailTask(const QString &email,
                                                            const QString &password)
{
    // The coroutine takes its strings by value, so it holds its own copies once the caller's
    // references are gone.
    return signInWithEmail(email, password);
}

QCoro::QmlTask AuthenticationViewModel::signUpWithEmailTask(const QString &email,
                                                            const QString &password)
{
    return signUpWithEmail(email, password);
}

QCoro::QmlTask AuthenticationViewModel::signInWithGoogleTask()
{
    return signInWithGoogle();
}

QCoro::QmlTask AuthenticationViewModel::signOutTask()
{
    return signOut();
}

void AuthenticationViewModel::reportFailure(const ServiceError &error)
{
    printLine(error.localizedDescription);
    // The account service's texts are marked for translation where they are written; any
    // other text stays as it is.
    setErrorMessage(QCoreApplication::translate("FirebaseAuthError",
                                                error.localizedDescription.toUtf8().constData()));
}

void AuthenticationViewModel::reportGoogleNotSetUp()
{
    printLine(QString::fromUtf8(googleNotSetUp));
    // tr() looks in this class's context, the same one the text was marked with. The true argument
    // sets setUpError.
    setErrorMessage(tr(googleNotSetUp), true);
}

void AuthenticationViewModel::markSignedIn(const QString &method)
{
    // stateChanged goes out first, so a listener that reads signInMethod at that moment still gets
    // the previous value.
    setState(SignInState::SignedIn);
    m_deps.preferences->setBool(true, isLoggedInKey());
    setSignInMethod(method);
}

void AuthenticationViewModel::setState(SignInState::Value state)
{
    if (state != SignInState::SignedIn)
        m_saidSignedIn = false;
    m_state = state;
    Q_EMIT stateChanged();
}

void AuthenticationViewModel::setErrorMessage(const QString &message, bool setUpError)
{
    // Both fields are set before the one signal, since errorMessage and setUpError share it and
    // QML may read either in response.
    m_errorMessage = message;
    m_setUpError = setUpError;
    Q_EMIT errorMessageChanged();
}

void AuthenticationViewModel::setSignInMethod(const QString &method)
{
    m_signInMethod = method;
    Q_EMIT signInMethodChanged();
}
