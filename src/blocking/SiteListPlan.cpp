// SPDX-FileCopyrightText: 2027 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "SiteListPlan.h"

#include <QSet>

// Compares the three lists in two passes, first over the local sites and then over the cloud sites
// not listed here, and only computes: SiteListSync::syncOnce() carries the result out. A recorded
// site found in neither list drops out of the record.
SiteListPlan SiteListPlan::of(const QStringList &local, const QMap<QString, QString> &cloud,
                              const QMap<QString, QString> &synced)
{
    SiteListPlan plan;
    const QSet<QString> here(local.cbegin(), local.cend());
    for (const QString &site : local) {
        // Uploads stay out of plan.synced; the caller records them once their commit succeeds.
        if (cloud.contains(site) && synced.contains(site))
            plan.synced.insert(site, cloud.value(site));
        else if (cloud.contains(site))
            plan.upload.append(site);
        else if (synced.contains(site))
            plan.removeHere.append(site);
        else
            plan.upload.append(site);
    }
    // Recorded at T1 and still T1 in the cloud means delete; now T2 means add here. An unrecorded
    // site reads as an empty time, which must never count as a match.
    for (auto it = cloud.cbegin(); it != cloud.cend(); ++it) {
        if (here.contains(it.key()))
            continue;
        // Removed here after the last sync, and nobody wrote it since.
        if (synced.value(it.key()) == it.value() && !it.value().isEmpty())
            plan.deleteThere.insert(it.key(), it.value());
        else
            plan.addHere.append(it.key());
        // Deletions are recorded too: if one fails, the next sync would otherwise take the site
        // for a new one and list it here again.
        plan.synced.insert(it.key(), it.value());
    }
    // Neither pass recorded these. Without their old entry, a removal still waiting would look
    // like a site added here and be uploaded.
    for (const QString &site : std::as_const(plan.removeHere))
        plan.synced.insert(site, synced.value(site));
    return plan;
}
