// SPDX-FileCopyrightText: 2026 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "FaultRelay.h"

#include <QDateTime>
#include <QLocale>
#include <QNetworkReply>
#include <QPointer>
#include <QTcpSocket>
#include <QTimeZone>
#include <QTimer>

namespace {

// Built with the C locale, so day and month names stay English whatever locale the test runs in.
// GMT is added after formatting because an M inside the pattern would be read as a month.
QByteArray httpDate(const QDateTime &time)
{
    return QLocale::c()
               .toString(time.toUTC(), QStringLiteral("ddd, dd MMM yyyy hh:mm:ss"))
               .toLatin1() +
           " GMT";
}

} // namespace

FaultRelay::FaultRelay(QUrl target) : m_target(std::move(target))
{
    connect(&m_server, &QTcpServer::newConnection, this, [this] {
        // One newConnection signal may stand for several waiting clients, so the queue is emptied
        // each time.
        while (QTcpSocket *client = m_server.nextPendingConnection()) {
            connect(client, &QTcpSocket::readyRead, this, [this, client] { read(client); });
            connect(client, &QTcpSocket::disconnected, client, &QObject::deleteLater);
            // Buffers are keyed by the socket's address. Dropping the entry with the socket keeps
            // a later socket at the same address from inheriting half a request.
            connect(client, &QObject::destroyed, this,
                    [this, client] { m_buffers.remove(client); });
        }
    });
    // With no port given the system picks a free one, which hostAndPort() then reports.
    m_server.listen(QHostAddress::LocalHost);
}

FaultRelay::~FaultRelay()
{
    m_server.close();
    // Accepted sockets are children of m_server, which is destroyed after m_buffers. Left to it,
    // their destroyed handler would reach a hash that is already gone, so they are disconnected
    // and deleted here.
    QList<QTcpSocket *> clients = findChildren<QTcpSocket *>();
    clients += m_server.findChildren<QTcpSocket *>();
    for (QTcpSocket *client : std::as_const(clients)) {
        disconnect(client, nullptr, this, nullptr);
        delete client;
    }
}

QString FaultRelay::origin() const
{
    return QStringLiteral("http://") + hostAndPort();
}

QUrl FaultRelay::through(const QUrl &url) const
{
    QUrl relayed = url;
    relayed.setPort(QUrl(origin()).port());
    return relayed;
}

QString FaultRelay::hostAndPort() const
{
    return QStringLiteral("127.0.0.1:%1").arg(m_server.serverPort());
}

// Runs for each piece that arrives and returns early until the headers and the announced body are
// complete. Only then does the request go to forward().
void FaultRelay::read(QTcpSocket *client)
{
    QByteArray &buffer = m_buffers[client];
    buffer += client->readAll();
    const qsizetype end = buffer.indexOf("\r\n\r\n");
    if (end < 0)
        return;
    const QList<QByteArray> lines = buffer.left(end).split('\n');
    QList<std::pair<QByteArray, QByteArray>> headers;
    qsizetype length = 0;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines.at(i).indexOf(':');
        if (colon <= 0)
            continue;
        const QByteArray name = lines.at(i).left(colon).trimmed();
        const QByteArray value = lines.at(i).mid(colon + 1).trimmed();
        // The length is only used to find the body's end; without the header it stays 0 and the
        // request ends with its headers. Of the rest, just these two are passed on, as
        // QNetworkAccessManager writes its own Host and Content-Length.
        if (name.compare("content-length", Qt::CaseInsensitive) == 0)
            length = value.toLongLong();
        else if (name.compare("authorization", Qt::CaseInsensitive) == 0 ||
                 name.compare("content-type", Qt::CaseInsensitive) == 0)
            headers.append({name, value});
    }
    // The 4 is the blank line's "\r\n\r\n". With the headers ending at 120 and a length of 30, 154
    // bytes must be there.
    if (buffer.size() < end + 4 + length)
        return;
    const QList<QByteArray> requestLine = lines.first().trimmed().split(' ');
    const QByteArray body = buffer.mid(end + 4, length);
    // This ends the life of the `buffer` reference, so the request line and body are copied out
    // before it.
    m_buffers.remove(client);
    // One request a connection: the answer says Connection: close.
    disconnect(client, &QTcpSocket::readyRead, this, nullptr);
    forward(client, requestLine.value(0), requestLine.value(1), headers, body);
}

// The first matching rule in the order added wins, and used-up rules are passed over. A rule with
// times 2 followed by one with -1 gives the first two matching calls the former and all later ones
// the latter. With no match the default rule relays unchanged.
FaultRelay::Rule FaultRelay::takeRule(const QByteArray &method, const QByteArray &target)
{
    for (Rule &rule : m_rules) {
        if (rule.times == 0 || (!rule.method.isEmpty() && rule.method != method) ||
            !target.contains(rule.pathPart))
            continue;
        if (rule.times > 0)
            --rule.times;
        return rule;
    }
    return Rule{};
}

