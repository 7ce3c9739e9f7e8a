// SPDX-FileCopyrightText: 2026 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "cloud/CloudConfig.h"

class AccountService;

#include <QJsonObject>
#include <QString>
#include <QTest>

#include <optional>

// The local Firebase emulators that scripts/emulators.sh starts for the test run.
namespace EmulatorSupport {

// Why the emulators cannot be used, or an empty text when they can.
QString missingReason();
// The configuration the app would build from the emulator variables alone.
CloudConfig config();
// Writes a document as an administrator (bypassing the security rules). `fields` is in
// Firestore's REST form, e.g. {"allGoalsComplete": {"booleanValue": true}}.
bool putDocument(const QString &path, const QJsonObject &fields, QString *error = nullptr);
// Deletes a document as an administrator; true also when there was none.
bool deleteDocument(const QString &path);
// Reads a document as an administrator: its fields in the same form; none when it does not
// exist or could not be read (then with a warning).
std::optional<QJsonObject> documentFields(const QString &path);
// An address no other test of this run uses.
QString uniqueEmail(const QString &prefix);
// Creates a fresh account through `accounts`, which is then signed in with it; its
// account id, or empty (with a warning) when the sign-up failed.
QString signUpNewAccount(AccountService *accounts, const QString &prefix);

} // namespace EmulatorSupport

// Emulator tests fail, never skip, when the emulators are not there.
#define TARNWICK_REQUIRE_EMULATORS()                                                               \
    do {                                                                                           \
        const QString why_ = EmulatorSupport::missingReason();                                     \
        if (!why_.isEmpty())                                                                       \
            QFAIL(qPrintable(why_));                                                               \
    } while (false)
