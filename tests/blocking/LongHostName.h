// SPDX-FileCopyrightText: 2026 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QString>

// A valid host name of exactly `length` characters (at least 5): labels of up to 63
// letters, ending in ".com". Near 253, its "www." form is over the limit.
inline QString longHostName(qsizetype length)
{
    QString name = QStringLiteral("com");
    while (name.size() < length) {
        const qsizetype need = length - name.size();
        // Never leave one character to fill: a label needs a dot as well.
        const qsizetype label = need == 65 ? 62 : qMin<qsizetype>(63, need - 1);
        name.prepend(QString(label, QLatin1Char('a' + char(name.size() % 26))) + QLatin1Char('.'));
    }
    return name;
}
