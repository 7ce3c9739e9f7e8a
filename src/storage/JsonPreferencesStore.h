// SPDX-FileCopyrightText: 2026 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "PreferencesStore.h"

#include <QDateTime>
#include <QJsonObject>
#include <QSet>

// Preferences kept as one JSON object in the per-user config directory. Every write
// replaces the file atomically, so a crash or a full disk never leaves half a file.
// Other programs write keys of their own into the same file: before each write the file
// is read again when it changed on disk, so their keys survive ours, and reads see
// their latest values.
class JsonPreferencesStore : public PreferencesStore
{
public:
    // The file name defaults to preferences.json in QStandardPaths::AppConfigLocation.
    explicit JsonPreferencesStore(QString filePath = defaultFilePath());

    static QString defaultFilePath();

    bool setObject(const QVariant &value, const QString &key) override;
    bool setBool(bool value, const QString &key) override;
    QVariant object(const QString &key) const override;
    std::optional<QString> string(const QString &key) const override;
    QJsonValue json(const QString &key) const override;
    bool update(const QString &key,
                const std::function<QVariant(const QVariant &)> &change) override;
    QString writeError() const override { return m_writeError; }
    QString keepCopy() override;

    QString filePath() const { return m_filePath; }

private:
    struct Stamp
    {
        bool exists = false;
        qint64 size = -1;
        quint64 inode = 0;
        qint64 seconds = 0;
        qint64 nanoseconds = 0;
        bool operator==(const Stamp &) const = default;
    };

    Stamp stampNow() const;
    void load() const;
    // Reads the file again when it changed on disk, keeping the values not saved yet.
    void followDisk() const;
    bool write(const QString &key, const QJsonValue &value);
    bool writeLocked(const QString &key, const QJsonValue &value);

    QString m_filePath;
    mutable QJsonObject m_values;
    // What the file looked like when this store last read or wrote it.
    mutable Stamp m_stamp;
    // Keys changed here that have not reached the disk yet.
    QSet<QString> m_unsaved;
    QString m_writeError;
};
