// SPDX-FileCopyrightText: 2026 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QSortFilterProxyModel>
#include <QtQml/qqmlregistration.h>

// The site list as every screen and command shows it: in SiteName::displayOrderLess's
// order, each row with the name as it reads (displayName) beside the stored one (site).
// The list itself keeps the order the sites were added in.
class SortedSiteList : public QSortFilterProxyModel
{
    Q_OBJECT
    QML_ELEMENT

public:
    enum Role {
        // SiteName::displayForm of the row's site.
        DisplayNameRole = Qt::UserRole + 100,
    };

    explicit SortedSiteList(QObject *parent = nullptr);

    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // The row showing `site`, or -1; for a screen that brings a new site into view.
    Q_INVOKABLE int rowOf(const QString &site) const;

protected:
    bool lessThan(const QModelIndex &left, const QModelIndex &right) const override;

private:
    // The source model's role that holds the stored site.
    int siteRole() const;
};
