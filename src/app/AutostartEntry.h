// SPDX-FileCopyrightText: 2027 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QByteArray>
#include <QString>

// The check's XDG autostart entry in the user's autostart folder, switched with its
// Hidden= key; every other line of an entry the user edited stays as it was.
class AutostartEntry
{
public:
    enum class Written { Ok, NoFolder, NoTemplate, WriteFailed };

    static QString fileName() { return QStringLiteral("app.tarnwick.Tarnwick-check.desktop"); }

    // An empty folder: the user has none, and nothing is written.
    explicit AutostartEntry(QString folder);

    bool hasFolder() const { return !m_folder.isEmpty(); }
    // The entry's path; empty without a folder.
    QString path() const;
    // On while the entry exists and its main group does not turn it off.
    bool isOn() const;
    // Writes the entry (the shipped one where there is none), on or off. For WriteFailed,
    // `error` says why.
    Written write(bool on, QString *error) const;

    // Off when the main group says Hidden=true, or X-GNOME-Autostart-enabled=false as
    // older GNOME settings write it.
    static bool turnedOff(const QByteArray &entry);
    // The entry with one Hidden= line right after the main group's header.
    static QByteArray withHidden(const QByteArray &entry, bool hidden);

private:
    QString m_folder;
};
