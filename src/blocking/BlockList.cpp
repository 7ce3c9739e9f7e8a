// SPDX-FileCopyrightText: 2026 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "BlockList.h"

#include "HostsRunQueue.h"
#include "SiteName.h"
#include "base/ListModelChange.h"
#include "base/Logging.h"
#include "storage/PreferencesStore.h"

#include <QPointer>
#include <QSet>

#include <cstdio>

namespace {

// Names a dropped element for the report: booleans and numbers by value, so 12 gives "12", and
// lists or maps only by type name, so their contents stay out of the message.
QString describe(const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return QStringLiteral("null");
    if (value.typeId() == QMetaType::Bool)
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    if (value.canConvert<double>() && value.typeId() != QMetaType::QVariantMap &&
        value.typeId() != QMetaType::QVariantList)
        return value.toString();
    return QString::fromLatin1(value.typeName());
}

// Kept out of the coroutines: GCC 12 cannot keep string literals in a coroutine frame.
QStringList listOf(const QString &first, const QString &second)
{
    return {first, second};
}

QStringList listOf(const QString &only)
{
    return {only};
}

} // namespace

// Both pointers are used for the whole life of the list and never deleted here, so they must
// outlive it. The first load fills the members directly, without change signals, as no view can be
// attached yet.
BlockList::BlockList(PreferencesStore *preferences, HostsRunQueue *hostsQueue, QObject *parent)
    : QAbstractListModel(parent), m_preferences(preferences), m_hostsQueue(hostsQueue)
{
    Q_ASSERT(m_preferences && m_hostsQueue);
    m_sites = loadStored();
    m_waiting = loadWaiting();
}

QStringList BlockList::loadStored()
{
    // Remembered even when the value is missing or malformed, so that a reload finding the same
    // value does not report the same entries again.
    m_loadedFrom = m_preferences->json(storageKey());
    const QVariant stored = m_preferences->object(storageKey());
    if (!stored.isValid())
        return {};

    // Every text is kept; anything else is reported once and kept in a copy of the file,
    // since the next save replaces the stored value.
    QStringList sites;
    QStringList dropped;
    // A lone text is kept as a list of one, yet still reported, because the next save writes it
    // back as a list.
    if (stored.typeId() == QMetaType::QString) {
        sites.append(stored.toString());
        dropped.append(QStringLiteral("(a single text instead of a list)"));
    } else if (stored.typeId() == QMetaType::QVariantList ||
               stored.typeId() == QMetaType::QStringList) {
        // Order and duplicates are kept. For example, ["a.com", 5, null] gives one site and
        // reports "5, null".
        for (const QVariant &element : stored.toList()) {
            if (element.typeId() == QMetaType::QString)
                sites.append(element.toString());
            else
                dropped.append(describe(element));
        }
    } else {
        dropped.append(describe(stored));
    }
    if (dropped.isEmpty())
        return sites;

    // An empty result means there is no copy to name, and the message then leaves that clause out.
    const QString copy = m_preferences->keepCopy();
    const QString line =
        QStringLiteral("The stored website list held entries that are not site names (%1); "
                       "kept the %2 site(s) that are%3.")
            .arg(dropped.join(QStringLiteral(", ")))
            .arg(sites.size())
            .arg(copy.isEmpty() ? QString()
                                : QStringLiteral(", and the file as it was in ") + copy);
    std::fprintf(stderr, "%s\n", qPrintable(line));
    return sites;
}

// A missing value converts to an empty list, so it reads as nothing waiting. Elements that are not
// texts are passed over without a report.
QSet<QString> BlockList::loadWaiting() const
{
    QSet<QString> waiting;
    for (const QVariant &element : m_preferences->object(waitingKey()).toList())
        if (element.typeId() == QMetaType::QString)
            waiting.insert(element.toString());
    return waiting;
}

void BlockList::reload()
{
    if (m_preferences->json(storageKey()) != m_loadedFrom)
        show(loadStored());
    // Read on every reload, whether or not the list changed, since the two are stored under
    // separate keys. showWaiting() does nothing when the set is the same.
    showWaiting(loadWaiting());
}

// Counts rows, not members of the set, because a site can be marked before it is listed. With a
// and b waiting and a and c listed, the count is 1.
int BlockList::waitingCount() const
{
    if (m_waiting.isEmpty())
        return 0;
    int count = 0;
    for (const QString &site : m_sites)
        count += m_waiting.contains(site) ? 1 : 0;
    return count;
}

// Held in memory only: nothing here is stored, so the caller has to set it again after a restart.
void BlockList::setRemovalsWaiting(const QStringList &sites)
{
    const QSet<QString> waiting(sites.cbegin(), sites.cend());
    if (waiting == m_removalsWaiting)
        return;
    m_removalsWaiting = waiting;
    // An empty list has no last row to name, hence the test; otherwise all rows are announced, but
    // for this one role.
    if (!m_sites.isEmpty())
        Q_EMIT dataChanged(index(0), index(int(m_sites.size()) - 1), {RemovalWaitingRole});
}

int BlockList::rowCount(const QModelIndex &parent) const
{
    // A flat list: only the invisible root has rows.
    return parent.isValid() ? 0 : int(m_sites.size());
}

