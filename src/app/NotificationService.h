// SPDX-FileCopyrightText: 2027 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QCoroTask>
#include <QObject>
#include <QStringList>

// The desktop's notification service as Tarnwick uses it: post one notification (replacing
// an earlier one), take one away, and hear which action the user chose.
class NotificationService : public QObject
{
    Q_OBJECT
public:
    struct Notice
    {
        QString summary;
        QString body;
        // Pairs of an action's key and its label.
        QStringList actions;
        // The notification this one replaces; 0 for a new one.
        quint32 replaces = 0;
    };

    using QObject::QObject;

    // Whether a notification server answers, started on the bus if need be.
    virtual QCoro::Task<bool> available() = 0;
    // The notification's id; 0 when it could not be posted.
    virtual QCoro::Task<quint32> notify(Notice notice) = 0;
    virtual QCoro::Task<> close(quint32 id) = 0;
    // From now on, actionInvoked and closed arrive (a process that posts and exits needs
    // neither).
    virtual void listen() = 0;

Q_SIGNALS:
    void actionInvoked(quint32 id, const QString &action);
    void closed(quint32 id);
};
