// SPDX-FileCopyrightText: 2026 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "HostsFileLines.h"

#include "HostsLine.h"

#include <QFile>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

namespace HostsFileLines {

bool holdsAny(const QString &path, const QStringList &names)
{
    QFile file(path);
    // Bytes as they are: the helper's lines end in "\n" or "\r\n" and nothing else.
    if (!file.open(QIODevice::ReadOnly))
        return true;
    const QByteArray content = file.readAll();
    // A read that breaks off may have missed lines, so finding no name would prove nothing; it
    // counts as a hit, like a failed open.
    if (file.error() != QFileDevice::NoError)
        return true;
    std::vector<std::string> wanted;
    wanted.reserve(names.size());
    for (const QString &name : names)
        wanted.push_back(name.toStdString());
    bool found = false;
    // The view borrows the bytes of content, which must stay alive and unchanged until the scan
    // ends.
    const std::string_view text(content.constData(), std::size_t(content.size()));
    HostsLine::forEachLine(text, [&](std::string_view line) {
        const std::string_view name = HostsLine::blockedName(line);
        // Once a name has matched, later lines are passed over; otherwise the next block line for
        // another name would set found back to false.
        if (found || name.empty())
            return;
        found = std::any_of(wanted.begin(), wanted.end(), [name](const std::string &one) {
            return HostsLine::sameName(name, one);
        });
    });
    return found;
}

} // namespace HostsFileLines
