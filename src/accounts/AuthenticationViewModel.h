// SPDX-FileCopyrightText: 2026 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "SignInState.h"
#include "cloud/CloudConfigLoader.h"
#include "cloud/ServiceError.h"

#include <QCoroQmlTask>
#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

class AccountService;
class GoogleAccountClient;
class PreferencesStore;
class QWindow;
struct GoogleAccount;

// The application's session: whether the user is signed in, and every change of that.
// One instance serves every window, so a sign-out anywhere shows the sign-in screen
// everywhere; it also follows the account service when the session ends on its own
// (the service no longer accepts it). All operations run on the main thread; the
// asynchronous ones suspend there and resume there before they write anything.
class AuthenticationViewModel : public QObject
{
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(SignInState::Value state READ state NOTIFY stateChanged)
    Q_PROPERTY(QString accountLine READ accountLine NOTIFY accountLineChanged)
    Q_PROPERTY(QString keyringLine READ keyringLine NOTIFY keyringLineChanged)
    Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY errorMessageChanged)
    Q_PROPERTY(bool setUpError READ setUpError NOTIFY errorMessageChanged)
    Q_PROPERTY(QString signInMethod READ signInMethod NOTIFY signInMethodChanged)
    // Why no sign-in can work in this run (no usable cloud configuration); empty when one
    // can. Known at start and fixed for the run.
    Q_PROPERTY(QString configProblem READ configProblem CONSTANT)

public:
    struct Dependencies
    {
        AccountService *accounts = nullptr;
        GoogleAccountClient *google = nullptr;
        PreferencesStore *preferences = nullptr;
        // The window an interactive Google sign-in is presented over, if any; set by the
        // application's windows (setMainWindow), since a run without one loads no GUI.
        std::function<QWindow *()> mainWindow;
        // What reading the cloud configuration gave; nothing to report when not set.
        std::optional<CloudConfigLoader::Result> config;
    };

    // Written true after every successful sign-in and false after a sign-out; read by
    // other software only.
    static QString isLoggedInKey() { return QStringLiteral("isLoggedIn"); }

    explicit AuthenticationViewModel(Dependencies dependencies, QObject *parent = nullptr);

    SignInState::Value state() const { return m_state; }
    // In the user's language; the printed line of the same failure stays English.
    QString errorMessage() const { return m_errorMessage; }
    // Whether errorMessage says what the configuration lacks (Google sign-in is not set up)
    // rather than that a request failed.
    bool setUpError() const { return m_setUpError; }
    QString signInMethod() const { return m_signInMethod; }
    QString configProblem() const { return m_configProblem; }
    // "Signed in as: <email>" or "No user email available".
    QString accountLine() const;
    // Why the session will not be remembered after this run (the keyring is missing, failed,
    // did not answer or its prompt was cancelled); empty while the keyring keeps it.
    QString keyringLine() const;

    QCoro::Task<> signInWithEmail(QString email, QString password);
    QCoro::Task<> signUpWithEmail(QString email, QString password);
    QCoro::Task<> signInWithGoogle();
    QCoro::Task<> signInWithGoogleTokens(std::optional<GoogleAccount> account);
    QCoro::Task<> signOut();
    Q_INVOKABLE void checkSignInState();

    // For QML: the same operations as tasks whose completion a screen can wait for.
    Q_INVOKABLE QCoro::QmlTask signInWithEmailTask(const QString &email, const QString &password);
    Q_INVOKABLE QCoro::QmlTask signUpWithEmailTask(const QString &email, const QString &password);
    Q_INVOKABLE QCoro::QmlTask signInWithGoogleTask();
    Q_INVOKABLE QCoro::QmlTask signOutTask();

    void setMainWindow(std::function<QWindow *()> mainWindow);

Q_SIGNALS:
    void stateChanged();
    void errorMessageChanged();
    void signInMethodChanged();
    void accountLineChanged();
    void keyringLineChanged();
    // The user signed out, or the service ended the session.
    void signedOut();

private:
    QCoro::Task<> completeEmailRequest(QCoro::Task<MaybeError> request);
    // Published fields notify on every assignment, also with an equal value.
    void setState(SignInState::Value state);
    void setErrorMessage(const QString &message, bool setUpError = false);
    void setSignInMethod(const QString &method);
    void reportFailure(const ServiceError &error);
    void reportGoogleNotSetUp();
    void markSignedIn(const QString &method);
    void followAccountService();

    Dependencies m_deps;
    SignInState::Value m_state = SignInState::SignedOut;
    // "Signed in" was printed for the session that is signed in now: once per session.
    bool m_saidSignedIn = false;
    QString m_errorMessage;
    bool m_setUpError = false;
    QString m_signInMethod = QStringLiteral("Unknown");
    QString m_configProblem;
};
