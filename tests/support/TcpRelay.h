// SPDX-FileCopyrightText: 2026 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QDateTime>
#include <QHostAddress>
#include <QList>
#include <QPointer>
#include <QTcpServer>

class QTcpSocket;

// A loopback relay to a real service that can be cut and restored, like a network
// connection that comes and goes. While cut, connections are refused at once and the ones
// open are dropped.
class TcpRelay : public QTcpServer
{
    Q_OBJECT
public:
    TcpRelay(QHostAddress target, quint16 targetPort);

    // http://127.0.0.1:<port>
    QString origin() const;
    void setConnected(bool connected);
    // Adds a Date header with this time to every answer, as a server whose clock says so.
    void setServerTime(QDateTime time) { m_serverTime = std::move(time); }

private:
    void relay(QTcpSocket *client);

    QHostAddress m_target;
    quint16 m_targetPort;
    bool m_connected = true;
    QList<QPointer<QTcpSocket>> m_open;
    QDateTime m_serverTime;
};
