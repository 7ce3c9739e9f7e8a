// SPDX-FileCopyrightText: 2026 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "SiteListSync.h"

#include "BlockList.h"
#include "RemovalHold.h"
#include "SiteListPlan.h"
#include "SiteName.h"
#include "accounts/AccountService.h"
#include "base/Logging.h"
#include "cloud/FirestoreClient.h"
#include "cloud/FirestoreValue.h"
#include "helper/Verbs.h"
#include "storage/PreferencesStore.h"

#include <QCoroSignal>
#include <QDate>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QSet>
#include <QUrl>

#include <limits>

static_assert(2 * SiteListSync::maxSites == Verbs::maxRecordedNames,
              "the sites of one list, each blocked by two names, as the helper records them");

namespace {

QString userPath(const QString &uid)
{
    return QStringLiteral("Users/") + uid;
}

QString blockedWebsitesId()
{
    return QStringLiteral("BlockedWebsites");
}

QString collectionPath(const QString &uid)
{
    return userPath(uid) + QLatin1Char('/') + blockedWebsitesId();
}

// Counts the list's changes: every commit that adds or removes a document carries it.
FirestoreClient::Write versionBump(const QString &uid)
{
    FirestoreClient::Write write;
    write.documentPath = userPath(uid);
    write.incrementFields = {SiteListSync::versionField()};
    return write;
}

// Users/<uid>'s word on the list's version, and whether it may spare a whole read.
struct VersionRead
{
    // The integer as the server wrote it; empty when there is none or it is no integer.
    QString text;
    // Present, but no integer (a double, a string) or out of range.
    bool malformed = false;
    bool atMaximum = false;
};

VersionRead versionOf(const FirestoreClient::Result &user)
{
    VersionRead read;
    const QJsonValue value =
        FirestoreValue::fieldsOf(user.json).value(SiteListSync::versionField());
    if (value.isUndefined())
        return read;
    const QJsonValue integer = value.toObject().value(QLatin1String("integerValue"));
    bool ok = false;
    const qint64 number = integer.toString().toLongLong(&ok);
    if (!integer.isString() || !ok || number < 0) {
        read.malformed = true;
        return read;
    }
    read.text = QString::number(number);
    read.atMaximum = number == std::numeric_limits<qint64>::max();
    return read;
}

// Below the highest version read before (a missing one is below any).
bool versionBelow(const QString &version, const QString &highest)
{
    return !highest.isEmpty() && (version.isEmpty() || version.toLongLong() < highest.toLongLong());
}

QString largerVersion(const QString &version, const QString &highest)
{
    return versionBelow(highest, version) ? version : highest;
}

// Stored as the version last synced when the next sync must read the list: no version the
// server holds reads as this.
QString readWholeNextTime()
{
    return QStringLiteral("read again");
}

QString distrust(const VersionRead &version, const QString &highest)
{
    if (version.malformed)
        return QStringLiteral("no integer");
    if (version.atMaximum)
        return QStringLiteral("at its largest");
    return QStringLiteral("%1, below %2 read before")
        .arg(version.text.isEmpty() ? QStringLiteral("missing") : version.text, highest);
}

// A site's document: its id is the site, as checked and normalised. Written only over the
// document as read (`readTime` its update time; empty: none), so that a
// commit sent again after an answer that never came is refused instead of written twice.
FirestoreClient::Write uploadOf(const QString &uid, const QString &site, const QString &readTime)
{
    FirestoreClient::Write write;
    write.documentPath = collectionPath(uid) + QLatin1Char('/') + site;
    write.serverTimeFields = {QStringLiteral("addedAt")};
    write.expectedUpdateTime = readTime;
    write.expectMissing = readTime.isEmpty();
    return write;
}

// Deletes the site's document if it is still as last read.
QList<FirestoreClient::Write> deletionOf(const QString &uid, const QString &site,
                                         const QString &updateTime, bool countVersion)
{
    FirestoreClient::Write write;
    write.documentPath = collectionPath(uid) + QLatin1Char('/') + site;
    write.deleteDocument = true;
    write.expectedUpdateTime = updateTime;
    QList<FirestoreClient::Write> writes{write};
    if (countVersion)
        writes.append(versionBump(uid));
    return writes;
}

// Out of the coroutines: GCC 12 cannot keep literals and braced temporaries in their frames.
QStringList addedAtOnly()
{
    return {QStringLiteral("addedAt")};
}

// Only entries that are site names as this program writes them go to the cloud and come
// from it; a document of another shape is nobody's site.
bool isSite(const QString &entry)
{
    const SiteName::Checked checked = SiteName::check(entry);
    return checked.ok() && checked.host == entry;
}

// The site a document's id names: as this program writes it, or in another form of the same
// name that other software may write (upper case, a trailing dot, Unicode, a leading
// "www."), reduced as a typed site is. Empty for an id that names no site (words, an
// address, a port or path).
QString siteOfId(const QString &id)
{
    if (isSite(id))
        return id;
    if (id.contains(QLatin1Char(':')) || id.contains(QLatin1Char('/')) ||
        id.contains(QLatin1Char(' ')))
        return {};
    QString name = id;
    if (name.endsWith(QLatin1Char('.')))
        name.chop(1);
    const SiteName::Checked checked = SiteName::check(name);
    return checked.ok() && isSite(checked.host) ? checked.host : QString();
}

// Site and update time of each document of a list page, and the id of each document named
// in another form (a delete must name it as it is).
void readPage(const QJsonArray &documents, QMap<QString, QString> &cloud,
              QMap<QString, QString> &ids)
{
    for (const QJsonValue &value : documents) {
        const QJsonObject document = value.toObject();
        const QString id = QUrl::fromPercentEncoding(document.value(QLatin1String("name"))
                                                         .toString()
                                                         .section(QLatin1Char('/'), -1)
                                                         .toUtf8());
        const QString site = siteOfId(id);
        if (site.isEmpty()) {
            qCWarning(lcBlocking) << "Left out a cloud list entry that is no site name:" << id;
            continue;
        }
        if (site != id) {
            // Both forms there: the document in this program's form stands for the site.
            if (cloud.contains(site) && !ids.contains(site))
                continue;
            ids.insert(site, id);
        } else {
            ids.remove(site);
        }
        cloud.insert(site, document.value(QLatin1String("updateTime")).toString());
    }
}

QString syncFailed(const QString &why)
{
    return QCoreApplication::translate("SiteListSync", "The site list could not be synced: %1")
        .arg(why);
}

QList<FirestoreClient::Write> uploadsOf(const QString &uid, const QStringList &sites,
                                        const QMap<QString, QString> &readTimes, bool countVersion)
{
    QList<FirestoreClient::Write> writes;
    for (const QString &site : sites)
        writes.append(uploadOf(uid, site, readTimes.value(site)));
    if (countVersion)
        writes.append(versionBump(uid));
    return writes;
}

} // namespace

