// SPDX-FileCopyrightText: 2027 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>

#include <chrono>

class QDBusPendingCallWatcher;
class QDBusVariant;

// Whether the desktop prefers dark windows, as its settings portal says
// (org.freedesktop.appearance color-scheme) and as it changes. Where no portal answers
// within the time limit, there is no preference.
class DesktopColorScheme : public QObject
{
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds readTimeLimit{1500};

    explicit DesktopColorScheme(const QDBusConnection &bus, QObject *parent = nullptr);

    // Asks the portal once, without waiting, and follows its changes from then on.
    void start();
    bool prefersDark() const { return m_prefersDark; }

Q_SIGNALS:
    void prefersDarkChanged();

private Q_SLOTS:
    void settingChanged(const QString &settingNamespace, const QString &key,
                        const QDBusVariant &value);

private:
    void read(const QString &method);
    void readAnswered(QDBusPendingCallWatcher *watcher, const QString &method);
    void setScheme(const QVariant &value);

    QDBusConnection m_bus;
    bool m_prefersDark = false;
    // A change signalled before the first read answered wins over that answer.
    bool m_changeSeen = false;
};
