// SPDX-FileCopyrightText: 2026 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "SecretServiceStandIn.h"

#include <QDBusArgument>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QTimer>
#include <QUuid>

namespace {

// Plays a keyring service on D-Bus without storing anything: one virtual object takes the calls
// for every path, and handleMessage holds, refuses or answers each. Answering with prompts takes
// precedence over the other two modes. In that mode a call that needs a prompt gets a new prompt
// path, its result waits in m_promptResults, and a later Prompt call on that path leads to the
// Completed signal. Replies and signals go out on the connection named m_connectionName, which
// registerOn opens.
const QString servicePath = QStringLiteral("/org/freedesktop/secrets");
const QString loginPath = QStringLiteral("/org/freedesktop/secrets/collection/login");
const QString promptPrefix = QStringLiteral("/org/freedesktop/secrets/prompt/");

QDBusObjectPath path(const QString &text)
{
    return QDBusObjectPath(text);
}

// The element type is given up front, so an empty list still goes out as an array of object paths,
// with no item needed to show its type.
QDBusArgument paths(const QList<QDBusObjectPath> &list)
{
    QDBusArgument argument;
    argument.beginArray(QMetaType::fromType<QDBusObjectPath>());
    for (const QDBusObjectPath &item : list)
        argument << item;
    argument.endArray();
    return argument;
}

} // namespace

// Qt keeps connections by name across the process and hands back an existing one for a name in
// use; the UUID gives each instance its own.
SecretServiceStandIn::SecretServiceStandIn()
    : m_connectionName(QStringLiteral("secret-service-stand-in-") +
                       QUuid::createUuid().toString(QUuid::WithoutBraces))
{}

SecretServiceStandIn::~SecretServiceStandIn()
{
    QDBusConnection::disconnectFromBus(m_connectionName);
}

bool SecretServiceStandIn::registerOn(const QString &busAddress)
{
    QDBusConnection bus = QDBusConnection::connectToBus(busAddress, m_connectionName);
    // The object is registered before the name is claimed, so a client that sees the name appear
    // can already reach it. SubPath brings calls on paths below / here too.
    return bus.isConnected() &&
           bus.registerVirtualObject(QStringLiteral("/"), this, QDBusConnection::SubPath) &&
           bus.registerService(QStringLiteral("org.freedesktop.secrets"));
}

void SecretServiceStandIn::setAnswering(bool answering)
{
    m_answering = answering;
    if (!answering)
        return;
    // Emptying m_held before replying means each held call is refused once, and a second switch to
    // answering finds none.
    const QList<QDBusMessage> held = std::exchange(m_held, {});
    for (const QDBusMessage &message : held)
        refuse(message);
}

QString SecretServiceStandIn::introspect(const QString &) const
{
    return {};
}

bool SecretServiceStandIn::handleMessage(const QDBusMessage &message, const QDBusConnection &)
{
    ++m_calls;
    if (m_promptsDismissed)
        answerWithPrompts(message);
    else if (m_answering)
        refuse(message);
    else
        m_held.append(message);
    // True tells Qt the call is taken care of, so it sends no error of its own and a held call
    // stays pending for its caller.
    return true;
}

// Affects later calls only: those already in m_held wait for setAnswering(true).
void SecretServiceStandIn::setPromptsDismissed(bool dismissed)
{
    m_promptsDismissed = dismissed;
}

void SecretServiceStandIn::answerWithPrompts(const QDBusMessage &message)
{
    QDBusConnection bus(m_connectionName);
    const QString member = message.member();
    // The number rises on every call, prompt or not, so paths are never reused: OpenSession as the
    // first call uses up 1, and an Unlock after it gets prompt/2.
    const QString newPrompt = promptPrefix + QString::number(++m_prompts);
    QList<QVariant> reply;
    if (member == QLatin1String("GetAll")) {
        reply << QVariant::fromValue(QVariantMap{});
    } else if (member == QLatin1String("Get")) {
        reply << QVariant::fromValue(QDBusVariant(QVariant::fromValue(paths({}))));
    } else if (member == QLatin1String("OpenSession")) {
        // Plain sessions only: libsecret asks for an encrypted one first.
        if (message.arguments().value(0).toString() != QLatin1String("plain")) {
            bus.send(
                message.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.NotSupported"),
                                         QStringLiteral("plain sessions only")));
            return;
        }
        reply << QVariant::fromValue(QDBusVariant(QString()))
              << QVariant::fromValue(path(servicePath + QStringLiteral("/session/1")));
    } else if (member == QLatin1String("SearchItems")) {
        // The entry is there, in a locked keyring.
        reply << QVariant::fromValue(paths({}))
              << QVariant::fromValue(paths({path(loginPath + QStringLiteral("/1"))}));
    } else if (member == QLatin1String("Unlock")) {
        // Dismissed, the unlock prompt's result is what it unlocked: nothing.
        m_promptResults.insert(newPrompt, QVariant::fromValue(paths({})));
        // First what was unlocked without a prompt, then the prompt to run; a path of / in its
        // place would mean none is needed.
        reply << QVariant::fromValue(paths({})) << QVariant::fromValue(path(newPrompt));
    } else if (member == QLatin1String("ReadAlias")) {
        // The path / stands for no collection under that alias.
        reply << QVariant::fromValue(path(QStringLiteral("/")));
    } else if (member == QLatin1String("CreateItem") &&
               message.path().startsWith(servicePath + QStringLiteral("/aliases/"))) {
        // No login keyring yet: libsecret asks for one to be made, behind a prompt.
        bus.send(
            message.createErrorReply(QStringLiteral("org.freedesktop.Secret.Error.NoSuchObject"),
                                     QStringLiteral("The collection does not exist")));
        return;
    } else if (member == QLatin1String("CreateCollection") ||
               member == QLatin1String("CreateItem")) {
        // What it made: nothing.
        m_promptResults.insert(newPrompt, QVariant::fromValue(path(QStringLiteral("/"))));
        reply << QVariant::fromValue(path(QStringLiteral("/")))
              << QVariant::fromValue(path(newPrompt));
    } else if (member == QLatin1String("Prompt")) {
        bus.send(message.createReply());
        const QString promptPath = message.path();
        const QVariant result = m_promptResults.take(promptPath);
        QTimer::singleShot(0, this, [this, promptPath, result] {
            QDBusMessage completed = QDBusMessage::createSignal(
                promptPath, QStringLiteral("org.freedesktop.Secret.Prompt"),
                QStringLiteral("Completed"));
            completed << true << QVariant::fromValue(QDBusVariant(result));
            QDBusConnection(m_connectionName).send(completed);
        });
        return;
    } else if (member == QLatin1String("Dismiss")) {
    } else {
        refuse(message);
        return;
    }
    // Dismiss gets here with an empty list, which makes a reply without values.
    bus.send(message.createReply(reply));
}

void SecretServiceStandIn::refuse(const QDBusMessage &message)
{
    QDBusConnection(m_connectionName)
        .send(message.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.Failed"),
                                       QStringLiteral("the keyring stand-in refuses")));
}
