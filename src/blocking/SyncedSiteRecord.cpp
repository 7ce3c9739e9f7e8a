// SPDX-FileCopyrightText: 2027 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "SyncedSiteRecord.h"

#include <QBitArray>
#include <QJsonDocument>
#include <QSet>

// Converts the stored preference value to a record and back, and answers questions about the
// record's sites. Both fromStored() overloads end in the same parsing, and toStored() writes the
// keys it reads: one added on only one side would be lost at the next store. The sites stay a
// QJsonObject, which sites() and setSites() convert entry by entry, while remove() and
// holdsExactly() search it directly.
SyncedSiteRecord SyncedSiteRecord::fromStored(const QJsonValue &stored)
{
    // Text that is not valid JSON parses to a null document, whose object() is empty, so it ends
    // as an empty record and not as an error.
    const QJsonObject object = stored.isString()
                                   ? QJsonDocument::fromJson(stored.toString().toUtf8()).object()
                                   : stored.toObject();
    SyncedSiteRecord record;
    // A value of another kind reads as none.
    record.uid = object.value(QLatin1String("uid")).toString();
    record.version = object.value(QLatin1String("version")).toString();
    record.highestVersion = object.value(QLatin1String("highestVersion")).toString();
    record.userUpdateTime = object.value(QLatin1String("userUpdateTime")).toString();
    record.readOn = object.value(QLatin1String("readOn")).toString();
    record.m_sites = object.value(QLatin1String("sites")).toObject();
    return record;
}

SyncedSiteRecord SyncedSiteRecord::fromStored(const QVariant &stored)
{
    return fromStored(QJsonValue::fromVariant(stored));
}

QVariant SyncedSiteRecord::toStored() const
{
    return QJsonObject{{QStringLiteral("uid"), uid},
                       {QStringLiteral("sites"), m_sites},
                       {QStringLiteral("version"), version},
                       {QStringLiteral("highestVersion"), highestVersion},
                       {QStringLiteral("userUpdateTime"), userUpdateTime},
                       {QStringLiteral("readOn"), readOn}}
        .toVariantMap();
}

QMap<QString, QString> SyncedSiteRecord::sites() const
{
    // QJsonObject iterates in key order, so the end is the right hint for each insert; a wrong
    // hint would cost only time. A value that is not a string becomes an empty update time.
    QMap<QString, QString> sites;
    for (auto it = m_sites.constBegin(); it != m_sites.constEnd(); ++it)
        sites.insert(sites.cend(), it.key(), it.value().toString());
    return sites;
}

void SyncedSiteRecord::setSites(const QMap<QString, QString> &sites)
{
    QJsonObject object;
    for (auto it = sites.cbegin(); it != sites.cend(); ++it)
        object.insert(it.key(), it.value());
    m_sites = object;
}

bool SyncedSiteRecord::remove(const QString &site)
{
    const auto it = m_sites.find(site);
    if (it == m_sites.end())
        return false;
    m_sites.erase(it);
    return true;
}

bool SyncedSiteRecord::holdsExactly(const QStringList &listed) const
{
    if (listed.size() != m_sites.size())
        return false;
    // Found by the object's own search (no copy of its keys); a site listed twice would
    // leave one of the record's out.
    QBitArray found(m_sites.size());
    for (const QString &site : listed) {
        const auto it = m_sites.constFind(site);
        if (it == m_sites.constEnd())
            return false;
        const qsizetype index = it - m_sites.constBegin();
        // For a record of a and b, the list a, a passes the size check, but the second a finds its
        // bit already set. With equal sizes and no repeat, no site of the record can be missing.
        if (found.testBit(index))
            return false;
        found.setBit(index);
    }
    return true;
}