void FaultRelay::forward(QTcpSocket *client, QByteArray method, QByteArray target,
                         QList<std::pair<QByteArray, QByteArray>> headers, QByteArray body)
{
    // Recorded before any fault is chosen, so `seen` also holds calls that never reach the
    // service.
    seen.append(Seen{method, target, body});
    const Rule rule = takeRule(method, target);
    // The client may hang up while the answer is delayed or under way, and its socket is then
    // deleted. The guarded pointer turns null and respond gives up.
    QPointer<QTcpSocket> socket(client);
    const qint64 shift = m_dateShift + rule.dateShiftSeconds;
    const auto respond = [socket, rule, shift](int status, QByteArray serviceDate,
                                               QByteArray answerBody) {
        if (!socket)
            return;
        QDateTime date = QLocale::c().toDateTime(QString::fromLatin1(serviceDate),
                                                 QStringLiteral("ddd, dd MMM yyyy hh:mm:ss 'GMT'"));
        if (!date.isValid())
            date = QDateTime::currentDateTimeUtc();
        // Parsing yields local time. This keeps the clock reading but declares it UTC; otherwise
        // httpDate() would move it by the computer's offset.
        date.setTimeZone(QTimeZone::utc());
        const QByteArray dateText = httpDate(date.addSecs(shift));
        switch (rule.fault) {
        case Fault::None:
            answer(socket, status, dateText, answerBody, false);
            break;
        case Fault::HtmlPage:
            answer(socket, 200, dateText,
                   "<!DOCTYPE html><html><body><h1>Sign in to the network</h1></body></html>",
                   false);
            break;
        case Fault::CutBody:
            answer(socket, status, dateText, answerBody, true);
            break;
        case Fault::Status:
            answer(socket, rule.status, dateText,
                   "{\"error\":{\"code\":" + QByteArray::number(rule.status) +
                       ",\"message\":\"Chosen by the relay.\",\"status\":\"" + rule.errorStatus +
                       "\"}}",
                   false);
            break;
        case Fault::OtherJson:
            answer(socket, 200, dateText, rule.body, false);
            break;
        }
    };
    // These faults need nothing from the service, so it is never called. Their branches ignore the
    // status and body passed to respond, and the empty date falls back to the current time.
    if (rule.fault == Fault::Status || rule.fault == Fault::HtmlPage ||
        rule.fault == Fault::OtherJson) {
        QTimer::singleShot(rule.delayMs, this, [respond] { respond(0, {}, {}); });
        return;
    }
    QUrl url = m_target;
    const qsizetype query = target.indexOf('?');
    // setPath() takes decoded text, so an escape left in would be encoded twice. "/v1/a%20b?x=1"
    // gives the path "/v1/a b", while the query keeps its escapes as sent.
    url.setPath(QString::fromUtf8(
        QByteArray::fromPercentEncoding(target.left(query < 0 ? target.size() : query))));
    if (query >= 0)
        url.setQuery(QString::fromLatin1(target.mid(query + 1)), QUrl::StrictMode);
    QNetworkRequest request(url);
    for (const auto &[name, value] : headers)
        request.setRawHeader(name, value);
    QNetworkReply *reply = m_network.sendCustomRequest(request, method, body);
    connect(reply, &QNetworkReply::finished, this, [this, reply, respond, rule] {
        reply->deleteLater();
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        const QByteArray date = reply->rawHeader("Date");
        const QByteArray answerBody = reply->readAll();
        // The delay starts once the service has answered, so it adds to the service's own time.
        QTimer::singleShot(rule.delayMs, this, [respond, status, date, answerBody] {
            // A status of 0 means no HTTP answer came at all, as when the service is down. The
            // client gets 502 then, as from a gateway.
            respond(status ? status : 502, date, answerBody);
        });
    });
}

// The content type is guessed from the body's first character, not copied from the service.
// Disconnecting waits until the written bytes are sent, and the socket then deletes itself through
// its disconnected signal.
void FaultRelay::answer(QTcpSocket *client, int status, const QByteArray &date,
                        const QByteArray &body, bool cut)
{
    client->write("HTTP/1.1 " + QByteArray::number(status) + " Relayed\r\nDate: " + date +
                  "\r\nContent-Type: " +
                  (body.startsWith('<') ? "text/html" : "application/json; charset=utf-8") +
                  "\r\nContent-Length: " + QByteArray::number(body.size()) +
                  "\r\nConnection: close\r\n\r\n");
    if (cut) {
        // Announced in full, sent in half: the client sees the connection end early.
        client->write(body.left(body.size() / 2));
        client->disconnectFromHost();
        return;
    }
    client->write(body);
    client->disconnectFromHost();
}
