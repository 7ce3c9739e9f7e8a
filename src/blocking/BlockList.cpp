// SPDX-FileCopyrightText: 2026 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "BlockList.h"

#include "HostsRunQueue.h"
#include "SiteName.h"
#include "base/Logging.h"
#include "storage/PreferencesStore.h"

#include <QPointer>

#include <cstdio>

namespace {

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

} // namespace

BlockList::BlockList(PreferencesStore *preferences, HostsRunQueue *hostsQueue, QObject *parent)
    : QAbstractListModel(parent), m_preferences(preferences), m_hostsQueue(hostsQueue)
{
    Q_ASSERT(m_preferences && m_hostsQueue);
    m_sites = loadStored();
}

QStringList BlockList::loadStored()
{
    const QVariant stored = m_preferences->object(storageKey());
    if (!stored.isValid())
        return {};

    // Every text is kept; anything else is reported once and kept in a copy of the file,
    // since the next save replaces the stored value.
    QStringList sites;
    QStringList dropped;
    if (stored.typeId() == QMetaType::QString) {
        sites.append(stored.toString());
        dropped.append(QStringLiteral("(a single text instead of a list)"));
    } else if (stored.typeId() == QMetaType::QVariantList ||
               stored.typeId() == QMetaType::QStringList) {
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

void BlockList::reload()
{
    const QStringList sites = loadStored();
    if (sites == m_sites)
        return;
    beginResetModel();
    m_sites = sites;
    endResetModel();
    Q_EMIT countChanged();
}

int BlockList::rowCount(const QModelIndex &parent) const
{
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
            {WaitingRole, QByteArrayLiteral("waiting")}};
}

QCoro::Task<bool> BlockList::addSite(QString typed, bool writeHostsNow, bool byUser)
{
    const QString site = SiteName::normalized(typed);
    if (site.isEmpty())
        co_return false;

    if (writeHostsNow) {
        QPointer<BlockList> self(this);
        const HostsRunResult result =
            co_await m_hostsQueue->run(HostsRunQueue::Verb::Block, SiteName::bothForms(site));
        if (!self)
            co_return false;
        if (!result.ok) {
            setErrorText(result.screenError());
            co_return false;
        }
    }
    setErrorText({});
    if (!writeHostsNow)
        m_waiting.insert(site);
    append(site);
    save();
    if (byUser) {
        Q_EMIT siteAddedByUser(site);
        Q_EMIT sitesEdited();
    }
    co_return true;
}

QCoro::Task<bool> BlockList::addSites(QStringList sites, bool writeHostsNow)
{
    if (sites.isEmpty())
        co_return true;
    if (writeHostsNow) {
        QStringList lines;
        for (const QString &site : std::as_const(sites))
            lines += SiteName::bothForms(site);
        QPointer<BlockList> self(this);
        const HostsRunResult result = co_await m_hostsQueue->run(HostsRunQueue::Verb::Block, lines);
        if (!self)
            co_return false;
        if (!result.ok) {
            setErrorText(result.screenError());
            co_return false;
        }
    }
    const int first = int(m_sites.size());
    beginInsertRows({}, first, first + int(sites.size()) - 1);
    for (const QString &site : std::as_const(sites)) {
        m_sites.append(site);
        if (!writeHostsNow)
            m_waiting.insert(site);
    }
    endInsertRows();
    Q_EMIT countChanged();
    save();
    co_return true;
}

void BlockList::forgetSite(const QString &site, bool byUser)
{
    removeAll(SiteName::normalized(site));
    save();
    if (byUser)
        Q_EMIT sitesEdited();
}

void BlockList::markAllBlocked()
{
    if (m_waiting.isEmpty())
        return;
    m_waiting.clear();
    if (!m_sites.isEmpty())
        Q_EMIT dataChanged(index(0), index(int(m_sites.size()) - 1), {WaitingRole});
}

QCoro::Task<bool> BlockList::unblockSite(QString rowSite, bool byUser)
{
    const QString site = SiteName::normalized(rowSite);
    QPointer<BlockList> self(this);
    const HostsRunResult result =
        co_await m_hostsQueue->run(HostsRunQueue::Verb::Unblock, listOf(site, rowSite));
    if (!self)
        co_return false;
    if (!result.ok) {
        setErrorText(result.screenError());
        co_return false;
    }
    setErrorText({});
    removeAll(site);
    save();
    if (byUser)
        Q_EMIT sitesEdited();
    co_return true;
}

void BlockList::append(const QString &site)
{
    const int row = int(m_sites.size());
    beginInsertRows({}, row, row);
    m_sites.append(site);
    endInsertRows();
    Q_EMIT countChanged();
}

void BlockList::removeAll(const QString &site)
{
    m_waiting.remove(site);
    bool removed = false;
    for (int row = int(m_sites.size()) - 1; row >= 0; --row) {
        if (m_sites.at(row) != site)
            continue;
        beginRemoveRows({}, row, row);
        m_sites.removeAt(row);
        endRemoveRows();
        removed = true;
    }
    if (removed)
        Q_EMIT countChanged();
}

void BlockList::save()
{
    if (m_preferences->setObject(m_sites, storageKey()))
        return;
    // The list stays as shown; the next change writes it again.
    setErrorText(tr("The website list could not be saved (%1). It is kept and saved again "
                    "with the next change.")
                     .arg(m_preferences->writeError()));
}

void BlockList::setErrorText(const QString &text)
{
    if (m_errorText == text)
        return;
    m_errorText = text;
    Q_EMIT errorTextChanged();
}
