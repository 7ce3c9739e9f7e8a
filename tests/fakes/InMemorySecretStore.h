// SPDX-FileCopyrightText: 2026 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "storage/SecretStore.h"

#include <QHash>

// Secrets in memory, for tests of the code that keeps sessions.
class InMemorySecretStore : public SecretStore
{
public:
    QCoro::Task<Result> read(QString key) override
    {
        // Checked before the key is looked up, so an unavailable store never answers NotFound.
        if (!available)
            co_return Result{Result::Status::Unavailable, std::nullopt,
                             QStringLiteral("no keyring")};
        const auto it = entries.constFind(key);
        if (it == entries.constEnd())
            co_return Result{Result::Status::NotFound, std::nullopt, {}};
        // A key stored with an empty value still ends here, with Ok and a value present, unlike a
        // missing key.
        co_return Result{Result::Status::Ok, *it, {}};
    }
    QCoro::Task<Result> write(QString key, QString value) override
    {
        if (!available)
            co_return Result{Result::Status::Unavailable, std::nullopt,
                             QStringLiteral("no keyring")};
        entries.insert(key, value);
        co_return Result{};
    }
    QCoro::Task<Result> remove(QString key) override
    {
        if (!available)
            co_return Result{Result::Status::Unavailable, std::nullopt,
                             QStringLiteral("no keyring")};
        // Removing a key that is not there changes nothing and gives the same result as removing
        // one that is.
        entries.remove(key);
        co_return Result{};
    }

    QHash<QString, QString> entries;
    // Turning this off keeps the entries for when it is turned on again.
    bool available = true;
};
