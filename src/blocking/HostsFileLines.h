// SPDX-FileCopyrightText: 2026 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QString>
#include <QStringList>

// Reading the hosts file as any user may: what the helper would find there.
namespace HostsFileLines {

// Whether the file has a block line (HostsLine's "0.0.0.0 <name>", the name in any case)
// for any of the names: one the helper would take out. A name on a line written some other
// way is blocked too, but no run of the helper changes that line. True also when the file
// cannot be read: then only the helper can tell.
bool holdsAny(const QString &path, const QStringList &names);

} // namespace HostsFileLines
