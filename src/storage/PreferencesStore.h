// SPDX-FileCopyrightText: 2026 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QJsonValue>
#include <QString>
#include <QVariant>

#include <functional>
#include <optional>

// The small per-user key/value store that outlives a run. Values keep their type:
// text (QString), Boolean (bool), number (double) and array (QVariantList of those).
//
// A write that cannot reach the disk keeps the value in memory (later reads see it) and
// reports false; the next write stores it along with its own value.
class PreferencesStore
{
public:
    virtual ~PreferencesStore() = default;

    virtual bool setObject(const QVariant &value, const QString &key) = 0;
    virtual bool setBool(bool value, const QString &key) = 0;
    // An invalid QVariant when the key is missing.
    virtual QVariant object(const QString &key) const = 0;
    // Only a stored text answers; any other kind reads as none.
    virtual std::optional<QString> string(const QString &key) const = 0;
    // The value as stored (undefined when the key is missing): a record kept as a JSON
    // object is read as it is, without turning each of its entries into a QVariant.
    virtual QJsonValue json(const QString &key) const = 0;

    // Replaces the value of `key` by what `change` makes of the value stored now, read from
    // the disk under a lock that other processes' writes take too: one process's memory is
    // never the base of the write. False when it could not be stored.
    virtual bool update(const QString &key,
                        const std::function<QVariant(const QVariant &)> &change) = 0;

    // Why the last failed write failed; empty after a successful one.
    virtual QString writeError() const = 0;
    // Keeps a copy of the stored file as it is now, before a value in it that was not
    // understood gets replaced. Returns where the copy went, or empty when none was made.
    virtual QString keepCopy() = 0;
};
