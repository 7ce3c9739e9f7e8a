// SPDX-FileCopyrightText: 2027 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QJsonObject>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariant>

// The account's site list as this computer last synced it, as the preferences keep it:
// {"uid": ..., "sites": {site: its document's update time}, "version": the list's version
// as read, "highestVersion": the largest version ever read, "userUpdateTime": Users/<uid>'s
// update time as read with "version", "readOn": the day of the last whole read}.
//
// The sites stay the stored JSON object: most syncs only ask whether the list here is
// still the one synced, and a list of 10,000 is not converted entry by entry for that.
class SyncedSiteRecord
{
public:
    QString uid;
    QString version;
    QString highestVersion;
    QString userUpdateTime;
    QString readOn;

    // The stored value: a JSON object, or that object as JSON text (as earlier versions
    // stored it). Anything else, or none, is an empty record.
    static SyncedSiteRecord fromStored(const QJsonValue &stored);
    static SyncedSiteRecord fromStored(const QVariant &stored);
    // The JSON object, as it is stored.
    QVariant toStored() const;

    // Each site with its document's update time (empty: none known).
    QMap<QString, QString> sites() const;
    void setSites(const QMap<QString, QString> &sites);
    bool contains(const QString &site) const { return m_sites.contains(site); }
    // False when the site was not in it.
    bool remove(const QString &site);
    // Whether `listed` names the record's sites, each once, and no other.
    bool holdsExactly(const QStringList &listed) const;
    bool sameSites(const SyncedSiteRecord &other) const { return m_sites == other.m_sites; }

private:
    QJsonObject m_sites;
};