SiteListSync::SiteListSync(AccountService *accounts, FirestoreClient *client, BlockList *blockList,
                           PreferencesStore *preferences, QObject *parent)
    : QObject(parent), m_accounts(accounts), m_client(client), m_blockList(blockList),
      m_preferences(preferences)
{
    connect(m_blockList, &BlockList::siteAddedByUser, this, [this](const QString &site) {
        m_userAdded.insert(site);
        // Added here again: from now on an upload, not a site removed elsewhere.
        if (!readSynced().contains(site))
            return;
        const bool stored = m_preferences->update(syncedKey(), [&site](const QVariant &now) {
            SyncedSiteRecord synced = SyncedSiteRecord::fromStored(now);
            return synced.remove(site) ? synced.toStored() : now;
        });
        if (!stored)
            qCWarning(lcBlocking) << "The synced site list could not be stored:"
                                  << m_preferences->writeError();
    });
    connect(m_blockList, &BlockList::sitesEdited, this, [this] { syncSoon(); });
}

int SiteListSync::sitesToKeep() const
{
    return askToKeep() ? int(localSites().size()) : 0;
}

QString SiteListSync::keptForAnotherAccountLine()
{
    return QStringLiteral("The websites on this computer were kept for another account: open "
                          "Tarnwick to choose whether this account keeps them too. Until then "
                          "they stay blocked.");
}

bool SiteListSync::holdsAnotherAccountsSites() const
{
    const QString uid = currentUid();
    if (uid.isEmpty())
        return false;
    const QString syncedUid = readSynced().uid;
    return !syncedUid.isEmpty() && syncedUid != uid && !localSites().isEmpty();
}

void SiteListSync::setListInHostsFile(std::function<bool()> listInHostsFile)
{
    m_listInHostsFile = std::move(listInHostsFile);
}

void SiteListSync::setMayUnblock(std::function<bool()> mayUnblock)
{
    m_mayUnblock = std::move(mayUnblock);
}

void SiteListSync::setHostsFileHolds(std::function<bool(const QString &)> holds)
{
    m_hostsFileHolds = std::move(holds);
}

