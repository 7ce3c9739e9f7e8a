// SPDX-FileCopyrightText: 2027 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "NotificationService.h"

#include <QDBusConnection>

#include <chrono>

class QDBusMessage;

// org.freedesktop.Notifications on the session bus. Every call is asynchronous with a
// short timeout: a server that hangs costs that wait, never a frozen window.
class DesktopNotifications : public NotificationService
{
    Q_OBJECT
public:
    static QString serviceName() { return QStringLiteral("org.freedesktop.Notifications"); }
    static QString desktopEntry() { return QStringLiteral("app.tarnwick.Tarnwick"); }

    // Connects to the session bus on the first call, not before.
    explicit DesktopNotifications(std::chrono::milliseconds timeout = std::chrono::seconds(3),
                                  QObject *parent = nullptr);

    QCoro::Task<bool> available() override;
    QCoro::Task<quint32> notify(Notice notice) override;
    QCoro::Task<> close(quint32 id) override;
    void listen() override;

private Q_SLOTS:
    void onActionInvoked(uint id, const QString &action);
    void onClosed(uint id, uint reason);

private:
    QDBusMessage call(const QString &method) const;
    static QDBusConnection bus() { return QDBusConnection::sessionBus(); }

    std::chrono::milliseconds m_timeout;
    bool m_listening = false;
};
