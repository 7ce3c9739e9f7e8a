// SPDX-FileCopyrightText: 2026 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QList>
#include <QObject>
#include <QPointer>

class AppServices;
class QQmlApplicationEngine;
class QQuickWindow;

// The application: publishes the services to QML, opens any number of windows over
// them, and quits once nothing is left to finish. Closing the last window or choosing
// Quit waits for a hosts run in flight, so its outcome is recorded before the process
// ends.
class TarnwickApplication : public QObject
{
    Q_OBJECT
public:
    explicit TarnwickApplication(AppServices &services, QObject *parent = nullptr);
    ~TarnwickApplication() override;

    QQmlApplicationEngine *engine() const { return m_engine; }
    QList<QQuickWindow *> windows() const;
    bool quitting() const { return m_quitting; }

public Q_SLOTS:
    // Opens one more window; null when the window cannot be created.
    QQuickWindow *openWindow();
    // Closes every window, then quits as soon as no hosts run is waiting or running.
    void requestQuit();

Q_SIGNALS:
    // Everything is recorded; the event loop is told to quit right after.
    void readyToQuit();

private:
    void windowClosed(QQuickWindow *window);
    void quitWhenIdle();

    AppServices &m_services;
    QQmlApplicationEngine *m_engine;
    QList<QPointer<QQuickWindow>> m_windows;
    bool m_quitting = false;
    bool m_readySent = false;
};