void SiteListSync::setToday(std::function<QDate()> today)
{
    m_today = std::move(today);
}

QString SiteListSync::currentUid() const
{
    const std::optional<SignedInAccount> account = m_accounts->currentAccount();
    return account ? account->accountId : QString();
}

QStringList SiteListSync::localSites() const
{
    QStringList sites;
    QSet<QString> seen;
    for (const QString &entry : m_blockList->sites())
        if (isSite(entry) && !seen.contains(entry)) {
            seen.insert(entry);
            sites.append(entry);
        }
    return sites;
}

bool SiteListSync::listedAsSynced(const SyncedSiteRecord &synced, const QStringList &here)
{
    if (synced.sameSites(m_matchedRecord) && here == m_matchedList)
        return true;
    if (!synced.holdsExactly(here))
        return false;
    m_matchedRecord = synced;
    m_matchedList = here;
    return true;
}

SyncedSiteRecord SiteListSync::readSynced() const
{
    return SyncedSiteRecord::fromStored(m_preferences->json(syncedKey()));
}

void SiteListSync::storeSynced(SyncedSiteRecord synced)
{
    for (const QString &site : std::as_const(m_userAdded))
        synced.remove(site);
    const QVariant stored = synced.toStored();
    // The file is not written again when the record is as stored (most syncs).
    if (!m_preferences->update(syncedKey(), [&stored](const QVariant &) { return stored; }))
        qCWarning(lcBlocking) << "The synced site list could not be stored:"
                              << m_preferences->writeError();
}

void SiteListSync::syncSoon()
{
    sync(!m_listInHostsFile || m_listInHostsFile());
}

QCoro::Task<SiteListSync::Outcome> SiteListSync::sync(bool writeAddedNow)
{
    const QPointer<SiteListSync> self(this);
    // One at a time; a sync asked for meanwhile runs once more after it, and its callers
    // wait for that.
    if (m_running) {
        m_again = true;
        co_await qCoro(this, &SiteListSync::syncFinished);
        if (!self)
            co_return Outcome();
        co_return m_lastOutcome;
    }
    setRunning(true);
    for (int round = 1;; ++round) {
        m_again = false;
        Outcome once = co_await syncOnce(writeAddedNow);
        if (!self)
            co_return once;
        if (m_again && round >= maxRounds && once.error.isEmpty())
            once.error = syncFailed(tr("the list kept changing on the server; try again later"));
        if (!m_again || round >= maxRounds) {
            m_lastOutcome = once;
            setRunning(false);
            setErrorText(once.error);
            Q_EMIT syncFinished();
            co_return once;
        }
    }
}

