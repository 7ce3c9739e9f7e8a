// SPDX-FileCopyrightText: 2027 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "NotificationServer.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

namespace {

// Starts from the test's own environment and points the child at the private bus and display.
// Without WAYLAND_DISPLAY, a program that also knows Wayland cannot open on the desktop's
// compositor instead.
QProcessEnvironment environmentFor(const QString &busAddress, const QString &display)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), busAddress);
    environment.insert(QStringLiteral("DISPLAY"), display);
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    return environment;
}

// Asks the process to end, and kills it if it is still there after five seconds. One that never
// started is passed over, so the destructor also works after a constructor that returned early.
void stop(QProcess &process)
{
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate();
    if (!process.waitForFinished(5000)) {
        process.kill();
        process.waitForFinished();
    }
}

} // namespace

// Brings up the display, then the monitor, then dunst, as each step needs the ones before. The
// first failure leaves its reason in m_error and skips the rest.
NotificationServer::NotificationServer(const QString &busAddress) : m_busAddress(busAddress)
{
    // A display of its own: Xvfb picks a free number and says which.
    m_display.start(QStringLiteral("Xvfb"),
                    {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                     QStringLiteral("0"), QStringLiteral("800x600x24"), QStringLiteral("-nolisten"),
                     QStringLiteral("tcp")});
    // Waits for a whole line, so a half-written display number is never read. The line "99"
    // becomes the display name ":99".
    if (!m_display.waitForStarted() ||
        !QTest::qWaitFor([this] { return m_display.canReadLine(); }, 15000)) {
        m_error = QStringLiteral("Xvfb did not start");
        return;
    }
    m_displayName = QLatin1Char(':') + QString::fromLatin1(m_display.readLine().trimmed());

    // Nothing expires by itself: a test closes what it leaves.
    const QString config = m_dir.filePath(QStringLiteral("dunstrc"));
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly)) {
        m_error = file.errorString();
        return;
    }
    file.write("[urgency_low]\n    timeout = 0\n[urgency_normal]\n    timeout = 0\n"
               "[urgency_critical]\n    timeout = 0\n");
    // Closing writes the buffered text out before dunst reads the file.
    file.close();

    // Monitoring first, so that no call is missed.
    m_monitor.start(QStringLiteral("busctl"),
                    {QStringLiteral("--address=") + m_busAddress, QStringLiteral("monitor"),
                     QStringLiteral("--json=short")});
    if (!m_monitor.waitForStarted()) {
        m_error = QStringLiteral("busctl monitor did not start");
        return;
    }
    m_dunst.setProcessEnvironment(environmentFor(m_busAddress, m_displayName));
    // dunst's complaints show up in the test's own error output.
    m_dunst.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_dunst.start(QStringLiteral("dunst"), {QStringLiteral("-conf"), config});
    if (!m_dunst.waitForStarted()) {
        m_error = QStringLiteral("dunst did not start");
        return;
    }
    // A named connection of its own leaves the process's default session bus untouched.
    QDBusConnection bus =
        QDBusConnection::connectToBus(m_busAddress, QStringLiteral("notification-server-probe"));
    // A started process has not yet taken its bus name, so the bus is asked until the name has an
    // owner. interface() is null when the connection failed, hence the check.
    m_running = QTest::qWaitFor(
        [&bus] {
            return bus.interface() && bus.interface()->isServiceRegistered(
                                          QStringLiteral("org.freedesktop.Notifications"));
        },
        15000);
    // Frees the name. Otherwise a second server in this process would be handed this connection,
    // even for another bus.
    QDBusConnection::disconnectFromBus(QStringLiteral("notification-server-probe"));
    if (!m_running)
        m_error = QStringLiteral("dunst did not take org.freedesktop.Notifications");
}

NotificationServer::~NotificationServer()
{
    // dunst goes first, while the display it draws on is still there.
    stop(m_dunst);
    stop(m_monitor);
    stop(m_display);
}

// Takes in what the monitor has printed so far and does not wait for more. A test polls it while
// the event loop runs; a notification may be listed before the reply that carries its id.
QList<NotificationServer::Arrived> NotificationServer::arrived()
{
    readMonitor();
    return m_arrived;
}

