// SPDX-FileCopyrightText: 2027 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "SecretStore.h"

#include <QPointer>

#include <chrono>
#include <optional>

class QDBusMessage;
class QDBusPendingCallWatcher;

// Reads an entry that QtKeychain wrote, straight from the Secret Service on the session
// bus, when it lies unlocked: three calls over a session without encryption, instead of
// libsecret's key exchange and the GLib libraries it loads, which cost a start more time
// than everything else it does before its first request. The bus is the user's own, and
// any of the user's programs may ask the keyring for the same entry.
//
// Anything else (no Secret Service, a locked or missing entry, an error) is left to
// QtKeychain, which also knows KWallet and how to unlock a keyring.
class SecretServiceReader
{
public:
    // The value, or NoAnswer when the keyring left a call waiting past `timeLimit`; none
    // when QtKeychain is to read it.
    QCoro::Task<std::optional<SecretStore::Result>>
    read(QString service, QString key, std::optional<std::chrono::milliseconds> timeLimit);
    // A call of an earlier read is still waiting for the keyring.
    bool waiting() const { return !m_waiting.isNull(); }

private:
    // The reply; none when the time limit came first (the call then stays waiting).
    QCoro::Task<std::optional<QDBusMessage>>
    call(const QDBusMessage &message, std::optional<std::chrono::milliseconds> timeLimit);

    QPointer<QDBusPendingCallWatcher> m_waiting;
};
