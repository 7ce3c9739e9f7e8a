// SPDX-FileCopyrightText: 2026 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "HostsRunResult.h"

#include <QCoreApplication>

namespace {

// A stored entry may hold line breaks; the printed line must stay one line.
QString onOneLine(const QString &entry)
{
    // An empty entry is shown as a pair of quotes, or it would vanish between the commas of the
    // joined list.
    if (entry.isEmpty())
        return QStringLiteral("\"\"");
    QString line;
    for (const QChar c : entry) {
        // A control character becomes \x and its code in hex, padded to two digits: a line feed
        // (10) prints as \x0a.
        if (c.category() == QChar::Other_Control)
            line += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
        else
            line += c;
    }
    return line;
}

} // namespace

QString HostsRunResult::leftOutLine() const
{
    if (leftOut.isEmpty())
        return {};
    QStringList shown;
    for (const QString &entry : leftOut)
        shown << onOneLine(entry);
    // The entries "ht!tp" and "" give: left out 2 entries that are not host names: ht!tp, "".
    const QString what =
        leftOut.size() == 1
            ? QStringLiteral("left out 1 entry that is not a host name: ")
            : QStringLiteral("left out %1 entries that are not host names: ").arg(leftOut.size());
    return what + shown.join(QStringLiteral(", "));
}

QString HostsRunResult::notBlockedText() const
{
    QStringList parts;
    // The reason follows the name directly, so it has to read on from it, as in "<name> is a
    // public suffix: ...".
    for (const NotBlocked &entry : notBlocked)
        parts << entry.name + QLatin1Char(' ') + entry.why;
    if (parts.isEmpty())
        return {};
    const QString sites = parts.join(QStringLiteral("; "));
    // The sites are filled in after the lookup, because translations are found by the literal
    // source text, with its %1 still in place.
    if (parts.size() == 1)
        return QCoreApplication::translate(
                   "HostsRunResult",
                   "Not blocked, because this computer needs it: %1. Only an administrator can "
                   "block it (tarnwick-hosts-helper admin-block): remove it from the list, or "
                   "ask an administrator.")
            .arg(sites);
    return QCoreApplication::translate(
               "HostsRunResult",
               "Not blocked, because this computer needs them: %1. Only an administrator can "
               "block these (tarnwick-hosts-helper admin-block): remove them from the list, or "
               "ask an administrator.")
        .arg(sites);
}
