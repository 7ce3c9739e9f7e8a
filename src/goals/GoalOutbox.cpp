// SPDX-FileCopyrightText: 2026 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "GoalOutbox.h"

#include "base/Logging.h"
#include "storage/PreferencesStore.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUuid>

namespace {

QString kindName(GoalChange::Kind kind)
{
    // There is no default, so a compiler can warn when a kind is added. The names are stored and
    // must match those in kindOf, or kept changes are left out when read back.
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
    // An unknown name is not mapped to a kind: guessing could apply the wrong change to a goal, so
    // parse leaves the entry out.
    return std::nullopt;
}

} // namespace

GoalOutbox::GoalOutbox(PreferencesStore *preferences) : m_preferences(preferences)
{
    Q_ASSERT(m_preferences);
    // Runs before any other use, so the first changes() already includes what the legacy key held.
    takeOverLegacy();
}

GoalOutbox::State GoalOutbox::parse(const QVariant &stored)
{
    State state;
    QJsonObject object;
    // Accepts every form the value can have in the preferences. Any other type, including the
    // invalid QVariant of an absent value, gives an empty state, as does text that is not a JSON
    // object.
    if (stored.typeId() == QMetaType::QVariantMap)
        object = QJsonObject::fromVariantMap(stored.toMap());
    else if (stored.typeId() == QMetaType::QJsonObject)
        object = stored.toJsonObject();
    // Earlier versions kept the same object as JSON text.
    else if (stored.typeId() == QMetaType::QString)
        object = QJsonDocument::fromJson(stored.toString().toUtf8()).object();
    else
        return state;
    // A missing or mistyped "changes" turns into an empty array, so the loop simply does not run;
    // the same holds for "dropped" below.
    for (const QJsonValue &value : object.value(QLatin1String("changes")).toArray()) {
        const QJsonObject change = value.toObject();
        Kept kept;
        kept.uid = change.value(QLatin1String("uid")).toString();
        kept.day = QDate::fromString(change.value(QLatin1String("day")).toString(), Qt::ISODate);
        const std::optional<GoalChange::Kind> kind =
            kindOf(change.value(QLatin1String("kind")).toString());
        kept.change.title = change.value(QLatin1String("title")).toString();
        kept.change.done = change.value(QLatin1String("done")).toBool();
        // A change needs account, day, kind and title to be sent. "done" is not checked: when
        // missing it reads as false.
        if (kept.uid.isEmpty() || !kept.day.isValid() || !kind || kept.change.title.isEmpty()) {
            qCWarning(lcGoals) << "A kept goal change could not be read and is left out:"
                               << QJsonDocument(change).toJson(QJsonDocument::Compact);
            continue;
        }
        kept.change.kind = *kind;
        state.changes.append(kept);
    }
    for (const QJsonValue &value : object.value(QLatin1String("dropped")).toArray()) {
        const QJsonObject note = value.toObject();
        const Dropped dropped{note.value(QLatin1String("id")).toString(),
                              note.value(QLatin1String("text")).toString()};
        if (!dropped.id.isEmpty() && !dropped.text.isEmpty())
            state.dropped.append(dropped);
    }
    return state;
}

QVariant GoalOutbox::serialized(const State &state)
{
    // An empty state is stored as an invalid QVariant rather than as an empty object; parse turns
    // it back into an empty state.
    if (state.changes.isEmpty() && state.dropped.isEmpty())
        return {};
    QJsonArray changes;
    for (const Kept &kept : state.changes)
        changes.append(QJsonObject{{QStringLiteral("uid"), kept.uid},
                                   {QStringLiteral("day"), kept.day.toString(Qt::ISODate)},
                                   {QStringLiteral("kind"), kindName(kept.change.kind)},
                                   {QStringLiteral("title"), kept.change.title},
                                   {QStringLiteral("done"), kept.change.done}});
    QJsonObject object{{QStringLiteral("changes"), changes}};
    // Written only when there are notes, while "changes" is written even when empty. So one note
    // and no changes gives an empty "changes" array beside a "dropped" array of one.
    if (!state.dropped.isEmpty()) {
        QJsonArray dropped;
        for (const Dropped &note : state.dropped)
            dropped.append(
                QJsonObject{{QStringLiteral("id"), note.id}, {QStringLiteral("text"), note.text}});
        object.insert(QStringLiteral("dropped"), dropped);
    }
    return QVariant(object);
}

bool GoalOutbox::update(const std::function<void(State &)> &change)
{
    // Every modification goes through here. The state is parsed from the value handed to the
    // callback, not from an earlier read, so changes stored by another process in the meantime are
    // kept. False means the result was not stored.
    return m_preferences->update(storageKey(), [&](const QVariant &stored) {
        State state = parse(stored);
        change(state);
        return serialized(state);
    });
}

