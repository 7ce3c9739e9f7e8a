// SPDX-FileCopyrightText: 2026 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QTcpServer>

// A loopback server that accepts each connection and cuts it at once, like a service
// that goes away in the middle of a request. Counts what reached it.
class DroppingServer : public QTcpServer
{
    Q_OBJECT
public:
    DroppingServer();

    QString hostAndPort() const;
    int connections = 0;
};

// A loopback port with nothing listening on it.
quint16 closedLoopbackPort();
