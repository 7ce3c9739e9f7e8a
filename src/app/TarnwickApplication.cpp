// SPDX-FileCopyrightText: 2026 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "TarnwickApplication.h"

#include "AppServices.h"
#include "AppTranslation.h"
#include "DarkPalette.h"
#include "DesktopColorScheme.h"
#include "QmlSingletons.h"
#include "StatusIconHost.h"
#include "WindowNotices.h"
#include "base/Logging.h"
#include "goals/DayWatcher.h"
#include "storage/FileChangeWatcher.h"

#include <QCoroQml>
#include <QDesktopServices>
#include <QFont>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QIcon>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQuickStyle>
#include <QQuickWindow>

namespace {

// The focused window, or else the one top-level window; none when that is ambiguous.
QWindow *focusedOrOnlyWindow()
{
    if (QWindow *focused = QGuiApplication::focusWindow())
        return focused;
    QWindow *only = nullptr;
    for (QWindow *window : QGuiApplication::topLevelWindows()) {
        if (!window->isVisible())
            continue;
        if (only)
            return nullptr;
        only = window;
    }
    return only;
}

QUrl windowUrl()
{
    return QUrl(QStringLiteral("qrc:/Tarnwick/app/AppWindow.qml"));
}

// Reads the font database and opens the faces of the application font that the screens
// use (regular, bold, italic), which the first text would otherwise wait for.
void openFontFaces()
{
    QFont font = QGuiApplication::font();
    QFontMetricsF(font).height();
    font.setBold(true);
    QFontMetricsF(font).height();
    font.setBold(false);
    font.setItalic(true);
    QFontMetricsF(font).height();
}

} // namespace

