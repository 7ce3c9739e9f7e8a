// SPDX-FileCopyrightText: 2026 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QCoroTask>
#include <QString>

#include <optional>

// Small secrets (refresh tokens) kept out of every plain file and log.
class SecretStore
{
public:
    struct Result
    {
        // NoAnswer: the keyring took longer than the store allows (locked and waiting on its
        // unlock prompt, or hung). Cancelled: the user cancelled the keyring's prompt to make
        // it, so nothing was written.
        enum class Status { Ok, NotFound, Unavailable, Failed, NoAnswer, Cancelled };
        Status status = Status::Ok;
        std::optional<QString> value; // set by a successful read
        QString errorString;          // for diagnostics only; never holds the secret
    };

    virtual ~SecretStore() = default;

    virtual QCoro::Task<Result> read(QString key) = 0;
    virtual QCoro::Task<Result> write(QString key, QString value) = 0;
    // Removing a missing entry is a success.
    virtual QCoro::Task<Result> remove(QString key) = 0;
};
