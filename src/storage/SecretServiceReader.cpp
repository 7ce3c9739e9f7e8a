// SPDX-FileCopyrightText: 2027 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "SecretServiceReader.h"

#include <QCoroSignal>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>

namespace {

const QString secretService = QStringLiteral("org.freedesktop.secrets");

QDBusMessage serviceCall(const QString &method)
{
    return QDBusMessage::createMethodCall(secretService, QStringLiteral("/org/freedesktop/secrets"),
                                          QStringLiteral("org.freedesktop.Secret.Service"), method);
}

bool isReply(const std::optional<QDBusMessage> &reply, int arguments)
{
    return reply && reply->type() == QDBusMessage::ReplyMessage &&
           reply->arguments().size() >= arguments;
}

} // namespace

QCoro::Task<std::optional<QDBusMessage>>
SecretServiceReader::call(const QDBusMessage &message,
                          std::optional<std::chrono::milliseconds> timeLimit)
{
    auto *watcher = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(message));
    if (timeLimit)
        co_await qCoro(watcher, &QDBusPendingCallWatcher::finished, *timeLimit);
    else
        co_await qCoro(watcher, &QDBusPendingCallWatcher::finished);
    if (!watcher->isFinished()) {
        // Left to wait: it goes once the keyring answers, and later calls wait no more.
        QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                         &QObject::deleteLater);
        m_waiting = watcher;
        co_return std::nullopt;
    }
    const QDBusMessage reply = watcher->reply();
    // Not before the end: the resumption above comes through a queued call to it.
    watcher->deleteLater();
    co_return reply;
}

QCoro::Task<std::optional<SecretServiceReader::Found>>
SecretServiceReader::search(const QMap<QString, QString> &attributes,
                            std::optional<std::chrono::milliseconds> timeLimit)
{
    QDBusMessage message = serviceCall(QStringLiteral("SearchItems"));
    message << QVariant::fromValue(attributes);
    const std::optional<QDBusMessage> reply = co_await call(message, timeLimit);
    if (!reply)
        co_return std::nullopt;
    Found found;
    if (!isReply(reply, 2)) {
        found.failed = true;
        co_return found;
    }
    found.unlocked =
        qdbus_cast<QList<QDBusObjectPath>>(reply->arguments().at(0).value<QDBusArgument>());
    found.locked =
        qdbus_cast<QList<QDBusObjectPath>>(reply->arguments().at(1).value<QDBusArgument>());
    co_return found;
}

QCoro::Task<std::optional<SecretStore::Result>>
SecretServiceReader::read(QString service, QString key,
                          std::optional<std::chrono::milliseconds> timeLimit)
{
    using Result = SecretStore::Result;
    const Result noAnswer{Result::Status::NoAnswer, std::nullopt, {}};
    if (!QDBusConnection::sessionBus().isConnected())
        co_return std::nullopt;
    qDBusRegisterMetaType<QMap<QString, QString>>();

    // QtKeychain's attributes for a text entry (binary ones are kept as base64).
    QMap<QString, QString> attributes{
        {QStringLiteral("xdg:schema"), QStringLiteral("org.qt.keychain")},
        {QStringLiteral("server"), service},
        {QStringLiteral("user"), key},
        {QStringLiteral("type"), QStringLiteral("plaintext")}};
    const std::optional<Found> text = co_await search(attributes, timeLimit);
    if (!text)
        co_return noAnswer;
    if (text->failed)
        co_return std::nullopt;
    if (text->unlocked.isEmpty()) {
        // Not there at all, in any form, locked or not, while the service's other entries
        // are: QtKeychain keeps them here, and would find none either. Otherwise (another
        // backend, such as KWallet) it is QtKeychain's to say.
        attributes.remove(QStringLiteral("type"));
        const std::optional<Found> any = co_await search(attributes, timeLimit);
        if (!any)
            co_return noAnswer;
        if (any->failed || any->exists())
            co_return std::nullopt;
        attributes.remove(QStringLiteral("user"));
        const std::optional<Found> others = co_await search(attributes, timeLimit);
        if (!others)
            co_return noAnswer;
        if (others->failed || !others->exists())
            co_return std::nullopt;
        co_return Result{Result::Status::NotFound, std::nullopt, {}};
    }
    const QList<QDBusObjectPath> &unlocked = text->unlocked;

    QDBusMessage open = serviceCall(QStringLiteral("OpenSession"));
    open << QStringLiteral("plain") << QVariant::fromValue(QDBusVariant(QString()));
    const std::optional<QDBusMessage> opened = co_await call(open, timeLimit);
    if (!opened)
        co_return noAnswer;
    if (!isReply(opened, 2))
        co_return std::nullopt;
    const QDBusObjectPath session = opened->arguments().at(1).value<QDBusObjectPath>();

    QDBusMessage get = QDBusMessage::createMethodCall(secretService, unlocked.first().path(),
                                                      QStringLiteral("org.freedesktop.Secret.Item"),
                                                      QStringLiteral("GetSecret"));
    get << QVariant::fromValue(session);
    const std::optional<QDBusMessage> secret = co_await call(get, timeLimit);
    // Closed whatever the answer; the keyring also closes it when this process leaves.
    QDBusConnection::sessionBus().call(
        QDBusMessage::createMethodCall(secretService, session.path(),
                                       QStringLiteral("org.freedesktop.Secret.Session"),
                                       QStringLiteral("Close")),
        QDBus::NoBlock);
    if (!secret)
        co_return noAnswer;
    if (!isReply(secret, 1))
        co_return std::nullopt;
    // (session, parameters, value, content type)
    const QDBusArgument structure = secret->arguments().at(0).value<QDBusArgument>();
    QDBusObjectPath sameSession;
    QByteArray parameters;
    QByteArray value;
    QString contentType;
    structure.beginStructure();
    structure >> sameSession >> parameters >> value >> contentType;
    structure.endStructure();
    Result result;
    result.value = QString::fromUtf8(value);
    co_return result;
}
