// SPDX-FileCopyrightText: 2027 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "RunningInstance.h"

#include "base/Logging.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>

RunningInstance::RunningInstance(QObject *parent) : QObject(parent) {}

bool RunningInstance::claim()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return true;
    // The object first: a second start may call it the moment the name is ours.
    if (!bus.registerObject(objectPath(), this, QDBusConnection::ExportScriptableSlots))
        return true;
    if (bus.registerService(serviceName()))
        return true;
    bus.unregisterObject(objectPath());
    // Taken: another Tarnwick runs (registerService fails for a bus that refuses the name
    // too, and then the call below fails and this one starts after all).
    return bus.interface() && !bus.interface()->isServiceRegistered(serviceName()).value();
}

bool RunningInstance::activateRunning()
{
    QDBusMessage call = QDBusMessage::createMethodCall(
        serviceName(), objectPath(), QStringLiteral("org.freedesktop.Application"),
        QStringLiteral("Activate"));
    call << QVariantMap();
    const QDBusMessage reply = QDBusConnection::sessionBus().call(call, QDBus::Block, 5000);
    if (reply.type() == QDBusMessage::ErrorMessage) {
        qCWarning(lcApp).noquote()
            << "the running Tarnwick did not answer:" << reply.errorMessage();
        return false;
    }
    return true;
}

void RunningInstance::Activate(const QVariantMap &platformData)
{
    Q_UNUSED(platformData)
    Q_EMIT activated();
}
