// SPDX-FileCopyrightText: 2027 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

class AppServices;
class QDBusServiceWatcher;
class QQmlComponent;
class QQmlEngine;
class StatusIconModel;

// The status icon in the desktop's panel: a StatusNotifierItem with its menu, through Qt's
// tray support (StatusIcon.qml). It is made once a panel on the session bus hosts such
// icons (an org.kde.StatusNotifierWatcher with a host registered), and shown while one does;
// where none does, nothing is made, and a panel that starts later shows the icon then.
//
// Made with the application but idle until start(): nothing of the icon (the D-Bus
// watch, its QML module) comes before the first frame.
class StatusIconHost : public QObject
{
    Q_OBJECT
    QML_ANONYMOUS
    // A panel shows the icon: closing the last window leaves Tarnwick running there.
    Q_PROPERTY(bool shown READ shown NOTIFY shownChanged)

public:
    static QString watcherService() { return QStringLiteral("org.kde.StatusNotifierWatcher"); }

    // Both outlive the host; the icon goes with the host, which goes before the engine.
    StatusIconHost(AppServices &services, QQmlEngine &engine, QObject *parent = nullptr);
    ~StatusIconHost() override;

    bool shown() const { return m_shown; }
    // Null until the icon is made.
    StatusIconModel *model() const { return m_model; }

    // Once: looks for a panel now, and again whenever one comes or goes.
    void start(const QString &platform);

Q_SIGNALS:
    void shownChanged();
    // The icon or its menu asks for a window.
    void windowRequested();

private Q_SLOTS:
    void askWatcher();

private:
    void setHosted(bool hosted);
    void makeIcon();
    void iconCompiled();
    void updateShown();

    AppServices &m_services;
    QQmlEngine &m_engine;
    QDBusServiceWatcher *m_watch = nullptr;
    // Answers to older questions are dropped.
    quint64 m_asked = 0;
    bool m_hosted = false;
    bool m_shown = false;
    StatusIconModel *m_model = nullptr;
    QQmlComponent *m_component = nullptr;
    QPointer<QObject> m_icon;
};
