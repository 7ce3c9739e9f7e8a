// SPDX-FileCopyrightText: 2026 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "FirebaseAuthError.h"

#include "base/Logging.h"

#include <QRegularExpression>

namespace FirebaseAuthError {

namespace {

// Turns failure messages of the account service into ServiceError values that carry a numeric code
// and a readable text. A message is cut down to its leading code, which is looked up in a constant
// table; what the table lacks falls back to the server's own detail, a general text or the message
// itself. Network failures have no server message and get a fixed error instead. The check for a
// lost session works apart from the table and expects a code that has already been cut out of its
// message. The functions share only constant data, so they can be called in any order.
struct KnownCode
{
    const char *serverCode;
    Code code;
    // English source text in UTF-8. QT_TRANSLATE_NOOP only marks the literal for extraction and
    // leaves it unchanged, so no translation happens when an error is built.
    const char *text;
};

// The texts are marked for translation here; the session model translates what it shows,
// and the printed lines stay English.
const char credentialMalformed[] = QT_TRANSLATE_NOOP(
    "FirebaseAuthError", "The supplied auth credential is malformed or has expired.");
const char tokenExpired[] = QT_TRANSLATE_NOOP(
    "FirebaseAuthError", "The user's credential is no longer valid. The user must sign in again.");
const char providerDisabled[] = QT_TRANSLATE_NOOP(
    "FirebaseAuthError", "The given sign-in provider is disabled for this Firebase project. Enable "
                         "it in the Firebase console, under the sign-in method tab of the Auth "
                         "section.");
// Kept apart from the table because fromServerMessage() also uses it for a bad key reported as a
// sentence; both ways give the same text.
const char invalidApiKey[] =
    QT_TRANSLATE_NOOP("FirebaseAuthError", "An invalid API Key was supplied in the request.");

const char userNotFound[] =
    QT_TRANSLATE_NOOP("FirebaseAuthError", "There is no user record corresponding to this "
                                           "identifier. The user may have been deleted.");

// Several server codes may share one Code: EMAIL_NOT_FOUND and USER_NOT_FOUND both become
// UserNotFound (17011). A code without a row here ends as InternalError, so a new server code
// needs a row to get its own number and text.
const KnownCode knownCodes[] = {
    {"INVALID_PASSWORD", WrongPassword,
     QT_TRANSLATE_NOOP("FirebaseAuthError",
                       "The password is invalid or the user does not have a password.")},
    {"EMAIL_NOT_FOUND", UserNotFound, userNotFound},
    {"USER_NOT_FOUND", UserNotFound, userNotFound},
    {"INVALID_LOGIN_CREDENTIALS", InvalidCredential, credentialMalformed},
    {"INVALID_IDP_RESPONSE", InvalidCredential, credentialMalformed},
    {"EMAIL_EXISTS", EmailAlreadyInUse,
     QT_TRANSLATE_NOOP("FirebaseAuthError",
                       "The email address is already in use by another account.")},
    {"WEAK_PASSWORD", WeakPassword,
     QT_TRANSLATE_NOOP("FirebaseAuthError", "The password must be 6 characters long or more.")},
    {"INVALID_EMAIL", InvalidEmail,
     QT_TRANSLATE_NOOP("FirebaseAuthError", "The email address is badly formatted.")},
    {"MISSING_EMAIL", MissingEmail,
     QT_TRANSLATE_NOOP("FirebaseAuthError", "An email address must be provided.")},
    {"MISSING_PASSWORD", MissingPassword,
     QT_TRANSLATE_NOOP("FirebaseAuthError", "A non-empty password must be provided")},
    {"USER_DISABLED", UserDisabled,
     QT_TRANSLATE_NOOP("FirebaseAuthError",
                       "The user account has been disabled by an administrator.")},
    {"TOO_MANY_ATTEMPTS_TRY_LATER", TooManyRequests,
     QT_TRANSLATE_NOOP("FirebaseAuthError", "We have blocked all requests from this device due "
                                            "to unusual activity. Try again later.")},
    {"OPERATION_NOT_ALLOWED", OperationNotAllowed, providerDisabled},
    {"PASSWORD_LOGIN_DISABLED", OperationNotAllowed, providerDisabled},
    {"TOKEN_EXPIRED", UserTokenExpired, tokenExpired},
    {"INVALID_REFRESH_TOKEN", UserTokenExpired, tokenExpired},
    {"INVALID_ID_TOKEN", UserTokenExpired, tokenExpired},
    {"FEDERATED_USER_ID_ALREADY_LINKED", CredentialAlreadyInUse,
     QT_TRANSLATE_NOOP("FirebaseAuthError",
                       "This credential is already associated with a different user account.")},
    {"INVALID_API_KEY", InvalidApiKey, invalidApiKey},
    {"API_KEY_INVALID", InvalidApiKey, invalidApiKey},
};

const char internalErrorText[] =
    QT_TRANSLATE_NOOP("FirebaseAuthError", "An internal error has occurred, print and inspect "
                                           "the error details for more information.");

} // namespace

QString networkErrorText()
{
    return QString::fromUtf8(QT_TRANSLATE_NOOP("FirebaseAuthError",
                                               "Network error (such as timeout, interrupted "
                                               "connection or unreachable host) has occurred."));
}

ServiceError make(Code code, const QString &description)
{
    return ServiceError{code, description};
}

ServiceError networkError()
{
    return make(NetworkError, networkErrorText());
}

QString serverCode(const QString &message)
{
    // "WEAK_PASSWORD : too short" gives "WEAK_PASSWORD". Without a colon the whole message is
    // returned trimmed, and an empty message gives an empty code.
    return message.section(QLatin1Char(':'), 0, 0).trimmed();
}

ServiceError fromServerMessage(const QString &message)
{
    const QString code = serverCode(message);
    for (const KnownCode &known : knownCodes) {
        // Compares the whole code, case included, so a longer code that merely starts with a known
        // one does not match.
        if (code == QLatin1String(known.serverCode))
            return make(known.code, QString::fromUtf8(known.text));
    }
    // Google's own wording for a bad key is a sentence, not a code.
    if (message.startsWith(QLatin1String("API key not valid")))
        return make(InvalidApiKey, QString::fromUtf8(invalidApiKey));

    qCWarning(lcCloud) << "Account service error without a known text:" << message;
    // Takes everything after the first colon, later colons included: "SOME_CODE : a: b" gives "a:
    // b".
    const QString detail = message.section(QLatin1Char(':'), 1).trimmed();
    if (!detail.isEmpty())
        return make(InternalError, detail);
    // A bare SCREAMING_CASE code means nothing to a user; a sentence is shown as it is.
    static const QRegularExpression bareCode(QStringLiteral("^[A-Z0-9_]+$"));
    // The empty message needs its own test because the pattern asks for at least one character.
    if (message.isEmpty() || bareCode.match(message).hasMatch())
        return make(InternalError, QString::fromUtf8(internalErrorText));
    return make(InternalError, message);
}

bool rejectsSession(const QString &serverCode)
{
    // Not derived from knownCodes, so the two must be kept up separately: MISSING_REFRESH_TOKEN is
    // listed here but has no text there, while INVALID_ID_TOKEN has a text there but does not
    // count as a rejection here.
    static const QStringList rejecting = {
        QStringLiteral("TOKEN_EXPIRED"),           QStringLiteral("INVALID_REFRESH_TOKEN"),
        QStringLiteral("MISSING_REFRESH_TOKEN"),   QStringLiteral("USER_NOT_FOUND"),
        QStringLiteral("USER_DISABLED"),           QStringLiteral("INVALID_GRANT_TYPE"),
        QStringLiteral("PROJECT_NUMBER_MISMATCH"),
    };
    // Exact match on the bare code: a full message such as "TOKEN_EXPIRED : detail" would give
    // false, so callers pass it through serverCode() first.
    return rejecting.contains(serverCode);
}

} // namespace FirebaseAuthError
