// SPDX-FileCopyrightText: 2027 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QString>

// Whether no other user can change what runs from a path: the file and every folder above
// it owned by root or by the user running Tarnwick (whose program it is anyway), and
// writable by neither their group nor other users. A sticky folder of root's such as /tmp
// is allowed above a part that root or this user owns: others may create names in it, but
// not rename or remove that part. Symbolic links are followed first: what they lead to is
// checked, and that is the path to run.
class RootOwnedPath
{
public:
    struct Checked
    {
        // The path with every symbolic link resolved; empty when refused.
        QString path;
        // Why another user could put a program there; empty when none could.
        QString refusal;

        bool ok() const { return refusal.isEmpty(); }
    };

    static Checked check(const QString &path);
};
