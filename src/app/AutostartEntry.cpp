// SPDX-FileCopyrightText: 2027 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "AutostartEntry.h"

#include <QDir>
#include <QFile>
#include <QList>
#include <QSaveFile>

namespace {

// Switches a desktop autostart entry on and off by rewriting its text. A write starts from the
// user's own file, or from the template built into the program when that file has no main group,
// passes the text through withHidden() and replaces the file. A read scans the file's text for a
// main group line that turns the entry off. The folder given at construction is the only state.
const QByteArray mainGroup = QByteArrayLiteral("[Desktop Entry]");

QString templatePath()
{
    return QStringLiteral(":/Tarnwick/resources/app.tarnwick.Tarnwick-check.desktop");
}

QString key(const QByteArray &line)
{
    const qsizetype equals = line.indexOf('=');
    return equals < 0 ? QString() : QString::fromUtf8(line.left(equals).trimmed());
}

QByteArray value(const QByteArray &line)
{
    // Called only once key() has matched, so the line holds an equals sign: "Hidden = true" gives
    // "true".
    return line.mid(line.indexOf('=') + 1).trimmed();
}

} // namespace

AutostartEntry::AutostartEntry(QString folder) : m_folder(std::move(folder)) {}

QString AutostartEntry::path() const
{
    return m_folder.isEmpty() ? QString() : m_folder + QLatin1Char('/') + fileName();
}

bool AutostartEntry::isOn() const
{
    if (m_folder.isEmpty())
        return false;
    // A missing or unreadable file counts as off.
    QFile file(path());
    return file.open(QIODevice::ReadOnly) && !turnedOff(file.readAll());
}

AutostartEntry::Written AutostartEntry::write(bool on, QString *error) const
{
    if (m_folder.isEmpty())
        return Written::NoFolder;
    QByteArray entry;
    QFile existing(path());
    if (existing.open(QIODevice::ReadOnly))
        entry = existing.readAll();
    // A file of someone else's making that is no entry at all is replaced.
    if (!entry.contains(mainGroup)) {
        QFile shipped(templatePath());
        if (!shipped.open(QIODevice::ReadOnly))
            return Written::NoTemplate;
        entry = shipped.readAll();
    }
    // A folder that cannot be made shows up as a failed open below.
    QDir().mkpath(m_folder);
    // QSaveFile writes a temporary file and puts it in place on commit, so a failure leaves the
    // earlier entry whole.
    QSaveFile file(path());
    if (!file.open(QIODevice::WriteOnly) || file.write(withHidden(entry, !on)) < 0 ||
        !file.commit()) {
        if (error)
            *error = file.errorString();
        return Written::WriteFailed;
    }
    return Written::Ok;
}

bool AutostartEntry::turnedOff(const QByteArray &entry)
{
    bool inMain = false;
    for (const QByteArray &raw : entry.split('\n')) {
        const QByteArray line = raw.trimmed();
        if (line.startsWith('[')) {
            inMain = line == mainGroup;
            continue;
        }
        if (!inMain)
            continue;
        const QString name = key(line);
        if (name == QLatin1String("Hidden") && value(line) == "true")
            return true;
        if (name == QLatin1String("X-GNOME-Autostart-enabled") && value(line) == "false")
            return true;
    }
    return false;
}

QByteArray AutostartEntry::withHidden(const QByteArray &entry, bool hidden)
{
    QList<QByteArray> lines;
    bool inMain = false;
    for (const QByteArray &raw : entry.split('\n')) {
        const QByteArray line = raw.trimmed();
        if (line.startsWith('[')) {
            inMain = line == mainGroup;
            lines << raw;
            if (inMain)
                lines << (hidden ? QByteArrayLiteral("Hidden=true")
                                 : QByteArrayLiteral("Hidden=false"));
            continue;
        }
        // Both keys go, not just Hidden: a leftover X-GNOME-Autostart-enabled=false would make
        // turnedOff() report off after switching on.
        const QString name = key(line);
        if (inMain &&
            (name == QLatin1String("Hidden") || name == QLatin1String("X-GNOME-Autostart-enabled")))
            continue;
        lines << raw;
    }
    return lines.join('\n');
}
