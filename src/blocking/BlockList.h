// SPDX-FileCopyrightText: 2026 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "HostsRunResult.h"

#include <QAbstractListModel>
#include <QCoroTask>
#include <QJsonValue>
#include <QSet>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <functional>

class HostsRunQueue;
class PreferencesStore;

// The blocked-site list of the application: the only owner of the stored list, shown by
// every window, saved on every change. Adding and unblocking a single site run through
// the application's hosts queue; the list changes only when the run succeeded, and that
// outcome is recorded even when no window is left to show it.
class BlockList : public QAbstractListModel
{
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(int count READ count NOTIFY countChanged)
    Q_PROPERTY(QStringList sites READ sites NOTIFY countChanged)
    // Why the last add, unblock or save failed; empty once one succeeds.
    Q_PROPERTY(QString errorText READ errorText NOTIFY errorTextChanged)
    // Listed sites that are not in the hosts file yet (WaitingRole).
    Q_PROPERTY(int waitingCount READ waitingCount NOTIFY waitingChanged)

public:
    enum Role {
        SiteRole = Qt::UserRole + 1,
        // Why a stored entry blocks nothing ("Not blocked: contains '!'"); empty for a
        // host name. Hosts-file runs leave such entries out.
        ProblemRole,
        // Listed while the goals were complete, so not in the hosts file yet: the next
        // block of the whole list writes it. Stored (waitingKey), so every process knows.
        WaitingRole,
        // Removed from the account's list elsewhere while today's goals are not complete:
        // listed and blocked here until they are.
        RemovalWaitingRole,
    };

    static QString storageKey() { return QStringLiteral("blockedWebsites"); }
    // The listed sites that are not in the hosts file yet, as an array of texts (missing
    // or empty: none).
    static QString waitingKey() { return QStringLiteral("sitesNotBlockedYet"); }

    BlockList(PreferencesStore *preferences, HostsRunQueue *hostsQueue, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    int count() const { return int(m_sites.size()); }
    const QStringList &sites() const { return m_sites; }
    QString errorText() const { return m_errorText; }

    // Adds a typed site, normalised, at the end. With writeHostsNow its two hosts lines
    // (site and www.site) are written first and the site is listed only when that
    // succeeded; otherwise it is listed at once and the next re-block writes it.
    // False when nothing was added (empty after normalising, or the run failed).
    QCoro::Task<bool> addSite(QString typed, bool writeHostsNow, bool byUser = true);
    // Adds sites that are host names as listed (the account's list) in one hosts run when
    // writeHostsNow, and one save; not an edit of this computer's. False when the run
    // failed: then none was added.
    QCoro::Task<bool> addSites(QStringList sites, bool writeHostsNow);
    // Removes the row's site from the hosts file, then every equal entry from the list.
    QCoro::Task<bool> unblockSite(QString rowSite, bool byUser = true);

    // Removes every entry of the site without a hosts-file run: for a list whose lines
    // are not in the file (unblocked for the day).
    void forgetSite(const QString &site, bool byUser = true);

    // A block of the whole list succeeded: every listed site is in the hosts file.
    void markAllBlocked();
    int waitingCount() const;
    bool hasWaitingSites() const { return waitingCount() > 0; }
    // Writes a listed site that waits for the next block to the hosts file now. False
    // when the run failed: it stays waiting.
    QCoro::Task<bool> blockWaitingSite(QString site);

    // Reads the stored list again (start-up; another program changed it).
    void reload();
    // The sites whose removal elsewhere waits for today's goals.
    void setRemovalsWaiting(const QStringList &sites);
    bool removalWaiting(const QString &site) const { return m_removalsWaiting.contains(site); }
    bool hasRemovalsWaiting() const { return !m_removalsWaiting.isEmpty(); }

Q_SIGNALS:
    void countChanged();
    // A site was added or removed here by a request (not by reload()): the account's
    // cloud list follows.
    void sitesEdited();
    void siteAddedByUser(const QString &site);
    void errorTextChanged();
    void waitingChanged();

private:
    QStringList loadStored();
    QSet<QString> loadWaiting() const;
    // Applies `change` to the waiting sites as stored now and shows the outcome.
    void storeWaiting(const std::function<void(QSet<QString> &)> &change);
    void showWaiting(const QSet<QString> &waiting);
    // Applies `change` to the list as stored now and shows the outcome.
    void storeChange(const std::function<QStringList(QStringList)> &change);
    void show(const QStringList &sites);
    void append(const QString &site);
    void removeAll(const QString &site);
    void setErrorText(const QString &text);

    PreferencesStore *m_preferences;
    HostsRunQueue *m_hostsQueue;
    QStringList m_sites;
    // The stored list as loadStored() last read it: a reload that finds it so converts
    // nothing (every sync reloads a list of up to 10,000).
    QJsonValue m_loadedFrom;
    QSet<QString> m_waiting;
    QSet<QString> m_removalsWaiting;
    QString m_errorText;
};