QVariant BlockList::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const QString &site = m_sites.at(index.row());
    if (role == SiteRole || role == Qt::DisplayRole)
        return site;
    if (role == WaitingRole)
        return m_waiting.contains(site);
    if (role == RemovalWaitingRole)
        return m_removalsWaiting.contains(site);
    // Worked out on each request rather than stored, so it follows the entry's text without any
    // upkeep.
    if (role == ProblemRole) {
        const SiteName::Checked checked = SiteName::hostForm(site);
        if (checked.ok())
            return QString();
        return checked.reason.isEmpty() ? tr("Not blocked: the entry is empty")
                                        : tr("Not blocked: %1").arg(checked.reason);
    }
    return {};
}

QHash<int, QByteArray> BlockList::roleNames() const
{
    return {{SiteRole, QByteArrayLiteral("site")},
            {ProblemRole, QByteArrayLiteral("problem")},
            {WaitingRole, QByteArrayLiteral("waiting")},
            {RemovalWaitingRole, QByteArrayLiteral("removalWaiting")}};
}

// The text is taken by value because the coroutine can outlive the caller's string. False leaves
// the list untouched, whether the name was empty or the run failed.
QCoro::Task<bool> BlockList::addSite(QString typed, bool writeHostsNow, bool byUser)
{
    const QString site = SiteName::normalized(typed);
    if (site.isEmpty())
        co_return false;

    // Marked before it is listed: a listed site never reads as blocked while it is not. A
    // site the computer needs is listed, and the line says it stays open.
    if (writeHostsNow) {
        QPointer<BlockList> self(this);
        // On failure this has already set the error text; on success it has also removed any
        // waiting mark. The object may be gone by the time it returns, so self is tested before
        // anything else.
        const bool blocked = co_await blockWaitingSite(site);
        if (!self || !blocked)
            co_return false;
    } else {
        // Cleared before the saves, so that a failure reported by append() stays visible.
        setErrorText({});
        storeWaiting([site](QSet<QString> &waiting) { waiting.insert(site); });
    }
    append(site);
    if (byUser) {
        Q_EMIT siteAddedByUser(site);
        Q_EMIT sitesEdited();
    }
    co_return true;
}

// Names are stored as given, without normalising, so the caller must pass host names in their
// final form.
QCoro::Task<bool> BlockList::addSites(QStringList sites, bool writeHostsNow)
{
    if (sites.isEmpty())
        co_return true;
    if (writeHostsNow) {
        QPointer<BlockList> self(this);
        const HostsRunResult result = co_await m_hostsQueue->run(HostsRunQueue::Verb::Block, sites);
        if (!self)
            co_return false;
        if (!result.ok) {
            setErrorText(result.screenError());
            co_return false;
        }
        // A successful run can still have left some names open. They are listed all the same, and
        // the text says which case it was.
        if (!result.notBlocked.isEmpty())
            setErrorText(result.notBlockedText());
    }
    // As in addSite(), the marks are stored before the sites are listed.
    if (!writeHostsNow)
        storeWaiting([sites](QSet<QString> &waiting) {
            for (const QString &site : sites)
                waiting.insert(site);
        });
    storeChange([sites](QStringList stored) {
        // A new computer brings in thousands at once: one look-up each, not a scan.
        QSet<QString> present(stored.cbegin(), stored.cend());
        for (const QString &site : sites)
            if (!present.contains(site)) {
                // Also catches repeats within the new sites: a stored list of a, given b, b and a,
                // becomes a, b.
                present.insert(site);
                stored.append(site);
            }
        return stored;
    });
    co_return true;
}

// Any waiting mark and removal mark of the site go along with its entries, through removeAll().
void BlockList::forgetSite(const QString &site, bool byUser)
{
    removeAll(SiteName::normalized(site));
    if (byUser)
        Q_EMIT sitesEdited();
}

void BlockList::markAllBlocked()
{
    // Another process may have stored some since this one read them.
    if (m_waiting.isEmpty() && loadWaiting().isEmpty())
        return;
    // Clears the set as stored at that moment, including marks this process had not read.
    storeWaiting([](QSet<QString> &waiting) { waiting.clear(); });
}

// Also used by addSite() for a site that is not listed yet, so it changes only the hosts file and
// the waiting mark, never the list.
QCoro::Task<bool> BlockList::blockWaitingSite(QString site)
{
    QPointer<BlockList> self(this);
    const HostsRunResult result =
        co_await m_hostsQueue->run(HostsRunQueue::Verb::Block, listOf(site));
    // The run can outlast this object, so no member may be touched before this test.
    if (!self)
        co_return false;
    if (!result.ok) {
        setErrorText(result.screenError());
        co_return false;
    }
    setErrorText(result.notBlockedText());
    storeWaiting([site](QSet<QString> &waiting) { waiting.remove(site); });
    co_return true;
}

