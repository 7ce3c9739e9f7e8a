// SPDX-FileCopyrightText: 2026 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QList>
#include <QObject>
#include <QPalette>
#include <QPointer>
#include <QTimer>

#include <optional>

class AppServices;
class DesktopColorScheme;
class QQmlApplicationEngine;
class QQmlComponent;
class QQuickWindow;
class StatusIconHost;

// The application: publishes the services to QML, opens any number of windows over
// them and a status icon in the desktop's panel, and quits once nothing is left to finish.
// Quit, or closing the last window while no panel shows the icon, waits for a hosts run in
// flight, so its outcome is recorded before the process ends, and sends a removal held for
// an undo; with the icon shown, the application stays in the panel without a window.
class TarnwickApplication : public QObject
{
    Q_OBJECT
public:
    explicit TarnwickApplication(AppServices &services, QObject *parent = nullptr);
    ~TarnwickApplication() override;

    // Once per run, after the QGuiApplication and before any window: the translation (the
    // screens read their texts as they are made) and the names the desktop knows the
    // application by. The icon follows the first frame.
    static void setUpGuiApplication();

    QQmlApplicationEngine *engine() const { return m_engine; }
    QList<QQuickWindow *> windows() const;
    bool quitting() const { return m_quitting; }
    // The desktop's preference for dark windows, read after the first frame.
    const DesktopColorScheme *colorScheme() const { return m_colorScheme; }
    StatusIconHost &statusIcon() const { return *m_statusIcon; }

public Q_SLOTS:
    // Opens one more window; null when the window cannot be created.
    QQuickWindow *openWindow();
    // Brings the window last used to the front, or opens one when there is none.
    void showWindow();
    // Opens the run's first window as soon as its QML is compiled, without blocking: the
    // remembered session is read from the keyring meanwhile, so that a keyring that
    // answers in that time opens the window straight onto the main screen, while one that
    // takes longer holds nothing up. firstWindowOpened follows, from the event loop.
    void openFirstWindow();
    // Closes every window, then quits as soon as no hosts run is waiting or running.
    void requestQuit();

Q_SIGNALS:
    // Everything is recorded; the event loop is told to quit right after.
    void readyToQuit();
    // The window openFirstWindow opened; null when it could not be created. Not sent when
    // a quit was asked for first.
    void firstWindowOpened(QQuickWindow *window);

private:
    void windowCompiled();
    // What the first window need not wait for: the window icon, the background check's
    // state and the desktop's colour scheme. Once, after the first frame of any window.
    void firstFrameShown();
    // Dark or the desktop's own colours, as the desktop prefers, where the style draws
    // with the palette.
    void followColorScheme();
    QQuickWindow *createWindow(QQmlComponent &component);
    void windowClosed(QQuickWindow *window);
    void quitWhenIdle();
    // The sync that sends a removal whose hold the quit ended still runs.
    bool sendingRemoval() const;
    void readRecordAgain();
    // Today's record is followed while a window or the icon shows it.
    void updateFollowing();
    void statusIconShownChanged();

    AppServices &m_services;
    QQmlApplicationEngine *m_engine;
    // The window's QML, compiled in the background from the start; it goes before the
    // engine.
    QQmlComponent *m_window = nullptr;
    bool m_firstWindowAsked = false;
    bool m_firstWindowOpened = false;
    bool m_firstFrameShown = false;
    QList<QPointer<QQuickWindow>> m_windows;
    bool m_quitting = false;
    bool m_readySent = false;
    bool m_sendingRemoval = false;
    QTimer m_followRecord;
    // One of the windows had the focus: regaining it reads the record again.
    bool m_hadFocus = false;
    DesktopColorScheme *m_colorScheme = nullptr;
    // The application's palette before it turned dark, for turning back.
    std::optional<QPalette> m_desktopPalette;
    QPointer<QQuickWindow> m_lastFocused;
    // Made before any QML (the File menu asks it); goes before the engine.
    StatusIconHost *m_statusIcon = nullptr;
    // Running in the panel alone, the panel went: quits unless it is back in time.
    QTimer m_panelGone;
};
