// SPDX-FileCopyrightText: 2027 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "StatusIconHost.h"

#include "AppServices.h"
#include "StatusIconModel.h"
#include "base/Logging.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QQmlComponent>
#include <QQmlEngine>

namespace {

const QString watcherPath = QStringLiteral("/StatusNotifierWatcher");

} // namespace

StatusIconHost::StatusIconHost(AppServices &services, QQmlEngine &engine, QObject *parent)
    : QObject(parent), m_services(services), m_engine(engine)
{}

void StatusIconHost::start(const QString &platform)
{
    if (m_watch)
        return;
    // Qt has no tray on these platforms, and no panel to show one.
    if (platform == QLatin1String("offscreen") || platform == QLatin1String("minimal"))
        return;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    m_watch = new QDBusServiceWatcher(watcherService(), bus,
                                      QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(m_watch, &QDBusServiceWatcher::serviceOwnerChanged, this, &StatusIconHost::askWatcher);
    // A panel's host may register with its watcher after the watcher appeared.
    for (const char *signal : {"StatusNotifierHostRegistered", "StatusNotifierHostUnregistered"})
        bus.connect(watcherService(), watcherPath, watcherService(), QLatin1String(signal), this,
                    SLOT(askWatcher()));
    askWatcher();
}

void StatusIconHost::askWatcher()
{
    QDBusMessage get = QDBusMessage::createMethodCall(
        watcherService(), watcherPath, QStringLiteral("org.freedesktop.DBus.Properties"),
        QStringLiteral("Get"));
    get << watcherService() << QStringLiteral("IsStatusNotifierHostRegistered");
    const quint64 asked = ++m_asked;
    auto *answer = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(get), this);
    connect(answer, &QDBusPendingCallWatcher::finished, this,
            [this, asked](QDBusPendingCallWatcher *call) {
                call->deleteLater();
                if (asked != m_asked)
                    return;
                // No watcher answers an error.
                const QDBusPendingReply<QDBusVariant> reply = *call;
                setHosted(reply.isValid() && reply.value().variant().toBool());
            });
}

void StatusIconHost::setHosted(bool hosted)
{
    if (m_hosted == hosted)
        return;
    m_hosted = hosted;
    qCInfo(lcApp).noquote() << (hosted ? "a panel hosts status icons"
                                       : "no panel hosts status icons any more");
    // Qt's tray decides once, as the first icon is made, whether a panel hosts icons (and
    // never looks again on X11): the icon is made only now that one does. Qt registers it
    // again with a panel that restarts.
    if (hosted && !m_component)
        makeIcon();
    updateShown();
}

void StatusIconHost::makeIcon()
{
    m_model = new StatusIconModel(m_services.session(), m_services.dailyGoals(),
                                  m_services.dailyCycle(), m_services.blockList(), this);
    m_component =
        new QQmlComponent(&m_engine, QUrl(QStringLiteral("qrc:/Tarnwick/app/StatusIcon.qml")),
                          QQmlComponent::Asynchronous, this);
    if (m_component->isLoading())
        connect(m_component, &QQmlComponent::statusChanged, this, &StatusIconHost::iconCompiled);
    else
        iconCompiled();
}

void StatusIconHost::iconCompiled()
{
    if (m_component->isLoading() || m_icon)
        return;
    QObject *icon = m_component->isReady()
                        ? m_component->createWithInitialProperties(
                              {{QStringLiteral("status"), QVariant::fromValue(m_model)}})
                        : nullptr;
    if (!icon) {
        qCWarning(lcApp).noquote() << "cannot make the status icon:" << m_component->errorString();
        return;
    }
    icon->setParent(this);
    m_icon = icon;
    connect(icon, SIGNAL(openRequested()), this, SIGNAL(windowRequested()));
    updateShown();
}

StatusIconHost::~StatusIconHost()
{
    // Before its model, which its bindings read.
    delete m_icon;
}

void StatusIconHost::updateShown()
{
    // Qt's tray may still find no way to show it (a platform without one).
    const bool shown = m_hosted && m_icon && m_icon->property("available").toBool();
    if (m_shown == shown)
        return;
    m_shown = shown;
    Q_EMIT shownChanged();
}