QCoro::Task<bool> BlockList::unblockSite(QString rowSite, bool byUser)
{
    const QString site = SiteName::normalized(rowSite);
    QPointer<BlockList> self(this);
    // While the administrator's prompt is open, the last failure's line is gone.
    setErrorText({});
    // The row's own text goes along with the normalised name, as a stored entry can differ from
    // its normal form.
    const HostsRunResult result =
        co_await m_hostsQueue->run(HostsRunQueue::Verb::Unblock, listOf(site, rowSite));
    if (!self)
        co_return false;
    if (!result.ok) {
        setErrorText(result.screenError());
        co_return false;
    }
    // Another request may have set a text during the run. It is cleared before removeAll(), so
    // that a failed save reported there is not wiped.
    setErrorText({});
    removeAll(site);
    if (byUser)
        Q_EMIT sitesEdited();
    co_return true;
}

// The change can be called a second time, on the list in memory, when the save fails. It must
// therefore depend only on its argument and have no other effect.
void BlockList::storeChange(const std::function<QStringList(QStringList)> &change)
{
    // The list as stored now is the base: another process (tarnwick sites, the background
    // check, another window) may have changed it since this one last read it. Entries that
    // are not texts go, as at every save: loading kept a copy of the file that held them.
    QStringList result;
    const bool stored = m_preferences->update(storageKey(), [&](const QVariant &before) {
        QStringList sites;
        if (before.typeId() == QMetaType::QString)
            sites.append(before.toString());
        else if (before.typeId() == QMetaType::QVariantList ||
                 before.typeId() == QMetaType::QStringList)
            for (const QVariant &element : before.toList())
                if (element.typeId() == QMetaType::QString)
                    sites.append(element.toString());
        result = change(sites);
        return QVariant(result);
    });
    if (!stored) {
        // Shown as asked; the next change writes it again.
        result = change(m_sites);
        setErrorText(tr("The website list could not be saved (%1). It is kept and saved again "
                        "with the next change.")
                         .arg(m_preferences->writeError()));
    }
    // Reached whether or not the save worked, so the views follow the request either way.
    show(result);
}

void BlockList::show(const QStringList &sites)
{
    if (sites == m_sites)
        return;
    const qsizetype before = m_sites.size();
    // A local class has the access rights of the member function around it, which lets
    // ListModelChange drive the model's protected begin and end calls.
    struct Access
    {
        BlockList *list;
        void changed(int first, int last)
        {
            Q_EMIT list->dataChanged(list->index(first), list->index(last));
        }
        void beginRemove(int first, int last) { list->beginRemoveRows({}, first, last); }
        void endRemove() { list->endRemoveRows(); }
        void beginInsert(int first, int last) { list->beginInsertRows({}, first, last); }
        void endInsert() { list->endInsertRows(); }
    };
    // Taken before apply() edits m_sites in place: the count depends on the rows as well as on the
    // marks, so listing a marked site raises it.
    const int waitingBefore = waitingCount();
    ListModelChange::apply(m_sites, sites, Access{this});
    if (m_sites.size() != before)
        Q_EMIT countChanged();
    if (waitingCount() != waitingBefore)
        Q_EMIT waitingChanged();
}

void BlockList::append(const QString &site)
{
    storeChange([site](QStringList sites) {
        // Tested against the list as stored, not the one in memory, so a site another process has
        // just added is not doubled.
        if (!sites.contains(site))
            sites.append(site);
        return sites;
    });
}

void BlockList::removeAll(const QString &site)
{
    m_removalsWaiting.remove(site);
    storeChange([site](QStringList sites) {
        sites.removeAll(site);
        return sites;
    });
    // Comes after the list, the reverse of adding: while the site is still listed, it does not
    // lose its waiting mark.
    storeWaiting([site](QSet<QString> &waiting) { waiting.remove(site); });
}

void BlockList::storeWaiting(const std::function<void(QSet<QString> &)> &change)
{
    QSet<QString> result;
    const bool stored = m_preferences->update(waitingKey(), [&](const QVariant &before) {
        result.clear();
        for (const QVariant &element : before.toList())
            if (element.typeId() == QMetaType::QString)
                result.insert(element.toString());
        change(result);
        QStringList sorted(result.cbegin(), result.cend());
        // A QSet has no fixed order; sorting makes equal sets store as equal arrays.
        sorted.sort();
        return QVariant(sorted);
    });
    // Unlike storeChange(), a failed save sets no error text. The change is applied to the set in
    // memory instead, so it must be fit to run twice.
    if (!stored) {
        // Kept as asked; the next write stores it with its own.
        result = m_waiting;
        change(result);
    }
    showWaiting(result);
}

void BlockList::showWaiting(const QSet<QString> &waiting)
{
    if (waiting == m_waiting)
        return;
    const int before = waitingCount();
    m_waiting = waiting;
    if (!m_sites.isEmpty())
        Q_EMIT dataChanged(index(0), index(int(m_sites.size()) - 1), {WaitingRole});
    // The set can change while the count does not: marking a site that is not listed yet keeps the
    // count at 0, and show() sends the signal once the row appears.
    if (waitingCount() != before)
        Q_EMIT waitingChanged();
}

void BlockList::setErrorText(const QString &text)
{
    if (m_errorText == text)
        return;
    m_errorText = text;
    Q_EMIT errorTextChanged();
}
