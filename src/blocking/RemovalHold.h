// SPDX-FileCopyrightText: 2027 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QSet>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <functional>

class BlockList;
class PreferencesStore;

// The way back from a row's Unblock: the site leaves the hosts file and the list at once,
// but its removal reaches the account (and so every other computer) only when the hold
// ends: its time has passed, another removal came, or the application quits. Until then
// undo() lists it again, and blocks it again when the list is blocked.
//
// The hold is stored (storageKey) before the site leaves the list, so that no Tarnwick
// process's sync takes the listed site's absence for a removal while it lasts; a hold left
// by a process that ended runs out by its time, and the next sync anywhere sends the
// delete. One hold at a time: a new removal ends the one before, as a desktop's "Undo"
// covers the last action.
class RemovalHold : public QObject
{
    Q_OBJECT
    QML_ANONYMOUS
    // The site whose removal is held, as listed; empty when none is.
    Q_PROPERTY(QString site READ site NOTIFY siteChanged)
    // The same as it reads on screen.
    Q_PROPERTY(QString displayName READ displayName NOTIFY siteChanged)

public:
    // {site: the UTC time its hold ends, ISO 8601} as JSON text, for every process's holds.
    static QString storageKey() { return QStringLiteral("removalsOnHold"); }
    static constexpr std::chrono::milliseconds defaultHoldTime = std::chrono::seconds(8);
    // The sites whose hold, by any process, has not run out at `now`.
    static QSet<QString> heldSites(const PreferencesStore &preferences, const QDateTime &now);

    RemovalHold(BlockList *blockList, PreferencesStore *preferences,
                std::chrono::milliseconds holdTime = defaultHoldTime, QObject *parent = nullptr);

    QString site() const { return m_site; }
    QString displayName() const;

    // Whether the list's lines are in the hosts file now: an undone removal is then
    // blocked again at once. Blocked when not set.
    void setListInHostsFile(std::function<bool()> listInHostsFile);

    // Takes the row's site out of the hosts file and the list (BlockList::unblockSite) and
    // holds its removal. False when the run failed: the site stays, and nothing is held.
    QCoro::Task<bool> removeSite(QString rowSite);
    // Lists the held site again (and blocks it when the list is blocked); the account
    // never lost it.
    Q_INVOKABLE void undo();
    // Ends the hold now: the removal goes on to the account.
    Q_INVOKABLE void commit();

Q_SIGNALS:
    void siteChanged();
    // The hold ended without an undo: the account's list follows now.
    void committed(const QString &site);
    // An undo listed the site again.
    void restored(const QString &site);

private:
    QCoro::Task<> restore(QString site);
    void store(const QString &site, const QDateTime &until);
    void setSite(const QString &site);

    BlockList *m_blockList;
    PreferencesStore *m_preferences;
    std::chrono::milliseconds m_holdTime;
    std::function<bool()> m_listInHostsFile;
    QTimer m_timer;
    QString m_site;
};
