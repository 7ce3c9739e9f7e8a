// SPDX-FileCopyrightText: 2026 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "SortedSiteList.h"

#include "SiteName.h"

// Presents a site model in display order without touching the source's own order. Sorting on
// column 0 calls lessThan(), which, like data() and rowOf(), finds the stored name through
// siteRole(); the readable name is worked out on request and stored nowhere.
SortedSiteList::SortedSiteList(QObject *parent) : QSortFilterProxyModel(parent)
{
    // Sorted from the start and again after every change of the list.
    setDynamicSortFilter(true);
    sort(0);
    connect(this, &QAbstractProxyModel::sourceModelChanged, this, [this] { sort(0); });
}

int SortedSiteList::siteRole() const
{
    // A source without a role named "site" is read through Qt::DisplayRole.
    return sourceModel() ? sourceModel()->roleNames().key("site", Qt::DisplayRole)
                         : Qt::DisplayRole;
}

QVariant SortedSiteList::data(const QModelIndex &index, int role) const
{
    if (role == DisplayNameRole)
        return SiteName::displayForm(QSortFilterProxyModel::data(index, siteRole()).toString());
    return QSortFilterProxyModel::data(index, role);
}

QHash<int, QByteArray> SortedSiteList::roleNames() const
{
    QHash<int, QByteArray> names = QSortFilterProxyModel::roleNames();
    names.insert(DisplayNameRole, "displayName");
    return names;
}

int SortedSiteList::rowOf(const QString &site) const
{
    const int role = siteRole();
    for (int row = 0; row < rowCount(); ++row) {
        if (index(row, 0).data(role).toString() == site)
            return row;
    }
    return -1;
}

bool SortedSiteList::lessThan(const QModelIndex &left, const QModelIndex &right) const
{
    const int role = siteRole();
    // Both indexes belong to the source model, which knows no DisplayNameRole, so the stored names
    // are compared.
    return SiteName::displayOrderLess(left.data(role).toString(), right.data(role).toString());
}
