// SPDX-FileCopyrightText: 2026 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "TcpRelay.h"

#include <QLocale>
#include <QRegularExpression>
#include <QTcpSocket>

// Pairs each accepted client with a socket of its own to the target and copies bytes both ways,
// adding a Date header to answers once a server time is set. The port stays open while the relay
// is cut, so origin() remains valid: new clients are accepted and aborted, and setConnected(false)
// aborts the pairs recorded in m_open.
TcpRelay::TcpRelay(QHostAddress target, quint16 targetPort)
    : m_target(std::move(target)), m_targetPort(targetPort)
{
    connect(this, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket *client = nextPendingConnection()) {
            if (!m_connected) {
                client->abort();
                client->deleteLater();
                continue;
            }
            relay(client);
        }
    });
    listen(QHostAddress::LocalHost);
}

QString TcpRelay::origin() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(serverPort());
}

void TcpRelay::setConnected(bool connected)
{
    m_connected = connected;
    if (connected)
        return;
    // Sockets that closed earlier have been deleted and their QPointers read null, as entries
    // leave the list only here.
    for (const QPointer<QTcpSocket> &socket : std::as_const(m_open))
        if (socket)
            socket->abort();
    m_open.clear();
}

void TcpRelay::relay(QTcpSocket *client)
{
    // A child of the client, so deleting the client deletes both.
    auto *upstream = new QTcpSocket(client);
    m_open << client << upstream;
    // Bytes the client sends before the upstream connection is up wait in its buffer.
    const auto forward = [](QTcpSocket *from, QTcpSocket *to) {
        if (to->state() == QAbstractSocket::ConnectedState)
            to->write(from->readAll());
    };
    // Passes on what the client sent early; readyRead is not emitted again for bytes already
    // waiting.
    connect(upstream, &QTcpSocket::connected, client,
            [client, upstream, forward] { forward(client, upstream); });
    connect(client, &QTcpSocket::readyRead, upstream,
            [client, upstream, forward] { forward(client, upstream); });
    connect(upstream, &QTcpSocket::readyRead, client, [this, client, upstream] {
        QByteArray answer = upstream->readAll();
        if (m_serverTime.isValid()) {
            // After each status line; on loopback a status line never spans two reads.
            static const QRegularExpression statusLine(
                QStringLiteral("(HTTP/1\\.1 [^\\r\\n]*\\r\\n)"));
            // HTTP dates are in GMT with English names, hence the C locale: noon UTC on 13 March
            // 2025 becomes "Thu, 13 Mar 2025 12:00:00 GMT".
            const QString date =
                QLocale::c().toString(m_serverTime.toUTC(),
                                      QStringLiteral("ddd, dd MMM yyyy hh:mm:ss")) +
                QStringLiteral(" GMT");
            // Latin-1 maps each byte to one character and back, so body bytes in another encoding
            // survive the round trip.
            answer = QString::fromLatin1(answer)
                         .replace(statusLine,
                                  QStringLiteral("\\1Date: ") + date + QStringLiteral("\r\n"))
                         .toLatin1();
        }
        client->write(answer);
    });
    connect(upstream, &QTcpSocket::disconnected, client, &QTcpSocket::disconnectFromHost);
    connect(upstream, &QTcpSocket::errorOccurred, client, [client] { client->abort(); });
    connect(client, &QTcpSocket::disconnected, client, &QObject::deleteLater);
    connect(client, &QTcpSocket::errorOccurred, client, [client] { client->deleteLater(); });
    upstream->connectToHost(m_target, m_targetPort);
}
