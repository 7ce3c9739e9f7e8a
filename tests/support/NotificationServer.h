// SPDX-FileCopyrightText: 2027 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// A real notification server (dunst, on an Xvfb display of its own) on a given session
// bus, with what reached it read from the bus itself (busctl monitor) and the user's
// clicks made through dunstctl. Notifications stay until closed.
class NotificationServer
{
public:
    // One Notify call as the server received it, and the id it answered.
    struct Arrived
    {
        QString sender;
        quint32 replaces = 0;
        QString summary;
        QString body;
        QStringList actions;
        QString desktopEntry;
        quint32 id = 0;
    };

    explicit NotificationServer(const QString &busAddress);
    ~NotificationServer();
    NotificationServer(const NotificationServer &) = delete;
    NotificationServer &operator=(const NotificationServer &) = delete;

    // The server answers on the bus; false with why in error().
    bool isRunning() const { return m_running; }
    QString error() const { return m_error; }

    // Every Notify call so far, in order, with its id once answered.
    QList<Arrived> arrived();
    // Notifications shown now.
    int displayed() const;
    // The user clicks the action of the newest notification shown.
    bool invokeAction() const;
    bool closeAll() const;

private:
    bool dunstctl(const QStringList &arguments, QByteArray *output = nullptr) const;
    void readMonitor();

    QString m_busAddress;
    QTemporaryDir m_dir;
    QProcess m_display;
    QProcess m_dunst;
    QProcess m_monitor;
    QString m_displayName;
    bool m_running = false;
    QString m_error;
    QByteArray m_pending;
    QList<Arrived> m_arrived;
    // Notify calls waiting for their answer: (sender, serial) to the index in m_arrived.
    QHash<QPair<QString, qint64>, qsizetype> m_unanswered;
};
