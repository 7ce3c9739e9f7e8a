// SPDX-FileCopyrightText: 2026 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QCoroTask>
#include <QHash>
#include <QObject>
#include <QTcpServer>
#include <QUrl>
#include <QUrlQuery>

#include <chrono>
#include <optional>

class QTcpSocket;

// The loopback end of an installed app's OAuth redirect: a tiny HTTP listener on 127.0.0.1
// that takes the one request carrying Google's answer, tells the browser it may close, and
// stops listening. Anything else the browser asks for (a favicon, say) gets a 404 and does
// not end the wait.
class GoogleLoopbackReceiver : public QObject
{
    Q_OBJECT

public:
    struct Outcome
    {
        enum class Kind { Redirected, Cancelled, TimedOut };
        Kind kind = Kind::TimedOut;
        QUrlQuery query; // the redirect's parameters, for Redirected
    };

    explicit GoogleLoopbackReceiver(QObject *parent = nullptr);
    ~GoogleLoopbackReceiver() override;

    // Binds to 127.0.0.1 on a free port. The error text is for diagnostics.
    bool listen();
    QString errorString() const { return m_server.errorString(); }
    bool isListening() const { return m_server.isListening(); }
    // http://127.0.0.1:<port>/
    QUrl redirectUri() const;

    QCoro::Task<Outcome> waitForRedirect(std::chrono::milliseconds timeout);
    // Ends a pending wait with Cancelled.
    void cancel();

Q_SIGNALS:
    void finished();

private:
    void acceptConnections();
    void readRequest(QTcpSocket *socket);
    void answer(QTcpSocket *socket, QByteArray status, const QByteArray &html);
    void finish(Outcome::Kind kind, const QUrlQuery &query = {});

    QTcpServer m_server;
    QHash<QTcpSocket *, QByteArray> m_pending;
    std::optional<Outcome> m_outcome;
};