TarnwickApplication::TarnwickApplication(AppServices &services, QObject *parent)
    : QObject(parent), m_services(services)
{
    SessionSingleton::instance = &services.session();
    BlockListSingleton::instance = &services.blockList();
    RemovalHoldSingleton::instance = &services.removalHold();
    DailyCycleSingleton::instance = &services.dailyCycle();
    DailyGoalsSingleton::instance = &services.dailyGoals();
    SiteSyncSingleton::instance = &services.siteSync();
    GoalHistorySingleton::instance = &services.goalHistory();
    BackgroundCheckSingleton::instance = &services.backgroundCheck();
    BrowserProtectionSingleton::instance = &services.browserProtection();
    ResolverModuleSingleton::instance = &services.resolverModule();
    // The GUI parts of a sign-in; the services load no GUI library themselves.
    services.session().setMainWindow(focusedOrOnlyWindow);
    if (GoogleOAuthAccountClient *google = services.google())
        google->setBrowserOpener([](const QUrl &url) { return QDesktopServices::openUrl(url); });

    // The last window closing is one way to ask for a quit, not the quit itself.
    QGuiApplication::setQuitOnLastWindowClosed(false);
    QCoro::Qml::registerTypes();
    m_engine = new QQmlApplicationEngine(this);
    m_engine->addImportPath(QStringLiteral("qrc:/"));
    m_statusIcon = new StatusIconHost(services, *m_engine, this);
    StatusIconHostSingleton::instance = m_statusIcon;
    connect(m_statusIcon, &StatusIconHost::windowRequested, this, &TarnwickApplication::showWindow);
    connect(m_statusIcon, &StatusIconHost::shownChanged, this,
            &TarnwickApplication::statusIconShownChanged);
    m_panelGone.setSingleShot(true);
    m_panelGone.setInterval(services.options().panelGoneWait);
    connect(&m_panelGone, &QTimer::timeout, this, [this] {
        if (m_windows.isEmpty() && !m_statusIcon->shown()) {
            qCInfo(lcApp) << "quitting: no window is open and no panel shows the status icon";
            requestQuit();
        }
    });
    // Compiled on the engine's loader thread while the rest of the start goes on.
    m_window = new QQmlComponent(m_engine, windowUrl(), QQmlComponent::Asynchronous, this);
    connect(m_engine, &QQmlEngine::quit, this, &TarnwickApplication::requestQuit);
    connect(&services.hostsQueue(), &HostsRunQueue::busyChanged, this, [this] {
        if (m_quitting)
            quitWhenIdle();
    });
    connect(&services.siteSync(), &SiteListSync::runningChanged, this, [this] {
        if (m_quitting)
            quitWhenIdle();
    });

    // A write that makes the day's record complete, or no longer complete (an untick, a
    // goal added), decides the day again at once: no window keeps showing Unblock for a
    // day that is not complete any more.
    connect(&services.dailyGoals(), &DailyGoals::completenessChanged, &services.dailyCycle(),
            &DailyCycle::syncGoals);

    // Every window follows what other Tarnwick processes (another window's process, a
    // command, the background check) change: the list, the goals and the day's decision.
    auto *changes =
        new FileChangeWatcher({services.preferences().filePath(), services.options().hostsFile},
                              std::chrono::milliseconds(150), this);
    connect(changes, &FileChangeWatcher::changed, this, [this] {
        if (m_quitting || m_services.session().state() != SignInState::SignedIn)
            return;
        m_services.blockList().reload();
        // A hosts run rewrites the module's list too; a package may have come or gone.
        m_services.resolverModule().refresh();
        m_services.dailyGoals().followStoredChange();
        m_services.dailyCycle().followStoredChange();
    });

    // Another computer's tick or untick: an open window reads today's record again each
    // interval and when it regains focus, and a change of the day's completeness found so
    // decides the day as Sync does (blocking again at once after an untick).
    m_followRecord.setInterval(services.options().recordFollowInterval);
    connect(&m_followRecord, &QTimer::timeout, this, &TarnwickApplication::readRecordAgain);
    connect(qGuiApp, &QGuiApplication::focusWindowChanged, this, [this](QWindow *focused) {
        auto *window = qobject_cast<QQuickWindow *>(focused);
        const bool ours = window && m_windows.contains(window);
        if (ours && !m_hadFocus)
            readRecordAgain();
        m_hadFocus = ours;
        if (ours)
            m_lastFocused = window;
    });
    connect(&services.dailyGoals(), &DailyGoals::completenessReadElsewhere, this,
            [this](bool complete) {
                if (!m_quitting && complete != m_services.dailyCycle().goalsComplete())
                    m_services.dailyCycle().followUnasked();
            });

    // A window left open over midnight (or through a suspend across it) starts the new
    // day's check itself.
    auto *dayWatcher =
        new DayWatcher(services.options().clock, services.options().dayWatchInterval, this);
    connect(dayWatcher, &DayWatcher::dayChanged, this, [this] {
        if (m_services.session().state() == SignInState::SignedIn && !m_quitting)
            m_services.dailyCycle().followUnasked();
    });

    // The start-up check: a remembered session, read before the first window or when the
    // keyring answers later, signs the windows in (and says so) without any user action.
    // The main screen checks once more when it comes into view.
    if (services.accounts().currentAccount())
        services.session().checkSignInState();
    connect(&services.accounts(), &AccountService::sessionRestored, &services.session(),
            &AuthenticationViewModel::checkSignInState);
}

void TarnwickApplication::setUpGuiApplication()
{
    installAppTranslation();
    QGuiApplication::setApplicationDisplayName(QStringLiteral("Tarnwick"));
    QGuiApplication::setDesktopFileName(QStringLiteral("app.tarnwick.Tarnwick"));
}