QCoro::Task<SiteListSync::Outcome> SiteListSync::syncOnce(bool writeAddedNow)
{
    Outcome outcome;
    const QString uid = currentUid();
    if (uid.isEmpty())
        co_return outcome;
    const QPointer<SiteListSync> self(this);
    // The list as stored now: another process may have changed it.
    m_blockList->reload();
    SyncedSiteRecord synced = readSynced();
    if (synced.uid != uid) {
        // The sites here were another account's: not uploaded before someone says so.
        if (!synced.uid.isEmpty() && !localSites().isEmpty()) {
            setAsking(uid);
            outcome.asking = true;
            co_return outcome;
        }
        synced = SyncedSiteRecord();
        synced.uid = uid;
    }
    setAsking(QString());

    // The list's version first: when it is the one last read, nothing was edited here
    // since, and the list was read whole today (other versions of this program change the
    // list without counting), the sync is one read.
    const FirestoreClient::Result user = co_await m_client->getDocument(userPath(uid));
    if (!self)
        co_return outcome;
    if (!user.ok() && !user.notFound()) {
        outcome.error = syncFailed(user.errorText);
        co_return outcome;
    }
    const VersionRead version = versionOf(user);
    const QString userUpdateTime = user.json.value(QLatin1String("updateTime")).toString();
    const QString today =
        (m_today ? m_today() : QDateTime::currentDateTimeUtc().date()).toString(Qt::ISODate);
    // A version spares the read only when it can be trusted to have moved with every change:
    // an integer below the largest (an increment there stays put), not lower than one read
    // before (set back by hand), and not the same over a Users/<uid> written since (set back
    // to the value last read).
    const bool versionTrusted =
        !version.malformed && !version.atMaximum &&
        !versionBelow(version.text, synced.highestVersion) &&
        (synced.userUpdateTime.isEmpty() || synced.userUpdateTime == userUpdateTime);
    if (version.malformed || version.atMaximum || versionBelow(version.text, synced.highestVersion))
        qCInfo(lcBlocking).noquote()
            << QStringLiteral("The site list's version in Users/%1 cannot be trusted (%2): "
                              "reading the whole list")
                   .arg(uid, distrust(version, synced.highestVersion));
    // The entries as listed: checking each as a site name would cost more than the read
    // this saves, and an entry that is none is not in the synced record anyway.
    const QStringList &here = m_blockList->sites();
    if (versionTrusted && version.text == synced.version && synced.readOn == today &&
        m_userAdded.isEmpty() && !m_blockList->hasRemovalsWaiting() &&
        listedAsSynced(synced, here)) {
        outcome.unchanged = true;
        co_return outcome;
    }

    // Pages of a query ordered by name: the list documents call of the emulator serves
    // fewer than asked.
    const FirestoreClient::Result listed = co_await m_client->queryWholeCollection(
        userPath(uid), blockedWebsitesId(), pageSize, maxPages, addedAtOnly());
    if (!self)
        co_return outcome;
    outcome.pages = listed.pages;
    if (!listed.ok()) {
        outcome.error = syncFailed(listed.errorText);
        co_return outcome;
    }
    QMap<QString, QString> cloud;
    m_cloudIds.clear();
    readPage(listed.documents(), cloud, m_cloudIds);
    // The account may have changed while the list was read.
    if (currentUid() != uid)
        co_return outcome;

    // A removal held for an undo is no removal yet: its site counts as listed, and nothing
    // of it is sent (an upload would be as wrong as the delete).
    QStringList local = localSites();
    QSet<QString> heldOnly =
        RemovalHold::heldSites(*m_preferences, QDateTime::currentDateTimeUtc());
    for (const QString &site : std::as_const(local))
        heldOnly.remove(site);
    for (const QString &site : std::as_const(heldOnly))
        if (isSite(site))
            local.append(site);
    SiteListPlan planned = SiteListPlan::of(local, cloud, synced.sites());
    planned.upload.removeIf([&heldOnly](const QString &site) { return heldOnly.contains(site); });
    // The update time each upload's document had when it went out (empty: there was none),
    // and which it must still have: a document in this program's form.
    QMap<QString, QString> readTimes;
    for (const QString &site : std::as_const(planned.upload))
        if (cloud.contains(site) && !m_cloudIds.contains(site))
            readTimes.insert(site, cloud.value(site));
    // An upload whose answer never came, and whose document was written since it went out:
    // written by it (or by an add elsewhere), so not written again.
    planned.upload.removeIf([&](const QString &site) {
        const auto sent = m_uploadsSent.constFind(site);
        if (sent == m_uploadsSent.cend() || !readTimes.contains(site) ||
            readTimes.value(site) == *sent)
            return false;
        planned.synced.insert(site, readTimes.value(site));
        m_userAdded.remove(site);
        m_uploadsSent.erase(sent);
        return true;
    });
    QMap<QString, QString> sites = planned.synced;
    // The version read before the list: a change made meanwhile is read next time. Our own
    // commits below count too, so the next sync reads the list once more and settles.
    synced.version = version.malformed ? readWholeNextTime() : version.text;
    synced.highestVersion = largerVersion(version.text, synced.highestVersion);
    synced.userUpdateTime = userUpdateTime;
    synced.readOn = today;
    // A version that is no integer, or the largest, cannot count this program's commits
    // (an increment would keep it a double, or saturate): they leave it, and every computer
    // reads the whole list until it is a countable integer again.
    const bool countVersion = !version.malformed && !version.atMaximum;
    if (!countVersion && (!planned.upload.isEmpty() || !planned.deleteThere.isEmpty()))
        qCWarning(lcBlocking).noquote()
            << QStringLiteral("The site list's version in Users/%1 is %2: this change is not "
                              "counted, and every computer reads the whole list at each sync")
                   .arg(uid, distrust(version, synced.highestVersion));
    const bool inHostsFile = !m_listInHostsFile || m_listInHostsFile();

    // All in one hosts run and one save: a new computer may bring in hundreds.
    if (!planned.addHere.isEmpty()) {
        const bool added =
            co_await m_blockList->addSites(planned.addHere, writeAddedNow && inHostsFile);
        if (!self)
            co_return outcome;
        if (added) {
            outcome.addedHere = planned.addHere;
        } else {
            for (const QString &site : planned.addHere)
                sites.remove(site);
            outcome.error = syncFailed(m_blockList->errorText());
        }
    }
    const bool mayUnblock = m_mayUnblock && m_mayUnblock();
    for (const QString &site : planned.removeHere) {
        // Until today's goals are complete a removal, from wherever, leaves the site listed,
        // blocked and in the synced record, so that it is asked again.
        if (!mayUnblock) {
            outcome.waitingForGoals.append(site);
            continue;
        }
        // Lines that are not in the file need no administrator to go.
        if (!inHostsFile || (m_hostsFileHolds && !m_hostsFileHolds(site))) {
            m_blockList->forgetSite(site, false);
            outcome.removedHere.append(site);
            sites.remove(site);
            continue;
        }
        const bool removed = co_await m_blockList->unblockSite(site, false);
        if (!self)
            co_return outcome;
        if (removed) {
            outcome.removedHere.append(site);
            sites.remove(site);
        } else {
            outcome.error = syncFailed(m_blockList->errorText());
        }
    }
    for (qsizetype from = 0; from < planned.upload.size(); from += writesPerCommit) {
        const QStringList batch = planned.upload.mid(from, writesPerCommit);
        for (const QString &site : batch)
            m_uploadsSent.insert(site, readTimes.value(site));
        const FirestoreClient::Result written =
            co_await m_client->commit(uploadsOf(uid, batch, readTimes, countVersion));
        if (!self)
            co_return outcome;
        if (written.preconditionFailed) {
            // Written since the read (by a try of this commit whose answer was lost, or
            // elsewhere): a new read decides.
            m_again = true;
            break;
        }
        if (!written.ok()) {
            outcome.error = syncFailed(written.errorText);
            break;
        }
        const QStringList times = written.writeUpdateTimes();
        for (qsizetype i = 0; i < batch.size(); ++i) {
            sites.insert(batch.at(i), times.value(i));
            m_userAdded.remove(batch.at(i));
            m_uploadsSent.remove(batch.at(i));
        }
        outcome.uploaded += batch;
    }
    for (auto it = planned.deleteThere.cbegin(); it != planned.deleteThere.cend(); ++it) {
        const QString site = it.key();
        const FirestoreClient::Result deleted = co_await m_client->commit(
            deletionOf(uid, m_cloudIds.value(site, site), it.value(), countVersion));
        if (!self)
            co_return outcome;
        if (deleted.ok()) {
            sites.remove(site);
            outcome.deletedThere.append(site);
        } else if (deleted.preconditionFailed) {
            // Written again or deleted elsewhere since it was read: a new list decides.
            m_again = true;
        } else {
            outcome.error = syncFailed(deleted.errorText);
        }
    }
    m_blockList->setRemovalsWaiting(outcome.waitingForGoals);
    // Work left over (a removal waiting for the goals, a failure) is looked at again by
    // reading the whole list next time.
    if (!outcome.waitingForGoals.isEmpty() || !outcome.error.isEmpty() || m_again)
        synced.version = readWholeNextTime();
    synced.setSites(sites);
    storeSynced(synced);
    if (!outcome.addedHere.isEmpty() || !outcome.removedHere.isEmpty() ||
        !outcome.uploaded.isEmpty() || !outcome.deletedThere.isEmpty())
        qCInfo(lcBlocking) << "Site list synced: added here" << outcome.addedHere.size()
                           << "removed here" << outcome.removedHere.size() << "uploaded"
                           << outcome.uploaded.size() << "deleted there"
                           << outcome.deletedThere.size();
    co_return outcome;
}

void SiteListSync::keepSitesForThisAccount(bool keep)
{
    const QString uid = m_askingUid;
    if (uid.isEmpty() || uid != currentUid())
        return;
    SyncedSiteRecord synced;
    synced.uid = uid;
    // Not kept: as if this account had had them and removed them elsewhere.
    if (!keep)
        m_userAdded.clear();
    if (!keep) {
        QMap<QString, QString> sites;
        for (const QString &site : localSites())
            sites.insert(site, QString());
        synced.setSites(sites);
    }
    storeSynced(synced);
    setAsking(QString());
    syncSoon();
}

void SiteListSync::setRunning(bool running)
{
    if (m_running == running)
        return;
    m_running = running;
    Q_EMIT runningChanged();
}

void SiteListSync::setErrorText(const QString &text)
{
    if (m_errorText == text)
        return;
    m_errorText = text;
    Q_EMIT errorTextChanged();
}

void SiteListSync::setAsking(const QString &uid)
{
    if (m_askingUid == uid)
        return;
    m_askingUid = uid;
    Q_EMIT askToKeepChanged();
}