// Pairs each Notify call with its later reply, since the id is only known from the reply. State is
// kept between calls: m_pending holds an unfinished line, m_unanswered the calls still without a
// reply.
void NotificationServer::readMonitor()
{
    m_pending += m_monitor.readAllStandardOutput();
    qsizetype end;
    while ((end = m_pending.indexOf('\n')) >= 0) {
        const QByteArray line = m_pending.left(end);
        m_pending.remove(0, end + 1);
        // A line that is not JSON gives an empty object, whose empty type matches neither branch.
        const QJsonObject message = QJsonDocument::fromJson(line).object();
        const QString type = message.value(QLatin1String("type")).toString();
        if (type == QLatin1String("method_call") &&
            message.value(QLatin1String("member")).toString() == QLatin1String("Notify") &&
            message.value(QLatin1String("interface")).toString() ==
                QLatin1String("org.freedesktop.Notifications")) {
            const QJsonArray data = message.value(QLatin1String("payload"))
                                        .toObject()
                                        .value(QLatin1String("data"))
                                        .toArray();
            // Positions 0 and 2, the application's name and icon, are not kept. A missing argument
            // reads as 0 or empty.
            Arrived arrived;
            arrived.sender = message.value(QLatin1String("sender")).toString();
            arrived.replaces = quint32(data.at(1).toInteger());
            arrived.summary = data.at(3).toString();
            arrived.body = data.at(4).toString();
            // Keys and labels alternate in one flat list and are kept that way: "default", "Open"
            // makes two entries.
            for (const QJsonValue &word : data.at(5).toArray())
                arrived.actions << word.toString();
            // Hints are variants, which busctl prints as an object of type and data, hence the
            // extra step down.
            arrived.desktopEntry = data.at(6)
                                       .toObject()
                                       .value(QLatin1String("desktop-entry"))
                                       .toObject()
                                       .value(QLatin1String("data"))
                                       .toString();
            // Cookies count per connection, so two senders may both use 7; only sender and cookie
            // together name a call. The size before the append is the new entry's index: with two
            // recorded, it is 2.
            m_unanswered.insert(
                {arrived.sender, message.value(QLatin1String("cookie")).toInteger()},
                m_arrived.size());
            m_arrived.append(arrived);
        } else if (type == QLatin1String("method_return")) {
            const auto key = qMakePair(message.value(QLatin1String("destination")).toString(),
                                       message.value(QLatin1String("reply_cookie")).toInteger());
            const auto found = m_unanswered.constFind(key);
            // Replies to calls other than Notify were never entered, so they are skipped here.
            if (found == m_unanswered.constEnd())
                continue;
            // The stored index still fits, because entries are only added at the end.
            m_arrived[*found].id = quint32(message.value(QLatin1String("payload"))
                                               .toObject()
                                               .value(QLatin1String("data"))
                                               .toArray()
                                               .at(0)
                                               .toInteger());
            m_unanswered.erase(found);
        }
    }
}

// Runs dunstctl in the same environment as dunst, so that it reaches this server and not the
// desktop's. `output` is written only on success. A program that cannot start, takes over 15
// seconds or exits with another code than 0 gives false.
bool NotificationServer::dunstctl(const QStringList &arguments, QByteArray *output) const
{
    QProcess process;
    process.setProcessEnvironment(environmentFor(m_busAddress, m_displayName));
    process.start(QStringLiteral("dunstctl"), arguments);
    if (!process.waitForFinished(15000) || process.exitCode() != 0)
        return false;
    if (output)
        *output = process.readAllStandardOutput();
    return true;
}

int NotificationServer::displayed() const
{
    QByteArray output;
    // -1 keeps a failed query apart from a true count of 0.
    if (!dunstctl({QStringLiteral("count"), QStringLiteral("displayed")}, &output))
        return -1;
    return output.trimmed().toInt();
}

// Position 0 is the topmost notification. True means that dunstctl succeeded, not that the
// application has already handled the action.
bool NotificationServer::invokeAction() const
{
    return dunstctl({QStringLiteral("action"), QStringLiteral("0")});
}

// As nothing expires under the written configuration, this is how a test clears what it leaves on
// display.
bool NotificationServer::closeAll() const
{
    return dunstctl({QStringLiteral("close-all")});
}
