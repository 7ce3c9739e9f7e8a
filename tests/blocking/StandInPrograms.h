// SPDX-FileCopyrightText: 2026 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QDir>
#include <QFile>

// Shell scripts that take the place of the administrator prompt, written into a
// directory the test owns.
struct StandInPrograms
{
    static QString write(const QString &path, const QByteArray &body)
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return QString();
        file.write("#!/bin/sh\n" + body);
        file.close();
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                            QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther |
                            QFile::ExeOther);
        return path;
    }

    // Gives consent at once and runs what it was asked to run.
    static QString consenting(const QDir &dir)
    {
        return write(dir.filePath(QStringLiteral("elevate-yes")), "exec \"$@\"\n");
    }

    // Answers in place of polkit's checker (pkcheck) with its exit status: 0 consent given,
    // 1 refused, 2 no agent, 3 prompt dismissed. Each call appends its arguments, one line,
    // to `<program>.asked`.
    static QString checker(const QDir &dir, int exitCode)
    {
        const QString path = dir.filePath(QStringLiteral("pkcheck-%1").arg(exitCode));
        return write(path, "echo \"$*\" >>'" + path.toUtf8() + ".asked'\nexit " +
                               QByteArray::number(exitCode) + "\n");
    }

    // Refuses like a dismissed prompt: nothing runs.
    static QString refusing(const QDir &dir, int exitCode = 126)
    {
        return write(dir.filePath(QStringLiteral("elevate-no-%1").arg(exitCode)),
                     "exit " + QByteArray::number(exitCode) + "\n");
    }
};
