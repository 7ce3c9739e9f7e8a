// SPDX-FileCopyrightText: 2027 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "RemovalHold.h"

#include "BlockList.h"
#include "SiteName.h"
#include "base/Logging.h"
#include "storage/PreferencesStore.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>

namespace {

QJsonObject holdsIn(const QVariant &stored)
{
    return QJsonDocument::fromJson(stored.toString().toUtf8()).object();
}

} // namespace

QSet<QString> RemovalHold::heldSites(const PreferencesStore &preferences, const QDateTime &now)
{
    QSet<QString> held;
    const QJsonObject holds = holdsIn(preferences.object(storageKey()));
    for (auto it = holds.begin(); it != holds.end(); ++it) {
        const QDateTime until = QDateTime::fromString(it.value().toString(), Qt::ISODateWithMs);
        if (until.isValid() && until > now)
            held.insert(it.key());
    }
    return held;
}

RemovalHold::RemovalHold(BlockList *blockList, PreferencesStore *preferences,
                         std::chrono::milliseconds holdTime, QObject *parent)
    : QObject(parent), m_blockList(blockList), m_preferences(preferences), m_holdTime(holdTime)
{
    Q_ASSERT(m_blockList && m_preferences);
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &RemovalHold::commit);
}

QString RemovalHold::displayName() const
{
    return SiteName::displayForm(m_site);
}

void RemovalHold::setListInHostsFile(std::function<bool()> listInHostsFile)
{
    m_listInHostsFile = std::move(listInHostsFile);
}

QCoro::Task<bool> RemovalHold::removeSite(QString rowSite)
{
    commit();
    const QString site = SiteName::normalized(rowSite);
    const auto until = [this] {
        return QDateTime::currentDateTimeUtc().addMSecs(m_holdTime.count());
    };
    // Held before the list loses it; held anew from when it is gone, however long the
    // administrator's prompt took.
    store(site, until());
    QPointer<RemovalHold> self(this);
    const bool removed = co_await m_blockList->unblockSite(rowSite, false);
    if (!self)
        co_return removed;
    if (!removed) {
        store(site, {});
        co_return false;
    }
    // A removal that came meanwhile ended this hold's place in the line: this one is last.
    commit();
    store(site, until());
    setSite(site);
    m_timer.start(m_holdTime);
    qCInfo(lcBlocking).noquote() << "Removed" << site << "here; the account follows in"
                                 << m_holdTime.count() << "ms unless it is undone";
    co_return true;
}

void RemovalHold::undo()
{
    if (m_site.isEmpty())
        return;
    const QString site = m_site;
    m_timer.stop();
    setSite(QString());
    restore(site);
}

QCoro::Task<> RemovalHold::restore(QString site)
{
    // Listed first, as not in the hosts file; only then is the hold given up, so that no
    // sync ever sees the site gone.
    QPointer<RemovalHold> self(this);
    co_await m_blockList->addSite(site, false, false);
    if (!self)
        co_return;
    store(site, {});
    qCInfo(lcBlocking).noquote() << "Undid the removal of" << site;
    Q_EMIT restored(site);
    // Blocking is always allowed: a list that is blocked gets the site's lines back now.
    if (!m_listInHostsFile || m_listInHostsFile())
        co_await m_blockList->blockWaitingSite(site);
}

void RemovalHold::commit()
{
    if (m_site.isEmpty())
        return;
    const QString site = m_site;
    m_timer.stop();
    setSite(QString());
    store(site, {});
    Q_EMIT committed(site);
}

void RemovalHold::store(const QString &site, const QDateTime &until)
{
    const bool stored = m_preferences->update(storageKey(), [&](const QVariant &before) {
        QJsonObject holds = holdsIn(before);
        const QDateTime now = QDateTime::currentDateTimeUtc();
        // Holds that ran out (a process that ended during one) are over.
        for (auto it = holds.begin(); it != holds.end();) {
            const QDateTime end = QDateTime::fromString(it.value().toString(), Qt::ISODateWithMs);
            if (!end.isValid() || end <= now)
                it = holds.erase(it);
            else
                ++it;
        }
        if (until.isValid())
            holds.insert(site, until.toString(Qt::ISODateWithMs));
        else
            holds.remove(site);
        return QVariant(QString::fromUtf8(QJsonDocument(holds).toJson(QJsonDocument::Compact)));
    });
    if (!stored)
        qCWarning(lcBlocking) << "The held removal could not be stored:"
                              << m_preferences->writeError();
}

void RemovalHold::setSite(const QString &site)
{
    if (m_site == site)
        return;
    m_site = site;
    Q_EMIT siteChanged();
}
