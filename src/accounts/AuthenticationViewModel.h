#pragma once

#include "SignInState.h"
#include "services/ServiceError.h"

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

// The session of one window: whether the user is signed in, and every change of that.
// All operations run on the main thread; the asynchronous ones suspend there and
// resume there before they write anything.
class AuthenticationViewModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(SignInState::Value state READ state NOTIFY stateChanged)
    Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY errorMessageChanged)
    Q_PROPERTY(QString signInMethod READ signInMethod NOTIFY signInMethodChanged)

public:
    struct Dependencies
    {
        AccountService *accounts = nullptr;
        GoogleAccountClient *google = nullptr;
        PreferencesStore *preferences = nullptr;
        // The window an interactive Google sign-in is presented over, if any.
        std::function<QWindow *()> mainWindow = defaultMainWindow;
    };

    // From QML: the parts come from the application's service registry.
    explicit AuthenticationViewModel(QObject *parent = nullptr);
    AuthenticationViewModel(Dependencies dependencies, QObject *parent = nullptr);

    SignInState::Value state() const { return m_state; }
    QString errorMessage() const { return m_errorMessage; }
    QString signInMethod() const { return m_signInMethod; }

    QCoro::Task<> signInWithEmail(QString email, QString password);
    QCoro::Task<> signUpWithEmail(QString email, QString password);
    QCoro::Task<> signInWithGoogle();
    QCoro::Task<> signInWithGoogleTokens(std::optional<GoogleAccount> account);
    Q_INVOKABLE void signOut();
    Q_INVOKABLE void checkSignInState();

    // For QML: the same operations as tasks whose completion a screen can wait for.
    Q_INVOKABLE QCoro::QmlTask signInWithEmailTask(const QString &email, const QString &password);
    Q_INVOKABLE QCoro::QmlTask signUpWithEmailTask(const QString &email, const QString &password);
    Q_INVOKABLE QCoro::QmlTask signInWithGoogleTask();

    // The focused window, or else the one top-level window; none when that is ambiguous.
    static QWindow *defaultMainWindow();

Q_SIGNALS:
    void stateChanged();
    void errorMessageChanged();
    void signInMethodChanged();

private:
    QCoro::Task<> completeEmailRequest(QCoro::Task<MaybeError> request);
    // Published fields notify on every assignment, also with an equal value.
    void setState(SignInState::Value state);
    void setErrorMessage(const QString &message);
    void setSignInMethod(const QString &method);
    void reportFailure(const ServiceError &error);
    void markSignedIn(const QString &method);

    Dependencies m_deps;
    SignInState::Value m_state = SignInState::SignedOut;
    QString m_errorMessage;
    QString m_signInMethod = QStringLiteral("Unknown");
};
