// SPDX-FileCopyrightText: 2027 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QDate>
#include <QHash>
#include <QString>

#include <optional>

class PreferencesStore;

// The newest update time seen of each day's goal record, in this process and in the
// preferences (for every later Tarnwick process of the user; the last two days only). A
// relay or cache may answer a read with an earlier version of the record, one still
// complete from before an untick: such an answer is stale and decides nothing.
class RecordFreshness
{
public:
    // JSON text: {"seen": [{"path", "day" (ISO), "updateTime"}]}
    static QString storageKey() { return QStringLiteral("goalRecordsSeen"); }

    // preferences: may be null (this process only); outlives this.
    explicit RecordFreshness(PreferencesStore *preferences);

    // True when `updateTime` (the document's, as the server writes it) is older than one
    // already seen for the record at `path` (of `day`), or cannot be read; otherwise it is
    // noted as the newest seen. A document without an update time is not compared.
    bool isStale(const QString &path, QDate day, const QString &updateTime);
    // The same, for a version this program has just written: the next read must not be older.
    void note(const QString &path, QDate day, const QString &updateTime)
    {
        isStale(path, day, updateTime);
    }

    // The newest update time the preferences hold for the record at `path`.
    std::optional<QString> newestSeen(const QString &path) const;

    // -1, 0 or 1 as `a` is older than, the same as or newer than `b` (RFC 3339 in UTC with
    // up to nanoseconds); nullopt when either cannot be read.
    static std::optional<int> compare(const QString &a, const QString &b);

private:
    PreferencesStore *m_preferences;
    QHash<QString, QString> m_seen;
};
