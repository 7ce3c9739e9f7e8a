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

// The destination of each message built here, whether it goes to the service, to an entry or to
// the session.
const QString secretService = QStringLiteral("org.freedesktop.secrets");

// Fits only methods of the service object itself. GetSecret and Close belong to other object paths
// and interfaces, so read() builds those messages in place.
QDBusMessage serviceCall(const QString &method)
{
    return QDBusMessage::createMethodCall(secretService, QStringLiteral("/org/freedesktop/secrets"),
                                          QStringLiteral("org.freedesktop.Secret.Service"), method);
}

// An error reply can carry arguments too, so the type is tested besides the count. The count lets
// callers index up to `arguments` - 1; the types of the arguments are not checked.
bool isReply(const std::optional<QDBusMessage> &reply, int arguments)
{
    return reply && reply->type() == QDBusMessage::ReplyMessage &&
           reply->arguments().size() >= arguments;
}

} // namespace

// Hands back whatever reply came, errors included; only the time limit gives none. read() relies
// on that difference: none becomes NoAnswer, an error leaves the entry to QtKeychain.
QCoro::Task<std::optional<QDBusMessage>>
SecretServiceReader::call(const QDBusMessage &message,
                          std::optional<std::chrono::milliseconds> timeLimit)
{
    auto *watcher = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(message));
    // Set before the wait, so waiting() holds while the call is pending. The QPointer turns null
    // by itself when a late watcher is deleted.
    m_waiting = watcher;
    if (timeLimit)
        co_await qCoro(watcher, &QDBusPendingCallWatcher::finished, *timeLimit);
    else
        co_await qCoro(watcher, &QDBusPendingCallWatcher::finished);
    if (!watcher->isFinished()) {
        // Left to wait: it goes once the keyring answers, and later calls wait no more.
        QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                         &QObject::deleteLater);
        co_return std::nullopt;
    }
    // Cleared by hand, as deleteLater() leaves the watcher alive until the event loop runs again.
    m_waiting.clear();
    const QDBusMessage reply = watcher->reply();
    // Not before the end: the resumption above comes through a queued call to it.
    watcher->deleteLater();
    co_return reply;
}

// Each call needs the one before: the search gives the entry's path, the session gives the path
// GetSecret takes. The limit counts for each call anew, so with 2 seconds a read can take nearly
// 6.
QCoro::Task<std::optional<SecretStore::Result>>
SecretServiceReader::read(QString service, QString key,
                          std::optional<std::chrono::milliseconds> timeLimit)
{
    using Result = SecretStore::Result;
    const Result noAnswer{Result::Status::NoAnswer, std::nullopt, {}};
    if (!QDBusConnection::sessionBus().isConnected())
        co_return std::nullopt;
    // QtDBus can only marshal the attribute map below once its type is registered; registering it
    // again on later reads does no harm.
    qDBusRegisterMetaType<QMap<QString, QString>>();

    // QtKeychain's attributes for a text entry (binary ones are kept as base64).
    QDBusMessage search = serviceCall(QStringLiteral("SearchItems"));
    search << QVariant::fromValue(
        QMap<QString, QString>{{QStringLiteral("xdg:schema"), QStringLiteral("org.qt.keychain")},
                               {QStringLiteral("server"), service},
                               {QStringLiteral("user"), key},
                               {QStringLiteral("type"), QStringLiteral("plaintext")}});
    const std::optional<QDBusMessage> found = co_await call(search, timeLimit);
    if (!found)
        co_return noAnswer;
    if (!isReply(found, 2))
        co_return std::nullopt;
    // The reply holds two lists, unlocked entries first, then locked ones. With only a locked
    // match the first is empty, and the read ends with none.
    const auto unlocked =
        qdbus_cast<QList<QDBusObjectPath>>(found->arguments().at(0).value<QDBusArgument>());
    if (unlocked.isEmpty())
        co_return std::nullopt;

    QDBusMessage open = serviceCall(QStringLiteral("OpenSession"));
    open << QStringLiteral("plain") << QVariant::fromValue(QDBusVariant(QString()));
    const std::optional<QDBusMessage> opened = co_await call(open, timeLimit);
    if (!opened)
        co_return noAnswer;
    if (!isReply(opened, 2))
        co_return std::nullopt;
    // The first argument is the algorithm's output, which a plain session does not need; the
    // second is the session's path.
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
    // The fields can only be taken in the order they were sent, so the session and the parameters
    // are read just to reach the value.
    structure.beginStructure();
    structure >> sameSession >> parameters >> value >> contentType;
    structure.endStructure();
    // A new Result already has the status Ok.
    Result result;
    result.value = QString::fromUtf8(value);
    co_return result;
}
