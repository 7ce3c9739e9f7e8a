// SPDX-FileCopyrightText: 2026 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>

// A loopback HTTP server that answers each request with the next prepared answer and
// records what it was asked: the Firestore emulator answers a bad token with 400 "invalid
// jwt", never with 401.
class ScriptedHttpServer
{
public:
    // One prepared reply; the headers around it are added when it is sent.
    struct Answer
    {
        int status;
        QByteArray body;
    };
    // The parts of a request kept for checking. A part the request lacks stays empty.
    struct Request
    {
        QByteArray method;
        QByteArray target;
        QByteArray authorization;
    };

    // No port is given to listen, so the system picks a free one and servers can run side by side.
    // The inner loop takes all pending connections at once, so none is left waiting for another
    // signal.
    explicit ScriptedHttpServer(QList<Answer> answers) : m_answers(std::move(answers))
    {
        QObject::connect(&m_server, &QTcpServer::newConnection, &m_server, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection())
                QObject::connect(socket, &QTcpSocket::readyRead, socket,
                                 [this, socket] { serve(socket); });
        });
        m_server.listen(QHostAddress::LocalHost);
    }

    QUrl documentsUrl() const
    {
        return QUrl(
            QStringLiteral("http://127.0.0.1:%1/v1/projects/stand-in/databases/(default)/documents")
                .arg(m_server.serverPort()));
    }

    // In order of arrival. Its size also selects the next answer, so clearing it starts the script
    // again from the first one.
    QList<Request> requests;
    // Sent with every answer, each line ending in CRLF (a Date header, say).
    QByteArray extraHeaders;

private:
    void serve(QTcpSocket *socket)
    {
        // Headers may arrive over several reads, so the bytes gather per socket and nothing is
        // answered before the blank line that ends them.
        QByteArray &buffer = m_buffers[socket];
        buffer += socket->readAll();
        const qsizetype end = buffer.indexOf("\r\n\r\n");
        if (end < 0)
            return;
        // Splitting at the line feed leaves a carriage return on the lines, which trimmed() takes
        // off the header value. "GET /v1/x HTTP/1.1" gives GET as the method and /v1/x as the
        // target.
        const QList<QByteArray> lines = buffer.left(end).split('\n');
        Request request;
        request.method = lines.first().split(' ').value(0);
        request.target = lines.first().split(' ').value(1);
        for (const QByteArray &line : lines) {
            const qsizetype colon = line.indexOf(':');
            if (colon > 0 && line.left(colon).trimmed().toLower() == "authorization")
                request.authorization = line.mid(colon + 1).trimmed();
        }
        // Read before the request is appended, while the size is still this request's index. With
        // two answers prepared, the third request has index 2 and gets a 500 with an empty body.
        const Answer answer = m_answers.value(requests.size(), Answer{500, {}});
        requests.append(request);
        m_buffers.remove(socket);
        socket->write("HTTP/1.1 " + QByteArray::number(answer.status) + " Answer\r\n" +
                      extraHeaders + "Content-Type: application/json\r\nContent-Length: " +
                      QByteArray::number(answer.body.size()) + "\r\nConnection: close\r\n\r\n" +
                      answer.body);
        // Closes only after the written bytes have gone out, so the answer is not cut short.
        socket->disconnectFromHost();
        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }

    QTcpServer m_server;
    QList<Answer> m_answers;
    QHash<QTcpSocket *, QByteArray> m_buffers;
};
