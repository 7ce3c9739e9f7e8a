// SPDX-FileCopyrightText: 2027 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "DesktopNotifications.h"

#include "base/Logging.h"

#include <QCoroDBus>
#include <QDBusMessage>
#include <QDBusPendingReply>
#include <QVariantMap>

namespace {

// Kept out of the coroutines: GCC 12 cannot keep string literals in a coroutine frame.
QString objectPath()
{
    return QStringLiteral("/org/freedesktop/Notifications");
}

QDBusMessage busCall(const QString &method, const QVariantList &arguments)
{
    QDBusMessage message = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
        QStringLiteral("org.freedesktop.DBus"), method);
    message.setArguments(arguments);
    return message;
}

QDBusMessage hasOwner()
{
    return busCall(QStringLiteral("NameHasOwner"), {DesktopNotifications::serviceName()});
}

// Starts a server where the bus can: one that cannot start (no display for it, say) is an
// error, not a service. (The bus refuses this for a name that only a running program owns.)
QDBusMessage startService()
{
    return busCall(QStringLiteral("StartServiceByName"), {DesktopNotifications::serviceName(), 0u});
}

QVariantList notifyArguments(const NotificationService::Notice &notice)
{
    const QVariantMap hints{
        {QStringLiteral("desktop-entry"), DesktopNotifications::desktopEntry()},
    };
    return {QStringLiteral("Tarnwick"),
            notice.replaces,
            DesktopNotifications::desktopEntry(),
            notice.summary,
            notice.body,
            notice.actions,
            hints,
            qint32(-1)};
}

void logFailure(const char *what, const QDBusError &error)
{
    qCInfo(lcApp).noquote() << "the notification service" << what << "failed:" << error.message();
}

} // namespace

DesktopNotifications::DesktopNotifications(std::chrono::milliseconds timeout, QObject *parent)
    : NotificationService(parent), m_timeout(timeout)
{}

QDBusMessage DesktopNotifications::call(const QString &method) const
{
    return QDBusMessage::createMethodCall(serviceName(), objectPath(), serviceName(), method);
}

QCoro::Task<bool> DesktopNotifications::available()
{
    if (!bus().isConnected())
        co_return false;
    const QDBusPendingReply<bool> owned = bus().asyncCall(hasOwner(), int(m_timeout.count()));
    co_await owned;
    if (owned.isValid() && owned.value())
        co_return true;
    const QDBusPendingReply<uint> started = bus().asyncCall(startService(), int(m_timeout.count()));
    co_await started;
    if (started.isError())
        logFailure("start", started.error());
    co_return !started.isError();
}

QCoro::Task<quint32> DesktopNotifications::notify(Notice notice)
{
    if (!bus().isConnected())
        co_return quint32(0);
    QDBusMessage message = call(QStringLiteral("Notify"));
    message.setArguments(notifyArguments(notice));
    const QDBusPendingReply<uint> reply = bus().asyncCall(message, int(m_timeout.count()));
    co_await reply;
    if (reply.isError()) {
        logFailure("Notify", reply.error());
        co_return quint32(0);
    }
    co_return reply.value();
}

QCoro::Task<> DesktopNotifications::close(quint32 id)
{
    if (!bus().isConnected() || id == 0)
        co_return;
    QDBusMessage message = call(QStringLiteral("CloseNotification"));
    message.setArguments({id});
    const QDBusPendingReply<> reply = bus().asyncCall(message, int(m_timeout.count()));
    co_await reply;
    if (reply.isError())
        logFailure("CloseNotification", reply.error());
}

void DesktopNotifications::listen()
{
    if (m_listening || !bus().isConnected())
        return;
    m_listening = true;
    // Any sender: naming the service would make Qt ask for its owner, and wait for it. The
    // bus is the user's own, and an action only starts a pass, which asks the administrator.
    bus().connect(QString(), objectPath(), serviceName(), QStringLiteral("ActionInvoked"), this,
                  SLOT(onActionInvoked(uint, QString)));
    bus().connect(QString(), objectPath(), serviceName(), QStringLiteral("NotificationClosed"),
                  this, SLOT(onClosed(uint, uint)));
}

void DesktopNotifications::onActionInvoked(uint id, const QString &action)
{
    Q_EMIT actionInvoked(id, action);
}

void DesktopNotifications::onClosed(uint id, uint reason)
{
    Q_UNUSED(reason)
    Q_EMIT closed(id);
}
