// SPDX-FileCopyrightText: 2027 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QMap>
#include <QStringList>

// What one sync does, decided from three lists alone: the sites listed here, the account's
// cloud list (each site with its document's update time) and the synced record (the cloud
// list as this computer last saw it). Against the record, a site only here was added here
// (uploaded), a site only there was added elsewhere (listed here), a synced site gone from
// the cloud was removed elsewhere (removed here), and a synced site gone from here was
// removed here (its document deleted, but only if nobody wrote it since: an add and a
// remove at about the same time end listed).
class SiteListPlan
{
public:
    static SiteListPlan of(const QStringList &local, const QMap<QString, QString> &cloud,
                           const QMap<QString, QString> &synced);

    QStringList upload;
    // Each with the update time its document must still have.
    QMap<QString, QString> deleteThere;
    QStringList addHere;
    QStringList removeHere;
    // The record once all of it is done: a site removed here stays in it until its
    // document is gone, a site removed elsewhere until its lines are.
    QMap<QString, QString> synced;
};
