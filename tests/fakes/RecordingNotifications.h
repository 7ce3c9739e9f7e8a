// SPDX-FileCopyrightText: 2027 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "app/NotificationService.h"

#include <QList>

// A notification service that keeps what it was asked, hands out ids as a server does
// (a replacement keeps its id), and lets the test choose an action.
class RecordingNotifications : public NotificationService
{
public:
    using NotificationService::NotificationService;

    struct Shown
    {
        quint32 id = 0;
        Notice notice;
    };

    bool present = true;
    QList<Shown> posted;
    QList<quint32> closedIds;
    bool listening = false;

    QCoro::Task<bool> available() override { co_return present; }
    QCoro::Task<quint32> notify(Notice notice) override
    {
        const quint32 id = notice.replaces != 0 ? notice.replaces : ++m_lastId;
        posted.append({id, notice});
        co_return id;
    }
    QCoro::Task<> close(quint32 id) override
    {
        closedIds.append(id);
        co_return;
    }
    void listen() override { listening = true; }

    // The user chose the action on notification `id`.
    void choose(quint32 id, const QString &action) { Q_EMIT actionInvoked(id, action); }

private:
    quint32 m_lastId = 0;
};
