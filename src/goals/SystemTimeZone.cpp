// SPDX-FileCopyrightText: 2026 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "SystemTimeZone.h"

#include "base/Logging.h"

#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>

#include <mutex>

namespace SystemTimeZone {

namespace {

Q_CONSTINIT QMutex testZoneMutex;
Q_CONSTINIT QTimeZone *testZone = nullptr;

QByteArray idFromTimezoneFile()
{
    // Debian keeps the zone's name here as well, for a /etc/localtime that is a copy.
    QFile file(QStringLiteral("/etc/timezone"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readLine(256).trimmed();
}

QTimeZone zoneNamed(const QByteArray &id)
{
    return id.isEmpty() ? QTimeZone() : QTimeZone(id);
}

} // namespace

QByteArray idOfZoneFile(const QString &path)
{
    static const QLatin1String marker("/zoneinfo/");
    const qsizetype at = path.lastIndexOf(marker);
    if (at < 0)
        return {};
    QString id = path.mid(at + marker.size());
    for (const QLatin1String variant : {QLatin1String("posix/"), QLatin1String("right/")}) {
        if (id.startsWith(variant))
            id = id.mid(variant.size());
    }
    return id.toUtf8();
}

QTimeZone zone()
{
    {
        const QMutexLocker locker(&testZoneMutex);
        if (testZone)
            return *testZone;
    }
    const QString localtime = QStringLiteral("/etc/localtime");
    QTimeZone found = zoneNamed(idOfZoneFile(QFileInfo(localtime).symLinkTarget()));
    if (!found.isValid())
        found = zoneNamed(idFromTimezoneFile());
    // Without TZ, Qt's own answer is the system's too (it also reads a /etc/localtime that
    // names no zone).
    if (!found.isValid() && qEnvironmentVariableIsEmpty("TZ"))
        found = QTimeZone::systemTimeZone();
    if (found.isValid())
        return found;
    static std::once_flag said;
    std::call_once(said, [] {
        qCWarning(lcGoals, "The system's time zone (/etc/localtime) could not be read; days "
                           "are counted in UTC");
    });
    return QTimeZone::utc();
}

void setForTesting(const QTimeZone &zone)
{
    const QMutexLocker locker(&testZoneMutex);
    delete testZone;
    testZone = zone.isValid() ? new QTimeZone(zone) : nullptr;
}

} // namespace SystemTimeZone
