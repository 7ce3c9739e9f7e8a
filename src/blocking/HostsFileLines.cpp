// SPDX-FileCopyrightText: 2026 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "HostsFileLines.h"

#include <QFile>
#include <QRegularExpression>

namespace HostsFileLines {

bool holdsAny(const QString &path, const QStringList &names)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return true;
    static const QRegularExpression spaces(QStringLiteral("\\s+"));
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).section(QLatin1Char('#'), 0, 0);
        const QStringList fields = line.split(spaces, Qt::SkipEmptyParts);
        if (fields.size() < 2 || fields.first() != QLatin1String("0.0.0.0"))
            continue;
        for (qsizetype i = 1; i < fields.size(); ++i)
            if (names.contains(fields.at(i), Qt::CaseInsensitive))
                return true;
    }
    return false;
}

} // namespace HostsFileLines
