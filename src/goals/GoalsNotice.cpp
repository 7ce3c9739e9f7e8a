// SPDX-FileCopyrightText: 2027 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "GoalsNotice.h"

#include "storage/PreferencesStore.h"

#include <QDateTime>

namespace {

// Tells other processes that the goals moved by storing the current UTC time under one of two
// keys, and finds their news by comparing the stored values with those last seen. The constructor
// takes the values it finds as seen, so news counts from then on. Values are compared only for
// being different, not for which is later.
QString stampNow()
{
    return QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
}

} // namespace

GoalsNotice::GoalsNotice(PreferencesStore *preferences) : m_preferences(preferences)
{
    if (m_preferences) {
        m_seenChange = m_preferences->object(changedKey());
        m_seenReadElsewhere = m_preferences->object(readElsewhereKey());
    }
}

void GoalsNotice::noteChangeSaved()
{
    if (!m_preferences)
        return;
    m_seenChange = stampNow();
    m_preferences->setObject(m_seenChange, changedKey());
}

void GoalsNotice::noteReadElsewhere()
{
    if (m_preferences)
        m_preferences->setObject(stampNow(), readElsewhereKey());
}

GoalsNotice::News GoalsNotice::takeNews()
{
    if (!m_preferences)
        return News::None;
    const QVariant changed = m_preferences->object(changedKey());
    const QVariant readElsewhere = m_preferences->object(readElsewhereKey());
    const bool fromElsewhere = readElsewhere != m_seenReadElsewhere;
    m_seenReadElsewhere = readElsewhere;
    if (changed == m_seenChange && !fromElsewhere)
        return News::None;
    m_seenChange = changed;
    // When both keys moved, ReadElsewhere wins; both are already marked as seen, so the other is
    // not told later.
    return fromElsewhere ? News::ReadElsewhere : News::ChangedHere;
}
