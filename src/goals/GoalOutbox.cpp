// SPDX-FileCopyrightText: 2026 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "GoalOutbox.h"

#include "base/Logging.h"
#include "storage/PreferencesStore.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// Keeps pending goal changes as one JSON text in the preferences. Nothing is cached: changes()
// parses the stored text on each call, and add and remove edit that fresh list and hand the whole
// of it to store, which writes the text anew. kindName and kindOf turn a change's kind into its
// stored word and back, so they must stay in step: a word that kindOf does not know makes
// changes() leave the entry out. The constructor first turns a record under the legacy key into
// changes, so callers find its ticks in the same list.
QString kindName(GoalChange::Kind kind)
{
    switch (kind) {
    case GoalChange::Kind::Add:
        return QStringLiteral("add");
    case GoalChange::Kind::Remove:
        return QStringLiteral("remove");
    case GoalChange::Kind::SetDone:
        break;
    }
    return QStringLiteral("done");
}

std::optional<GoalChange::Kind> kindOf(const QString &name)
{
    if (name == QLatin1String("add"))
        return GoalChange::Kind::Add;
    if (name == QLatin1String("remove"))
        return GoalChange::Kind::Remove;
    if (name == QLatin1String("done"))
        return GoalChange::Kind::SetDone;
    return std::nullopt;
}

} // namespace

// The store is not owned and has to outlive the outbox, since every read and write goes through
// it.
GoalOutbox::GoalOutbox(PreferencesStore *preferences) : m_preferences(preferences)
{
    Q_ASSERT(m_preferences);
    takeOverLegacy();
}

QList<GoalOutbox::Kept> GoalOutbox::changes() const
{
    QList<Kept> changes;
    const std::optional<QString> text = m_preferences->string(storageKey());
    if (!text)
        return changes;
    // Text that is not the expected JSON gives an empty array at this point, so it counts as no
    // changes rather than as an error.
    const QJsonArray stored =
        QJsonDocument::fromJson(text->toUtf8()).object().value(QLatin1String("changes")).toArray();
    for (const QJsonValue &value : stored) {
        const QJsonObject object = value.toObject();
        Kept kept;
        kept.uid = object.value(QLatin1String("uid")).toString();
        kept.day = QDate::fromString(object.value(QLatin1String("day")).toString(), Qt::ISODate);
        const std::optional<GoalChange::Kind> kind =
            kindOf(object.value(QLatin1String("kind")).toString());
        kept.change.title = object.value(QLatin1String("title")).toString();
        kept.change.done = object.value(QLatin1String("done")).toBool();
        // Each field but "done" is required; a missing "done" reads as false. As add and remove
        // store the list returned here, an entry left out is gone from the preferences after their
        // next write.
        if (kept.uid.isEmpty() || !kept.day.isValid() || !kind || kept.change.title.isEmpty()) {
            qCWarning(lcGoals) << "A kept goal change could not be read and is left out:"
                               << QJsonDocument(object).toJson(QJsonDocument::Compact);
            continue;
        }
        kept.change.kind = *kind;
        changes.append(kept);
    }
    return changes;
}

bool GoalOutbox::holdsAnyOf(const QString &uid) const
{
    const QList<Kept> kept = changes();
    return std::any_of(kept.cbegin(), kept.cend(),
                       [&](const Kept &change) { return change.uid == uid; });
}

bool GoalOutbox::add(const Kept &kept)
{
    // Only a SetDone replaces a SetDone, and only for the same account and day. With "tick Walk"
    // stored, adding "untick walk" leaves just the untick, at the end of the list. Add and Remove
    // entries all stay, in the order they were made.
    QList<Kept> all = changes();
    // A tick and an untick of the same goal: only the latest intent counts.
    all.removeIf([&](const Kept &other) {
        return other.uid == kept.uid && other.day == kept.day &&
               other.change.kind == GoalChange::Kind::SetDone &&
               kept.change.kind == GoalChange::Kind::SetDone &&
               other.change.title.compare(kept.change.title, Qt::CaseInsensitive) == 0;
    });
    all.append(kept);
    return store(all);
}

bool GoalOutbox::remove(const Kept &kept)
{
    QList<Kept> all = changes();
    // A change that is no longer there counts as removed, and nothing is written. The match is
    // exact, unlike in add: uid, day, kind, title with its case, and done must all be equal.
    if (!all.removeOne(kept))
        return true;
    return store(all);
}

QString GoalOutbox::writeError() const
{
    return m_preferences->writeError();
}

bool GoalOutbox::store(const QList<Kept> &changes)
{
    // An empty list is stored as an invalid QVariant, not as an object with an empty array.
    if (changes.isEmpty())
        return m_preferences->setObject(QVariant(), storageKey());
    QJsonArray stored;
    for (const Kept &kept : changes)
        stored.append(QJsonObject{{QStringLiteral("uid"), kept.uid},
                                  {QStringLiteral("day"), kept.day.toString(Qt::ISODate)},
                                  {QStringLiteral("kind"), kindName(kept.change.kind)},
                                  {QStringLiteral("title"), kept.change.title},
                                  {QStringLiteral("done"), kept.change.done}});
    const QJsonObject object{{QStringLiteral("changes"), stored}};
    return m_preferences->setObject(
        QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact)), storageKey());
}

// The earlier version kept the day's whole record as it was shown; only its ticks can be
// told apart from what was read, so they become intents, and nothing is unticked by them.
void GoalOutbox::takeOverLegacy()
{
    const std::optional<QString> text = m_preferences->string(legacyKey());
    if (!text)
        return;
    const QJsonObject object = QJsonDocument::fromJson(text->toUtf8()).object();
    const QString uid = object.value(QLatin1String("uid")).toString();
    const QDate day = QDate::fromString(object.value(QLatin1String("day")).toString(), Qt::ISODate);
    QList<Kept> all = changes();
    for (const QJsonValue &value : object.value(QLatin1String("goals")).toArray()) {
        const QString title = value.toObject().value(QLatin1String("title")).toString();
        // Without a uid or a valid day every goal is skipped. A record with Walk done and Read
        // open adds one change, a tick of Walk.
        if (uid.isEmpty() || !day.isValid() || title.isEmpty() ||
            !value.toObject().value(QLatin1String("done")).toBool())
            continue;
        all.append(Kept{uid, day, GoalChange{GoalChange::Kind::SetDone, title, true}});
    }
    // The legacy key is cleared only after the changes are stored, so a failed write keeps the
    // ticks for the next start. It is cleared even when no tick was found.
    if (store(all))
        m_preferences->setObject(QVariant(), legacyKey());
}