TarnwickApplication::~TarnwickApplication()
{
    // QML objects must go before the engine that made them, closed windows still waiting
    // for their deferred deletion included. A window that goes here is no request to quit
    // (its destructor reports it hidden).
    m_windows.clear();
    const QList<QQuickWindow *> windows = findChildren<QQuickWindow *>(Qt::FindDirectChildrenOnly);
    for (QQuickWindow *window : windows) {
        window->disconnect(this);
        delete window;
    }
    delete m_statusIcon;
    delete m_window;
    delete m_engine;
    // The palette is the process's: whatever runs after this application gets the
    // desktop's own again.
    if (m_desktopPalette)
        QGuiApplication::setPalette(*m_desktopPalette);
}

QList<QQuickWindow *> TarnwickApplication::windows() const
{
    QList<QQuickWindow *> open;
    for (const QPointer<QQuickWindow> &window : m_windows)
        if (window)
            open.append(window);
    return open;
}

void TarnwickApplication::showWindow()
{
    const QList<QQuickWindow *> open = windows();
    if (open.isEmpty()) {
        openWindow();
        return;
    }
    QQuickWindow *window =
        m_lastFocused && open.contains(m_lastFocused) ? m_lastFocused.data() : open.last();
    window->setWindowStates(window->windowStates() & ~Qt::WindowMinimized);
    window->show();
    window->raise();
    window->requestActivate();
}

QQuickWindow *TarnwickApplication::openWindow()
{
    if (m_quitting)
        return nullptr;
    // Waits for the background compilation if it has not ended yet.
    QQmlComponent component(m_engine, windowUrl());
    return createWindow(component);
}

void TarnwickApplication::openFirstWindow()
{
    if (m_firstWindowAsked)
        return;
    m_firstWindowAsked = true;
    if (m_window->isLoading()) {
        connect(m_window, &QQmlComponent::statusChanged, this,
                &TarnwickApplication::windowCompiled);
        // Meanwhile the main thread has little to do but answer the keyring.
        QMetaObject::invokeMethod(this, &openFontFaces, Qt::QueuedConnection);
    } else {
        QMetaObject::invokeMethod(this, &TarnwickApplication::windowCompiled, Qt::QueuedConnection);
    }
}

void TarnwickApplication::windowCompiled()
{
    if (m_firstWindowOpened || m_window->isLoading() || m_quitting)
        return;
    m_firstWindowOpened = true;
    Q_EMIT firstWindowOpened(createWindow(*m_window));
}

QQuickWindow *TarnwickApplication::createWindow(QQmlComponent &component)
{
    QObject *object = component.create();
    auto *window = qobject_cast<QQuickWindow *>(object);
    if (!window) {
        qCCritical(lcApp).noquote() << "cannot create a window:" << component.errorString();
        delete object;
        return nullptr;
    }
    window->QObject::setParent(this);
    m_windows.append(window);
    m_panelGone.stop();
    updateFollowing();
    // Queued: the threaded render loop reports the frame from its own thread.
    if (!m_firstFrameShown)
        connect(window, &QQuickWindow::frameSwapped, this, &TarnwickApplication::firstFrameShown,
                Qt::QueuedConnection);
    // A closed window goes away; the state it showed lives on in the services.
    connect(window, &QWindow::visibleChanged, this, [this, window](bool visible) {
        if (!visible)
            windowClosed(window);
    });
    connect(window, SIGNAL(newWindowRequested()), this, SLOT(openWindow()));
    return window;
}

