// SPDX-FileCopyrightText: 2026 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "SyncedSiteRecord.h"

#include <QCoroTask>
#include <QDate>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <functional>

class AccountService;
class BlockList;
class FirestoreClient;
class PreferencesStore;

// Keeps the local site list (the hosts file's source) and the account's cloud list
// (Users/<uid>/BlockedWebsites/<site>, one document per site) following each other.
//
// The preferences keep the cloud list as this computer last saw it (syncedKey: each site
// with its document's update time). Against that, a site only here was added here (it is
// uploaded, also days later), a site only there was added elsewhere (it is listed and
// blocked here), a synced site gone from the cloud was removed elsewhere (it is unblocked
// here), and a synced site gone from here was removed here (its document is deleted, but
// only if nobody wrote it since: an add and a remove at about the same time end blocked).
//
// A different account than the one this computer last followed does not get the sites of
// this computer before someone said so (askToKeep).
class SiteListSync : public QObject
{
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(bool running READ running NOTIFY runningChanged)
    // The last sync's failure, one line; empty after a sync that worked.
    Q_PROPERTY(QString errorText READ errorText NOTIFY errorTextChanged)
    // Another account's sites are on this computer: keep them for this one too, or not?
    Q_PROPERTY(bool askToKeep READ askToKeep NOTIFY askToKeepChanged)
    Q_PROPERTY(int sitesToKeep READ sitesToKeep NOTIFY askToKeepChanged)

public:
    // The synced record (SyncedSiteRecord).
    static QString syncedKey() { return QStringLiteral("syncedWebsites"); }
    // In Users/<uid>: grows by one in the same commit as every add or removal of this
    // program, so that a sync with nothing new reads one document, not the list. Trusted
    // only as an integer below the largest (which an increment cannot pass), never below one
    // read before: anything else means a whole read at every sync.
    static QString versionField() { return QStringLiteral("sitesVersion"); }
    // Documents per query request.
    static constexpr int pageSize = 300;
    // As many sites as the hosts helper blocks for one user (two names each).
    static constexpr int maxSites = 10000;
    // Pages of one whole read: a longer list could not be blocked anyway, and a server that
    // keeps sending pages must not keep the sync going.
    static constexpr int maxPages = (maxSites + pageSize - 1) / pageSize + 1;
    // Writes per commit (the service's limit is 500).
    static constexpr int writesPerCommit = 300;
    // Rounds of one sync against a list that keeps changing on the server.
    static constexpr int maxRounds = 4;

    struct Outcome
    {
        QString error;
        QStringList addedHere;
        QStringList removedHere;
        QStringList uploaded;
        QStringList deletedThere;
        // Removed elsewhere, but listed and blocked here until today's goals are complete.
        QStringList waitingForGoals;
        // Nothing was done: the question about another account's sites is open.
        bool asking = false;
        // List requests made.
        int pages = 0;
        // The list was not read: its version said nothing changed.
        bool unchanged = false;
    };

    SiteListSync(AccountService *accounts, FirestoreClient *client, BlockList *blockList,
                 PreferencesStore *preferences, QObject *parent = nullptr);

    bool running() const { return m_running; }
    QString errorText() const { return m_errorText; }
    bool askToKeep() const { return !m_askingUid.isEmpty(); }
    int sitesToKeep() const;
    // The list here was last synced for another account than the signed-in one and is not
    // empty: until someone answers askToKeep, its sites are that account's. Read from the
    // stored record, so known before any sync of this process.
    bool holdsAnotherAccountsSites() const;
    // What a command says while askToKeep waits for an answer in the window.
    static QString keptForAnotherAccountLine();

    // Whether the hosts file holds the listed sites now: sites from the cloud are then
    // written at once, and sites removed elsewhere are unblocked through the helper
    // (otherwise they are only listed or dropped). Blocked when not set.
    void setListInHostsFile(std::function<bool()> listInHostsFile);
    // Whether a site may leave the hosts file now (today's goals are complete): a removal
    // made elsewhere, or a "don't keep" of another account's sites, waits for it. Never,
    // when not set.
    void setMayUnblock(std::function<bool()> mayUnblock);
    // Whether the hosts file holds a line of the site now (readable without an
    // administrator): a site removed elsewhere whose lines are not there is only dropped
    // from the list, with no run and no prompt. Asked only when the list is in the file.
    void setHostsFileHolds(std::function<bool(const QString &site)> holds);
    // The day the gate counts in (the server's day, in the system's time zone): the list is
    // read whole once in each. The UTC day when not set; never the process's TZ.
    void setToday(std::function<QDate()> today);

    // One sync; while one runs, waits for it to end and run once more. writeAddedNow: sites added
    // elsewhere are written at once when the list is in the hosts file; without it they wait for
    // the next block of the list (the daily pass that follows).
    QCoro::Task<Outcome> sync(bool writeAddedNow = true);
    // For QML and signals: a sync, not waited for.
    Q_INVOKABLE void syncSoon();
    // The answer to askToKeep: keep this computer's sites for the signed-in account too
    // (they are uploaded), or not (the account's own list replaces them here).
    Q_INVOKABLE void keepSitesForThisAccount(bool keep);

Q_SIGNALS:
    void runningChanged();
    void errorTextChanged();
    void askToKeepChanged();
    // A sync (and any asked for while it ran) ended.
    void syncFinished();

private:
    QCoro::Task<Outcome> syncOnce(bool writeAddedNow);
    QString currentUid() const;
    SyncedSiteRecord readSynced() const;
    // Whether `here` names the record's sites, each once, and no other.
    bool listedAsSynced(const SyncedSiteRecord &synced, const QStringList &here);
    // Stores the record as it is, but for sites added here since the sync began.
    void storeSynced(SyncedSiteRecord synced);
    QStringList localSites() const;
    // The document id of each site whose document is named in another form (upper case,
    // a trailing dot, Unicode): a delete must name the document as it is.
    QMap<QString, QString> m_cloudIds;
    void setRunning(bool running);
    void setErrorText(const QString &text);
    void setAsking(const QString &uid);

    AccountService *m_accounts;
    FirestoreClient *m_client;
    BlockList *m_blockList;
    PreferencesStore *m_preferences;
    std::function<bool()> m_listInHostsFile;
    std::function<bool()> m_mayUnblock;
    std::function<bool(const QString &)> m_hostsFileHolds;
    std::function<QDate()> m_today;
    bool m_running = false;
    bool m_again = false;
    QString m_errorText;
    QString m_askingUid;
    Outcome m_lastOutcome;
    QSet<QString> m_userAdded;
    // Sites whose upload went out without a known outcome, with their document's update time
    // when it went (empty: there was none).
    QMap<QString, QString> m_uploadsSent;
    // The last record whose sites were found to be the list here, and that list: most syncs
    // find both as they were (the same values, compared without a look at each site).
    SyncedSiteRecord m_matchedRecord;
    QStringList m_matchedList;
};
