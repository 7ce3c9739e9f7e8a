// SPDX-FileCopyrightText: 2026 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QString>
#include <QStringList>

// Reading the hosts file as any user may: what the helper would find there.
namespace HostsFileLines {

// Whether the file has a blocking line (`0.0.0.0 name`, the name in any case) for any of
// the names. True also when the file cannot be read: then only the helper can tell.
bool holdsAny(const QString &path, const QStringList &names);

} // namespace HostsFileLines
