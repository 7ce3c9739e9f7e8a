// SPDX-FileCopyrightText: 2026 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "TcpStandIn.h"

#include <QTcpSocket>

// Accepts loopback connections only to count them and abort them unread; a helper finds a port
// that nothing listens on.
DroppingServer::DroppingServer()
{
    connect(this, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket *socket = nextPendingConnection()) {
            ++connections;
            socket->abort();
            socket->deleteLater();
        }
    });
    listen(QHostAddress::LocalHost);
}

QString DroppingServer::hostAndPort() const
{
    return QStringLiteral("127.0.0.1:%1").arg(serverPort());
}

quint16 closedLoopbackPort()
{
    QTcpServer server;
    server.listen(QHostAddress::LocalHost);
    // The system chose this port. It is read before close(), after which serverPort() returns 0.
    const quint16 port = server.serverPort();
    server.close();
    return port;
}
