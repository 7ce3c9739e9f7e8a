// SPDX-FileCopyrightText: 2026 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "SecretServiceStandIn.h"

#include <QUuid>

// Takes D-Bus calls below the root path, counts them, and either keeps them unanswered or replies
// with an error. The unique connection name made here ties the parts together: registerOn opens
// the connection under it, refuse replies through it and the destructor closes it. Calls kept
// while not answering are refused when setAnswering turns answering on.
SecretServiceStandIn::SecretServiceStandIn()
    : m_connectionName(QStringLiteral("secret-service-stand-in-") +
                       QUuid::createUuid().toString(QUuid::WithoutBraces))
{}

SecretServiceStandIn::~SecretServiceStandIn()
{
    QDBusConnection::disconnectFromBus(m_connectionName);
}

bool SecretServiceStandIn::registerOn(const QString &busAddress)
{
    QDBusConnection bus = QDBusConnection::connectToBus(busAddress, m_connectionName);
    // The object goes up before the service name, so whoever finds the name finds the object too.
    return bus.isConnected() &&
           bus.registerVirtualObject(QStringLiteral("/"), this, QDBusConnection::SubPath) &&
           bus.registerService(QStringLiteral("org.freedesktop.secrets"));
}

void SecretServiceStandIn::setAnswering(bool answering)
{
    m_answering = answering;
    if (!answering)
        return;
    // Emptied before replying, so a held call is refused once.
    const QList<QDBusMessage> held = std::exchange(m_held, {});
    for (const QDBusMessage &message : held)
        refuse(message);
}

QString SecretServiceStandIn::introspect(const QString &) const
{
    return {};
}

bool SecretServiceStandIn::handleMessage(const QDBusMessage &message, const QDBusConnection &)
{
    ++m_calls;
    if (m_answering)
        refuse(message);
    else
        m_held.append(message);
    // True marks the call as handled; on false QtDBus would send an error itself, and no call
    // could stay pending.
    return true;
}

void SecretServiceStandIn::refuse(const QDBusMessage &message)
{
    QDBusConnection(m_connectionName)
        .send(message.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.Failed"),
                                       QStringLiteral("the keyring stand-in refuses")));
}
