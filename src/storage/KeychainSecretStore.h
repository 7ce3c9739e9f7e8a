// SPDX-FileCopyrightText: 2026 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "SecretStore.h"

#include <QPointer>

#include <chrono>
#include <optional>

namespace QKeychain {
class Job;
}

// The desktop's keyring (Secret Service on Linux) through QtKeychain. There is no
// insecure fallback: with no keyring, reads and writes report Unavailable.
//
// With a time limit, a call that the keyring has not answered by then reports NoAnswer
// (a locked keyring waits on its unlock prompt for as long as nobody answers it). Until
// that call ends, later calls report NoAnswer at once: QtKeychain runs one call at a time,
// so they would only wait behind it.
class KeychainSecretStore : public SecretStore
{
public:
    explicit KeychainSecretStore(QString service = QStringLiteral("Tarnwick"),
                                 std::optional<std::chrono::milliseconds> timeLimit = {});

    QCoro::Task<Result> read(QString key) override;
    QCoro::Task<Result> write(QString key, QString value) override;
    QCoro::Task<Result> remove(QString key) override;

private:
    // Starts the job and waits for its end or the time limit; false when the limit came
    // first, and the job then deletes itself whenever it ends.
    QCoro::Task<bool> answered(QKeychain::Job *job);
    Result noAnswer() const;

    QString m_service;
    std::optional<std::chrono::milliseconds> m_timeLimit;
    QPointer<QKeychain::Job> m_unanswered;
};
