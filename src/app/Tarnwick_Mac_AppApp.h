#pragma once

#include <QObject>
#include <QPointer>

class AppServices;
class QQmlApplicationEngine;
class QQuickWindow;

// The application: starts the cloud services once, before any window, and opens
// windows that each show a root view of their own.
class Tarnwick_Mac_AppApp : public QObject
{
    Q_OBJECT
public:
    explicit Tarnwick_Mac_AppApp(AppServices &services, QObject *parent = nullptr);
    ~Tarnwick_Mac_AppApp() override;

    QQmlApplicationEngine *engine() const { return m_engine; }

public Q_SLOTS:
    // Opens one more window; null when the window cannot be created.
    QQuickWindow *openWindow();

private:
    QQmlApplicationEngine *m_engine;
};
