// SPDX-FileCopyrightText: 2027 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "RootOwnedPath.h"

#include <QFile>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace {

RootOwnedPath::Checked refused(const QString &reason)
{
    RootOwnedPath::Checked checked;
    checked.refusal = reason;
    return checked;
}

} // namespace

RootOwnedPath::Checked RootOwnedPath::check(const QString &path)
{
    const QByteArray given = QFile::encodeName(path);
    char resolved[PATH_MAX];
    if (given.isEmpty() || ::realpath(given.constData(), resolved) == nullptr)
        return refused(QStringLiteral("%1 cannot be found (%2)")
                           .arg(path, QString::fromLocal8Bit(std::strerror(errno))));

    // Each part is looked at without following links: after realpath() none is one, and
    // a link found now was put there since.
    QByteArray part(resolved);
    bool leaf = true;
    const uid_t self = ::getuid();
    for (;;) {
        const QString shown = QFile::decodeName(part);
        struct stat st;
        if (::lstat(part.constData(), &st) != 0)
            return refused(QStringLiteral("%1 cannot be examined (%2)")
                               .arg(shown, QString::fromLocal8Bit(std::strerror(errno))));
        if (S_ISLNK(st.st_mode))
            return refused(QStringLiteral("%1 changed while it was checked").arg(shown));
        if (leaf && !S_ISREG(st.st_mode))
            return refused(QStringLiteral("%1 is not a regular file").arg(shown));
        if (st.st_uid != 0 && st.st_uid != self)
            return refused(QStringLiteral("%1 is owned by user %2, not by root")
                               .arg(shown, QString::number(st.st_uid)));
        // Below a sticky folder of root's, only the owner of what lies in it may move it.
        const bool stickyOfRoot =
            !leaf && S_ISDIR(st.st_mode) && (st.st_mode & S_ISVTX) && st.st_uid == 0;
        if ((st.st_mode & (S_IWGRP | S_IWOTH)) && !stickyOfRoot)
            return refused(QStringLiteral("%1 can be changed by users other than root").arg(shown));
        if (part == "/")
            break;
        const qsizetype slash = part.lastIndexOf('/');
        part.truncate(slash == 0 ? 1 : slash);
        leaf = false;
    }
    Checked checked;
    checked.path = QFile::decodeName(resolved);
    return checked;
}
