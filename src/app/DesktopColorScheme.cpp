// SPDX-FileCopyrightText: 2027 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "DesktopColorScheme.h"

#include "base/Logging.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>

namespace {

// One setting, reached two ways: read asks for it once and settingChanged hears of later changes.
// Both end in setScheme, which alone changes m_prefersDark.
const QString portalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString settingsInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString appearance = QStringLiteral("org.freedesktop.appearance");
const QString colorScheme = QStringLiteral("color-scheme");
// The setting's values: 0 no preference, 1 prefer dark, 2 prefer light.
constexpr uint preferDark = 1;

// Read (the portal's first version) wraps the value in one more variant than ReadOne.
QVariant unwrapped(QVariant value)
{
    // Peels layer after layer until a plain value is left: a variant holding a variant holding 1
    // gives 1.
    while (value.userType() == qMetaTypeId<QDBusVariant>())
        value = qvariant_cast<QDBusVariant>(value).variant();
    if (value.userType() == qMetaTypeId<QDBusArgument>()) {
        // A variant inside a variant arrives demarshalled only one level deep.
        QDBusVariant inner;
        qvariant_cast<QDBusArgument>(value) >> inner;
        return unwrapped(inner.variant());
    }
    return value;
}

} // namespace

DesktopColorScheme::DesktopColorScheme(const QDBusConnection &bus, QObject *parent)
    : QObject(parent), m_bus(bus)
{}

void DesktopColorScheme::start()
{
    // Without a bus the preference stays at its initial false.
    if (!m_bus.isConnected())
        return;
    // Subscribed before the read is sent, so that a change made while the answer is under way is
    // not missed.
    m_bus.connect(portalService, portalPath, settingsInterface, QStringLiteral("SettingChanged"),
                  this, SLOT(settingChanged(QString, QString, QDBusVariant)));
    read(QStringLiteral("ReadOne"));
}

void DesktopColorScheme::read(const QString &method)
{
    QDBusMessage call =
        QDBusMessage::createMethodCall(portalService, portalPath, settingsInterface, method);
    call << appearance << colorScheme;
    // The call returns at once; the time limit turns a silent portal into an error reply, which
    // readAnswered handles like any other.
    auto *watcher =
        new QDBusPendingCallWatcher(m_bus.asyncCall(call, int(readTimeLimit.count())), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, method](QDBusPendingCallWatcher *finished) { readAnswered(finished, method); });
}

void DesktopColorScheme::readAnswered(QDBusPendingCallWatcher *watcher, const QString &method)
{
    // Deleted later because this runs inside the watcher's own finished signal, and the reply is
    // still taken from it below.
    watcher->deleteLater();
    const QDBusPendingReply<QDBusVariant> reply = *watcher;
    if (reply.isError()) {
        // Portals before version 2 know Read only.
        if (method == QLatin1String("ReadOne") &&
            reply.error().type() == QDBusError::UnknownMethod) {
            // Happens at most once: the second answer arrives with method "Read", which fails the
            // test above.
            read(QStringLiteral("Read"));
            return;
        }
        qCDebug(lcApp).noquote() << "no colour scheme from the desktop portal:"
                                 << reply.error().message();
        return;
    }
    if (!m_changeSeen)
        setScheme(reply.value().variant());
}

void DesktopColorScheme::settingChanged(const QString &settingNamespace, const QString &key,
                                        const QDBusVariant &value)
{
    // The portal sends this signal for its other settings as well.
    if (settingNamespace != appearance || key != colorScheme)
        return;
    m_changeSeen = true;
    setScheme(value.variant());
}

void DesktopColorScheme::setScheme(const QVariant &value)
{
    const QVariant scheme = unwrapped(value);
    bool ok = false;
    const uint number = scheme.toUInt(&ok);
    // A value that is no number counts as no preference, the same as 0 or 2.
    const bool dark = ok && number == preferDark;
    // Starting from false, a first answer of 0 or 2 emits nothing; only a real switch does.
    if (dark == m_prefersDark)
        return;
    m_prefersDark = dark;
    Q_EMIT prefersDarkChanged();
}
