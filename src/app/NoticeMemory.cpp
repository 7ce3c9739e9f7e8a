// SPDX-FileCopyrightText: 2027 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "NoticeMemory.h"

#include <QStandardPaths>

namespace {

// Keeps a pair for each kind, the fact last said and the id of its notification, under the kind's
// own key in a JSON store. Readers and writers both pass the stored value through entry(), so a
// missing pair reads as an empty fact and id 0. Each writer replaces only its own half: claim()
// and forget() the fact, setId() the id. A poster claims first and sets the id once the service
// has given one.
QString key(NoticeMemory::Kind kind)
{
    switch (kind) {
    case NoticeMemory::Kind::GoalsDone:
        return QStringLiteral("goalsDone");
    case NoticeMemory::Kind::BlockedAgain:
        return QStringLiteral("blockedAgain");
    case NoticeMemory::Kind::NotSaved:
        return QStringLiteral("notSaved");
    }
    return {};
}

// Stored as [fact, id].
QVariantList entry(const QVariant &stored)
{
    // A missing value becomes an empty list and is filled up to an empty text and 0.0; a list of
    // one gets only the 0.0. So at(0) and at(1) exist for the callers.
    QVariantList list = stored.toList();
    while (list.size() < 2)
        list.append(list.isEmpty() ? QVariant(QString()) : QVariant(0.0));
    return list;
}

} // namespace

QString NoticeMemory::defaultPath()
{
    // Qt answers only a runtime directory that is the user's alone; without one, the
    // preferences' folder, never a folder that others can write to.
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (runtime.isEmpty())
        return QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation) +
               QStringLiteral("/notices.json");
    return runtime + QStringLiteral("/tarnwick/notices.json");
}

NoticeMemory::NoticeMemory(QString path) : m_store(std::move(path)) {}

NoticeDecision::Said NoticeMemory::said() const
{
    NoticeDecision::Said said;
    // The loop counter is cast to Kind, so the enumerators must stay 0 to kindCount - 1 without
    // gaps.
    for (int kind = 0; kind < NoticeDecision::kindCount; ++kind)
        said[size_t(kind)] = fact(Kind(kind));
    return said;
}

QString NoticeMemory::fact(Kind kind) const
{
    return entry(m_store.object(key(kind))).at(0).toString();
}

quint32 NoticeMemory::id(Kind kind) const
{
    // JSON numbers are doubles, which hold each 32-bit id exactly.
    return quint32(entry(m_store.object(key(kind))).at(1).toDouble());
}

bool NoticeMemory::claim(Kind kind, const QString &fact)
{
    bool claimed = false;
    m_store.update(key(kind), [&](const QVariant &stored) {
        QVariantList list = entry(stored);
        // Compared and written within one update, so of two processes with the same fact only the
        // first gets true.
        claimed = list.at(0).toString() != fact;
        list[0] = fact;
        return QVariant(list);
    });
    return claimed;
}

void NoticeMemory::setId(Kind kind, quint32 id)
{
    m_store.update(key(kind), [id](const QVariant &stored) {
        QVariantList list = entry(stored);
        list[1] = double(id);
        return QVariant(list);
    });
}

void NoticeMemory::forget(Kind kind)
{
    m_store.update(key(kind), [](const QVariant &stored) {
        QVariantList list = entry(stored);
        list[0] = QString();
        return QVariant(list);
    });
}
