/*
 * Starts the cloud services, then sets up one QML engine from which openWindow creates each
 * window. A new window becomes a direct child of the application object, which is how the
 * destructor finds the windows it must delete ahead of the engine. A window's request for another
 * one comes back to openWindow, and a window that is hidden deletes itself.
 */
#include "Tarnwick_Mac_AppApp.h"

#include "AppServices.h"
#include "services/Logging.h"

#include <QCoroQml>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQuickWindow>

Tarnwick_Mac_AppApp::Tarnwick_Mac_AppApp(AppServices &services, QObject *parent) : QObject(parent)
{
    services.startCloudServices();

    QCoro::Qml::registerTypes();
    m_engine = new QQmlApplicationEngine(this);
    m_engine->addImportPath(QStringLiteral("qrc:/"));
}

Tarnwick_Mac_AppApp::~Tarnwick_Mac_AppApp()
{
    // QML objects must go before the engine that made them.
    qDeleteAll(findChildren<QQuickWindow *>(Qt::FindDirectChildrenOnly));
    delete m_engine;
}

QQuickWindow *Tarnwick_Mac_AppApp::openWindow()
{
    QQmlComponent component(m_engine, QUrl(QStringLiteral("qrc:/Tarnwick/app/AppWindow.qml")));
    QObject *object = component.create();
    auto *window = qobject_cast<QQuickWindow *>(object);
    if (!window) {
        qCCritical(lcApp).noquote() << "cannot create a window:" << component.errorString();
        delete object;
        return nullptr;
    }
    // Qualified because QWindow has its own setParent, which takes a window and would embed this
    // one in it.
    window->QObject::setParent(this);
    // A closed window goes away with its root view and model.
    connect(window, &QWindow::visibleChanged, window, [window](bool visible) {
        if (!visible)
            window->deleteLater();
    });
    // Connected by name, since a signal declared in QML has no C++ member to point to.
    connect(window, SIGNAL(newWindowRequested()), this, SLOT(openWindow()));
    return window;
}
