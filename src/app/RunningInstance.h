// SPDX-FileCopyrightText: 2027 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QObject>
#include <QVariantMap>

// The one Tarnwick with windows in a desktop session: it owns app.tarnwick.Tarnwick on the
// session bus, and a second start (from the desktop's menu while the first runs in the
// panel) asks it to show a window instead of starting a second icon and a second cycle.
class RunningInstance : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Application")

public:
    static QString serviceName() { return QStringLiteral("app.tarnwick.Tarnwick"); }
    static QString objectPath() { return QStringLiteral("/app/tarnwick/Tarnwick"); }

    explicit RunningInstance(QObject *parent = nullptr);

    // Takes the name; false when another process has it (or there is no session bus, where
    // nothing can be handed over: then this process goes on as before).
    bool claim();
    // Asks the process that owns the name to show a window; true once it answered.
    static bool activateRunning();

public Q_SLOTS:
    // org.freedesktop.Application
    Q_SCRIPTABLE void Activate(const QVariantMap &platformData);

Q_SIGNALS:
    void activated();
};
