// SPDX-FileCopyrightText: 2026 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "ServiceError.h"

#include <QString>

// Errors of the account service, in the English wording users know from Firebase's own
// clients. Codes follow the Firebase Auth client error numbering.
namespace FirebaseAuthError {

enum Code {
    InvalidCredential = 17004,
    UserDisabled = 17005,
    OperationNotAllowed = 17006,
    EmailAlreadyInUse = 17007,
    InvalidEmail = 17008,
    WrongPassword = 17009,
    TooManyRequests = 17010,
    UserNotFound = 17011,
    AccountExistsWithDifferentCredential = 17012,
    NoSignedInUser = 17014,
    CredentialAlreadyInUse = 17025,
    NetworkError = 17020,
    UserTokenExpired = 17021,
    InvalidApiKey = 17023,
    WeakPassword = 17026,
    MissingEmail = 17034,
    MissingPassword = 17035,
    KeychainError = 17995,
    NotConfigured = 17996,
    InternalError = 17999,
};

QString networkErrorText();

// The error for a failure reported by the service: `message` is error.message of its
// answer (a code, optionally followed by " : detail"), or errorMessage of an IdP answer.
ServiceError fromServerMessage(const QString &message);
ServiceError networkError();
ServiceError make(Code code, const QString &description);

// The code part of a server message: the text before the first ':', trimmed.
QString serverCode(const QString &message);

// Whether a token-refresh failure means the stored session is no longer usable.
bool rejectsSession(const QString &serverCode);

} // namespace FirebaseAuthError
