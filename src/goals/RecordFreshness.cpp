// SPDX-FileCopyrightText: 2027 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "RecordFreshness.h"

#include "base/Logging.h"
#include "storage/PreferencesStore.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

namespace {

// Seconds since the epoch and nanoseconds of an update time.
std::optional<std::pair<qint64, qint64>> parse(const QString &text)
{
    // yyyy-MM-ddTHH:mm:ss[.f{1,9}]Z
    if (text.size() < 20 || !text.endsWith(QLatin1Char('Z')))
        return std::nullopt;
    // The first 19 characters are the date and time down to the second. The Z put back after them
    // makes Qt read them as UTC.
    const QDateTime seconds = QDateTime::fromString(text.left(19) + QLatin1Char('Z'), Qt::ISODate);
    if (!seconds.isValid())
        return std::nullopt;
    // What stands between the seconds and the Z: in "2026-12-15T08:30:00.25Z", 23 characters long,
    // it is the three characters ".25".
    const QString fraction = text.mid(19, text.size() - 20);
    qint64 nanos = 0;
    if (!fraction.isEmpty()) {
        if (!fraction.startsWith(QLatin1Char('.')) || fraction.size() < 2 || fraction.size() > 10)
            return std::nullopt;
        const QString digits = fraction.mid(1);
        if (!std::all_of(digits.cbegin(), digits.cend(), [](QChar c) { return c.isDigit(); }))
            return std::nullopt;
        // Filled with zeros on the right, .25 becomes 250000000 and .3 becomes 300000000. As bare
        // numbers, 25 would wrongly come after 3.
        nanos = digits.leftJustified(9, QLatin1Char('0')).toLongLong();
    }
    return std::pair{seconds.toSecsSinceEpoch(), nanos};
}

// `path` identifies the record; `day` serves only to choose which entries textOf() keeps.
struct Entry
{
    QString path;
    QDate day;
    QString updateTime;
};

// Missing or malformed text gives an empty list. An incomplete entry is skipped, and so is gone
// from the text once isStale() writes the list again.
QList<Entry> entriesOf(const QVariant &stored)
{
    QList<Entry> entries;
    const QJsonArray seen = QJsonDocument::fromJson(stored.toString().toUtf8())
                                .object()
                                .value(QLatin1String("seen"))
                                .toArray();
    for (const QJsonValue &value : seen) {
        const QJsonObject object = value.toObject();
        Entry entry{object.value(QLatin1String("path")).toString(),
                    QDate::fromString(object.value(QLatin1String("day")).toString(), Qt::ISODate),
                    object.value(QLatin1String("updateTime")).toString()};
        if (!entry.path.isEmpty() && entry.day.isValid() && !entry.updateTime.isEmpty())
            entries.append(entry);
    }
    return entries;
}

// The entries of the two newest days only: older days are never decided again.
QString textOf(QList<Entry> entries)
{
    // Counts the days that occur in the entries, not calendar days. With entries of the 10th, 14th
    // and 15th, the 10th has index 2 and goes. An entry added for a day older than two others is
    // dropped in the same write.
    QList<QDate> days;
    for (const Entry &entry : entries)
        if (!days.contains(entry.day))
            days.append(entry.day);
    std::sort(days.begin(), days.end(), std::greater<>());
    entries.removeIf([&](const Entry &entry) { return days.indexOf(entry.day) > 1; });
    QJsonArray seen;
    for (const Entry &entry : entries)
        seen.append(QJsonObject{{QStringLiteral("path"), entry.path},
                                {QStringLiteral("day"), entry.day.toString(Qt::ISODate)},
                                {QStringLiteral("updateTime"), entry.updateTime}});
    return QString::fromUtf8(
        QJsonDocument(QJsonObject{{QStringLiteral("seen"), seen}}).toJson(QJsonDocument::Compact));
}

} // namespace

RecordFreshness::RecordFreshness(PreferencesStore *preferences) : m_preferences(preferences) {}

// Compares seconds first, then nanoseconds. Comparing the texts would fail, since "08:30:00Z"
// sorts after "08:30:00.5Z" although it is earlier.
std::optional<int> RecordFreshness::compare(const QString &a, const QString &b)
{
    const auto left = parse(a);
    const auto right = parse(b);
    if (!left || !right)
        return std::nullopt;
    return *left < *right ? -1 : *left == *right ? 0 : 1;
}

std::optional<QString> RecordFreshness::newestSeen(const QString &path) const
{
    if (!m_preferences)
        return std::nullopt;
    for (const Entry &entry : entriesOf(m_preferences->object(storageKey())))
        if (entry.path == path)
            return entry.updateTime;
    return std::nullopt;
}

bool RecordFreshness::isStale(const QString &path, QDate day, const QString &updateTime)
{
    if (updateTime.isEmpty())
        return false;
    // Turned away before anything is noted, so that m_seen holds only times compare() can read.
    if (!parse(updateTime))
        return true;
    // Older than the newest seen here: stale, whatever the preferences say.
    const QString known = m_seen.value(path);
    // An equal time is not stale, as the same version may be read many times.
    if (!known.isEmpty() && compare(updateTime, known).value_or(-1) < 0)
        return true;
    // Noted before the preferences are asked, so this process can still compare later answers when
    // there is no store or it cannot be written.
    m_seen.insert(path, updateTime);
    if (!m_preferences)
        return false;
    bool stale = false;
    // Read and written under the store's lock: another process may note a newer one at once.
    const bool stored = m_preferences->update(storageKey(), [&](const QVariant &value) {
        QList<Entry> entries = entriesOf(value);
        const auto it = std::find_if(entries.begin(), entries.end(),
                                     [&](const Entry &entry) { return entry.path == path; });
        if (it == entries.end()) {
            entries.append(Entry{path, day, updateTime});
        } else if (compare(updateTime, it->updateTime).value_or(1) < 0) {
            stale = true;
            // Another process has seen a newer version. Taking over its time lets this process
            // refuse the old one from memory next time.
            m_seen.insert(path, it->updateTime);
        } else {
            // Also reached when the stored time cannot be read: value_or(1) then counts the new
            // one as newer, so a damaged entry is replaced.
            it->updateTime = updateTime;
        }
        return QVariant(textOf(entries));
    });
    // A failed write does not change the answer; m_seen still serves this process.
    if (!stored)
        qCWarning(lcGoals).noquote()
            << "The newest goal record seen could not be kept:" << m_preferences->writeError();
    return stale;
}