void TarnwickApplication::firstFrameShown()
{
    if (m_firstFrameShown)
        return;
    m_firstFrameShown = true;
    for (QQuickWindow *window : windows())
        disconnect(window, &QQuickWindow::frameSwapped, this,
                   &TarnwickApplication::firstFrameShown);

    // The SVG icon engine loads here, not before the first frame; the desktop knows the
    // application's icon from its desktop file meanwhile.
    QGuiApplication::setWindowIcon(QIcon(QStringLiteral(":/Tarnwick/resources/Tarnwick.svg")));
    // The same for the D-Bus watch of the panel, and the icon's QML once a panel hosts it.
    m_statusIcon->start(QGuiApplication::platformName());

    // The menu shows the check's state; the first sign-in (or the first start with a
    // remembered session) turns it on once. Asking systemctl starts a process, which the
    // first frame does not wait for.
    m_services.backgroundCheck().refresh();
    const auto setUpWhenSignedIn = [this] {
        if (m_services.session().state() == SignInState::SignedIn)
            m_services.backgroundCheck().setUpAfterSignIn();
    };
    connect(&m_services.session(), &AuthenticationViewModel::stateChanged, this, setUpWhenSignedIn);
    setUpWhenSignedIn();

    // Notifications follow the day from here on; the first frame does not wait for the bus.
    new WindowNotices(m_services, this);
    // The portal answers over D-Bus; the windows turn dark when it says so.
    m_colorScheme = new DesktopColorScheme(QDBusConnection::sessionBus(), this);
    connect(m_colorScheme, &DesktopColorScheme::prefersDarkChanged, this,
            &TarnwickApplication::followColorScheme);
    m_colorScheme->start();
}

void TarnwickApplication::followColorScheme()
{
    if (!DarkPalette::suitsStyle(QQuickStyle::name()))
        return;
    if (m_colorScheme->prefersDark()) {
        if (!m_desktopPalette)
            m_desktopPalette = QGuiApplication::palette();
        QGuiApplication::setPalette(DarkPalette::palette());
    } else if (m_desktopPalette) {
        QGuiApplication::setPalette(*m_desktopPalette);
        m_desktopPalette.reset();
    }
}

void TarnwickApplication::windowClosed(QQuickWindow *window)
{
    m_windows.removeAll(window);
    m_windows.removeAll(nullptr);
    window->deleteLater();
    updateFollowing();
    if (!m_windows.isEmpty() || m_quitting)
        return;
    if (m_statusIcon->shown())
        qCInfo(lcApp) << "the last window closed: Tarnwick keeps running in the panel";
    else
        requestQuit();
}

void TarnwickApplication::statusIconShownChanged()
{
    updateFollowing();
    if (m_statusIcon->shown())
        m_panelGone.stop();
    else if (m_windows.isEmpty() && !m_quitting)
        m_panelGone.start();
}

void TarnwickApplication::updateFollowing()
{
    const bool shown = !m_windows.isEmpty() || m_statusIcon->shown();
    if (!shown)
        m_followRecord.stop();
    else if (!m_followRecord.isActive())
        m_followRecord.start();
}

void TarnwickApplication::readRecordAgain()
{
    if (m_quitting || (m_windows.isEmpty() && !m_statusIcon->shown()) ||
        m_services.session().state() != SignInState::SignedIn)
        return;
    m_services.dailyGoals().readRecordAgain();
}

void TarnwickApplication::requestQuit()
{
    if (m_quitting)
        return;
    m_quitting = true;
    for (QQuickWindow *window : windows())
        window->close();
    // A removal held for an undo goes to the account now; the sync it starts is waited
    // for like a hosts run (and were it cut, the next sync anywhere sends it).
    const bool held = !m_services.removalHold().site().isEmpty();
    m_services.removalHold().commit();
    m_sendingRemoval = held && m_services.siteSync().running();
    if (m_services.hostsQueue().busy())
        qCInfo(lcApp) << "waiting for the hosts-file run in progress before quitting";
    quitWhenIdle();
}

bool TarnwickApplication::sendingRemoval() const
{
    return m_sendingRemoval && m_services.siteSync().running();
}

void TarnwickApplication::quitWhenIdle()
{
    if (m_services.hostsQueue().busy() || sendingRemoval())
        return;
    // Queued: the run's outcome is recorded by the code that waited for it first.
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (m_readySent || m_services.hostsQueue().busy() || sendingRemoval())
                return;
            m_readySent = true;
            Q_EMIT readyToQuit();
            QCoreApplication::quit();
        },
        Qt::QueuedConnection);
}
