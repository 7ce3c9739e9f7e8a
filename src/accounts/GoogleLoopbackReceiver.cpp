// SPDX-FileCopyrightText: 2026 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "GoogleLoopbackReceiver.h"

#include "base/Logging.h"

#include <QCoroSignal>
#include <QHostAddress>
#include <QPointer>
#include <QTcpSocket>
#include <QTimer>

namespace {

// A redirect request is a few hundred bytes; anything far larger is not one.
constexpr qsizetype maxRequestBytes = 16 * 1024;
// Browsers open speculative connections that may never carry a request.
constexpr std::chrono::seconds idleSocketLimit{10};
constexpr std::chrono::seconds flushLimit{5};

QByteArray page(const QString &heading)
{
    return QStringLiteral(
               "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Tarnwick</title>"
               "</head><body style=\"font-family: sans-serif; margin: 3em;\"><h1>%1</h1>"
               "<p>You can close this window and return to Tarnwick.</p></body></html>")
        .arg(heading)
        .toUtf8();
}

} // namespace

GoogleLoopbackReceiver::GoogleLoopbackReceiver(QObject *parent) : QObject(parent)
{
    connect(&m_server, &QTcpServer::newConnection, this,
            &GoogleLoopbackReceiver::acceptConnections);
}

GoogleLoopbackReceiver::~GoogleLoopbackReceiver()
{
    // Unanswered connections die with us; answered ones were handed off and finish alone.
    const QList<QTcpSocket *> sockets = m_pending.keys();
    m_pending.clear();
    for (QTcpSocket *socket : sockets) {
        socket->disconnect(this);
        delete socket;
    }
}

bool GoogleLoopbackReceiver::listen()
{
    // Only this machine may answer: never bind to other interfaces.
    return m_server.listen(QHostAddress(QHostAddress::LocalHost), 0);
}

QUrl GoogleLoopbackReceiver::redirectUri() const
{
    QUrl uri;
    uri.setScheme(QStringLiteral("http"));
    uri.setHost(QStringLiteral("127.0.0.1"));
    uri.setPort(m_server.serverPort());
    uri.setPath(QStringLiteral("/"));
    return uri;
}

QCoro::Task<GoogleLoopbackReceiver::Outcome>
GoogleLoopbackReceiver::waitForRedirect(std::chrono::milliseconds timeout)
{
    if (!m_outcome) {
        co_await qCoro(this, &GoogleLoopbackReceiver::finished, timeout);
        finish(Outcome::Kind::TimedOut); // no-op when something else ended the wait
    }
    co_return *m_outcome;
}

void GoogleLoopbackReceiver::cancel()
{
    finish(Outcome::Kind::Cancelled);
}

void GoogleLoopbackReceiver::finish(Outcome::Kind kind, const QUrlQuery &query)
{
    if (m_outcome)
        return;
    m_outcome = Outcome{kind, query};
    m_server.close();
    // Queued: the waiting flow resumes outside socket handlers and may then delete us.
    QMetaObject::invokeMethod(this, &GoogleLoopbackReceiver::finished, Qt::QueuedConnection);
}

void GoogleLoopbackReceiver::acceptConnections()
{
    while (QTcpSocket *socket = m_server.nextPendingConnection()) {
        socket->setParent(this);
        m_pending.insert(socket, {});
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { readRequest(socket); });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QObject::destroyed, this, [this, socket] { m_pending.remove(socket); });
        QTimer::singleShot(idleSocketLimit, this, [this, socket = QPointer(socket)] {
            if (socket && m_pending.contains(socket))
                socket->abort();
        });
    }
}

void GoogleLoopbackReceiver::readRequest(QTcpSocket *socket)
{
    const auto it = m_pending.find(socket);
    if (it == m_pending.end())
        return;
    it->append(socket->readAll());
    const qsizetype headerEnd = it->indexOf("\r\n\r\n");
    if (headerEnd < 0) {
        if (it->size() > maxRequestBytes)
            answer(socket, "431 Request Header Fields Too Large",
                   page(QStringLiteral("Request too large")));
        return;
    }

    // Request line: METHOD SP origin-form SP version
    const QList<QByteArray> requestLine = it->left(it->indexOf("\r\n")).split(' ');
    if (requestLine.size() != 3 || requestLine.at(0) != "GET") {
        answer(socket, "405 Method Not Allowed", page(QStringLiteral("Not found")));
        return;
    }
    const QByteArray target = requestLine.at(1);
    const qsizetype questionMark = target.indexOf('?');
    const QByteArray path = questionMark < 0 ? target : target.left(questionMark);
    const QUrlQuery query(questionMark < 0 ? QString()
                                           : QString::fromUtf8(target.mid(questionMark + 1)));
    const bool isRedirect = path == "/" && (query.hasQueryItem(QStringLiteral("code")) ||
                                            query.hasQueryItem(QStringLiteral("error")) ||
                                            query.hasQueryItem(QStringLiteral("state")));
    if (!isRedirect || m_outcome) {
        qCDebug(lcAccounts) << "Google sign-in listener refused a request for" << path;
        answer(socket, "404 Not Found", page(QStringLiteral("Not found")));
        return;
    }

    answer(socket, "200 OK", page(QStringLiteral("Google sign-in")));
    finish(Outcome::Kind::Redirected, query);
}

void GoogleLoopbackReceiver::answer(QTcpSocket *socket, QByteArray status, const QByteArray &html)
{
    m_pending.remove(socket);
    socket->disconnect(this);
    QByteArray response = "HTTP/1.1 " + status +
                          "\r\n"
                          "Content-Type: text/html; charset=utf-8\r\n"
                          "Content-Length: " +
                          QByteArray::number(html.size()) +
                          "\r\n"
                          "Cache-Control: no-store\r\n"
                          "Referrer-Policy: no-referrer\r\n"
                          "Connection: close\r\n\r\n";
    socket->write(response + html);
    // The page must reach the browser even when the flow ends at once and takes this
    // object with it, so the socket lives on by itself until it has flushed.
    socket->setParent(nullptr);
    QTimer::singleShot(flushLimit, socket, [socket] { socket->abort(); });
    socket->disconnectFromHost();
}