QList<GoalOutbox::Kept> GoalOutbox::changes() const
{
    // Nothing is cached: each call parses the stored value again and so sees what other processes
    // have added or sent.
    return parse(m_preferences->object(storageKey())).changes;
}

bool GoalOutbox::holdsAnyOf(const QString &uid) const
{
    const QList<Kept> kept = changes();
    return std::any_of(kept.cbegin(), kept.cend(),
                       [&](const Kept &change) { return change.uid == uid; });
}

bool GoalOutbox::add(const Kept &kept)
{
    return update([&](State &state) {
        // A tick and an untick of the same goal: only the latest intent counts.
        state.changes.removeIf([&](const Kept &other) {
            // Titles are compared without regard to case. A tick of "Read" followed by an untick
            // of "read" for the same account and day leaves one entry, the untick, at the end of
            // the list. Adding and removing goals are not merged, since their order matters.
            return other.uid == kept.uid && other.day == kept.day &&
                   other.change.kind == GoalChange::Kind::SetDone &&
                   kept.change.kind == GoalChange::Kind::SetDone &&
                   other.change.title.compare(kept.change.title, Qt::CaseInsensitive) == 0;
        });
        state.changes.append(kept);
    });
}

bool GoalOutbox::remove(const Kept &kept)
{
    // A change that is no longer there is not an error: the state is then written back as it was.
    return update([&](State &state) { state.changes.removeOne(kept); });
}

bool GoalOutbox::drop(const Kept &kept, const QString &text)
{
    // Removing the change and adding its note happen in one update, so no other process can see
    // the change gone without its note.
    return update([&](State &state) {
        // Sent or dropped by another process meanwhile: not told again here.
        if (state.changes.removeOne(kept))
            state.dropped.append(Dropped{QUuid::createUuid().toString(QUuid::WithoutBraces), text});
    });
}

QList<GoalOutbox::Dropped> GoalOutbox::dropped() const
{
    return parse(m_preferences->object(storageKey())).dropped;
}

bool GoalOutbox::forgetDropped(const QStringList &ids)
{
    return update([&](State &state) {
        // An id that is no longer stored is passed over, so forgetting a note twice does no harm.
        state.dropped.removeIf([&](const Dropped &note) { return ids.contains(note.id); });
    });
}

QList<GoalOutbox::Dropped> GoalOutbox::takeDropped()
{
    QList<Dropped> taken;
    // The notes are copied and cleared inside the same update, so two processes taking them at
    // once do not both get the same note.
    const bool stored = update([&](State &state) {
        taken = state.dropped;
        state.dropped.clear();
    });
    // Not stored: still kept, so told again by the next run rather than never.
    return stored ? taken : QList<Dropped>{};
}

QString GoalOutbox::writeError() const
{
    return m_preferences->writeError();
}

// The earlier version kept the day's whole record as it was shown; only its ticks can be
// told apart from what was read, so they become intents, and nothing is unticked by them.
// The record is read under the outbox's lock; a process taking it over at the same time
// finds the same ticks already kept and adds none twice.
void GoalOutbox::takeOverLegacy()
{
    // Looked at first without an update, so that a start with nothing to take over writes nothing.
    if (!m_preferences->string(legacyKey()))
        return;
    const bool kept = update([&](State &state) {
        // Read again inside the update: another process may have finished the takeover since the
        // check above, and then the state stays as it is.
        const std::optional<QString> text = m_preferences->string(legacyKey());
        if (!text)
            return;
        const QJsonObject object = QJsonDocument::fromJson(text->toUtf8()).object();
        const QString uid = object.value(QLatin1String("uid")).toString();
        const QDate day =
            QDate::fromString(object.value(QLatin1String("day")).toString(), Qt::ISODate);
        for (const QJsonValue &value : object.value(QLatin1String("goals")).toArray()) {
            const QString title = value.toObject().value(QLatin1String("title")).toString();
            // With three goals of which two are done, two ticks are kept; the third was either not
            // ticked or unticked, which the record cannot tell.
            if (uid.isEmpty() || !day.isValid() || title.isEmpty() ||
                !value.toObject().value(QLatin1String("done")).toBool())
                continue;
            const Kept tick{uid, day, GoalChange{GoalChange::Kind::SetDone, title, true}};
            if (!state.changes.contains(tick))
                state.changes.append(tick);
        }
    });
    // The old record goes only after its ticks are stored. If that fails, or the process ends
    // before this step, the next start takes it over again, and the check for ticks already kept
    // prevents doubles.
    if (kept)
        m_preferences->update(legacyKey(), [](const QVariant &) { return QVariant(); });
}
