// SPDX-FileCopyrightText: 2026 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QNetworkAccessManager>
#include <QObject>
#include <QTcpServer>
#include <QUrl>

class QTcpSocket;

// An HTTP relay in front of a real service (the Firestore emulator) that answers chosen
// calls the way an unreliable network or a confused proxy would: an HTML page with 200,
// a body cut off halfway, a chosen status, a delay, a Date header days off. Every other
// call goes through unchanged.
class FaultRelay : public QObject
{
    Q_OBJECT
public:
    enum class Fault {
        None,
        // 200 OK with an HTML body.
        HtmlPage,
        // The service's answer with its full length announced, then the connection drops
        // halfway through the body.
        CutBody,
        // `status` with a Google API error body (`errorStatus`, e.g. UNAVAILABLE).
        Status,
        // 200 OK with a JSON body of another shape (`body`).
        OtherJson,
    };
    // Applies to requests whose method is `method` (any when empty) and whose target
    // contains `pathPart`, for the next `times` of them (all when negative).
    struct Rule
    {
        QByteArray method;
        QByteArray pathPart;
        Fault fault = Fault::None;
        int status = 200;
        QByteArray errorStatus;
        QByteArray body;
        int delayMs = 0;
        // Added to the Date header's time.
        qint64 dateShiftSeconds = 0;
        int times = -1;
    };
    struct Seen
    {
        QByteArray method;
        QByteArray target;
        QByteArray body;
    };

    // target: the service's origin, e.g. http://127.0.0.1:8080
    explicit FaultRelay(QUrl target);
    // Connections still open (a held answer) end first, before the buffers they use.
    ~FaultRelay() override;

    // http://127.0.0.1:<port>
    QString origin() const;
    // host:port, as FIRESTORE_EMULATOR_HOST takes it.
    QString hostAndPort() const;
    // `url` of the service, reached through this relay instead.
    QUrl through(const QUrl &url) const;
    void addRule(Rule rule) { m_rules.append(std::move(rule)); }
    void clearRules() { m_rules.clear(); }
    // Adds this many seconds to every answer's Date (the service's clock that far off).
    void setDateShift(qint64 seconds) { m_dateShift = seconds; }

    QList<Seen> seen;

private:
    void read(QTcpSocket *client);
    void forward(QTcpSocket *client, QByteArray method, QByteArray target,
                 QList<std::pair<QByteArray, QByteArray>> headers, QByteArray body);
    Rule takeRule(const QByteArray &method, const QByteArray &target);
    static void answer(QTcpSocket *client, int status, const QByteArray &date,
                       const QByteArray &body, bool cut);

    QUrl m_target;
    QTcpServer m_server;
    QNetworkAccessManager m_network;
    QList<Rule> m_rules;
    QHash<QTcpSocket *, QByteArray> m_buffers;
    qint64 m_dateShift = 0;
};
