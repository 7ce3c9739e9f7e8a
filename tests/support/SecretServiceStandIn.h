// SPDX-FileCopyrightText: 2026 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QList>

// Owns org.freedesktop.secrets, the Secret Service that QtKeychain reaches through
// libsecret, on a given bus, and holds every call on every path without answering it,
// like a locked keyring whose unlock prompt nobody answers. Once told to answer, it
// refuses the held calls and every later one with an error.
class SecretServiceStandIn : public QDBusVirtualObject
{
    Q_OBJECT
public:
    SecretServiceStandIn();
    ~SecretServiceStandIn() override;

    // False when the bus or the name could not be had.
    bool registerOn(const QString &busAddress);
    void setAnswering(bool answering);
    // Calls that reached the stand-in so far.
    int calls() const { return m_calls; }

    QString introspect(const QString &path) const override;
    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override;

private:
    void refuse(const QDBusMessage &message);

    QString m_connectionName;
    bool m_answering = false;
    int m_calls = 0;
    QList<QDBusMessage> m_held;
};
