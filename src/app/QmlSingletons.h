// SPDX-FileCopyrightText: 2026 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "BackgroundCheck.h"
#include "StatusIconHost.h"
#include "accounts/AuthenticationViewModel.h"
#include "blocking/BlockList.h"
#include "blocking/BrowserProtection.h"
#include "blocking/RemovalHold.h"
#include "blocking/ResolverModuleStatus.h"
#include "blocking/SiteListSync.h"
#include "goals/DailyCycle.h"
#include "goals/DailyGoals.h"
#include "goals/GoalHistory.h"

#include <QJSEngine>
#include <QQmlEngine>
#include <QtQml/qqmlregistration.h>

// The application's services as QML singletons. The application sets each instance
// before it loads any QML; the services themselves know nothing of QML engines.
template <typename Service> struct ServiceSingleton
{
    // The QML engine calls this when QML first uses the singleton. It hands out the application's
    // instance instead of making one, so each engine in the process sees the same object and the
    // same state.
    static Service *create(QQmlEngine *, QJSEngine *)
    {
        // QML loaded before the instance is set stops here in builds with assertions on.
        Q_ASSERT(instance);
        // Without this the engine may take the object as its own and delete it, while the
        // application still holds it.
        QJSEngine::setObjectOwnership(instance, QJSEngine::CppOwnership);
        return instance;
    }
    // Each Service gets its own pointer, as each instantiation of the template has its own static.
    // Two registrations of one service would share it. The pointer does not own the object, and
    // inline lets the header be included in several source files.
    static inline Service *instance = nullptr;
};

// One registration per service: moc reads each class as written, expanding no macro.

struct SessionSingleton : ServiceSingleton<AuthenticationViewModel>
{
    // The gadget is only a carrier: QML_FOREIGN makes the service's class the registered type, and
    // create() is found through the base. QML knows this one as Session, not by its class name.
    Q_GADGET
    QML_FOREIGN(AuthenticationViewModel)
    QML_NAMED_ELEMENT(Session)
    QML_SINGLETON
};

// In QML the name stands for the one instance, which can be bound to MainScreenModel's blockList
// property. DailyCycle and RemovalHold fit its other two properties in the same way.
struct BlockListSingleton : ServiceSingleton<BlockList>
{
    Q_GADGET
    QML_FOREIGN(BlockList)
    QML_NAMED_ELEMENT(BlockList)
    QML_SINGLETON
};

struct RemovalHoldSingleton : ServiceSingleton<RemovalHold>
{
    Q_GADGET
    QML_FOREIGN(RemovalHold)
    QML_NAMED_ELEMENT(RemovalHold)
    QML_SINGLETON
};

struct DailyCycleSingleton : ServiceSingleton<DailyCycle>
{
    Q_GADGET
    QML_FOREIGN(DailyCycle)
    QML_NAMED_ELEMENT(DailyCycle)
    QML_SINGLETON
};

struct BackgroundCheckSingleton : ServiceSingleton<BackgroundCheck>
{
    Q_GADGET
    QML_FOREIGN(BackgroundCheck)
    QML_NAMED_ELEMENT(BackgroundCheck)
    QML_SINGLETON
};

struct BrowserProtectionSingleton : ServiceSingleton<BrowserProtection>
{
    Q_GADGET
    QML_FOREIGN(BrowserProtection)
    QML_NAMED_ELEMENT(BrowserProtection)
    QML_SINGLETON
};

struct GoalHistorySingleton : ServiceSingleton<GoalHistory>
{
    Q_GADGET
    QML_FOREIGN(GoalHistory)
    QML_NAMED_ELEMENT(GoalHistory)
    QML_SINGLETON
};

struct DailyGoalsSingleton : ServiceSingleton<DailyGoals>
{
    Q_GADGET
    QML_FOREIGN(DailyGoals)
    QML_NAMED_ELEMENT(DailyGoals)
    QML_SINGLETON
};

// QML uses the shorter name SiteSync; a change of it breaks the QML that names it, not the C++.
struct SiteSyncSingleton : ServiceSingleton<SiteListSync>
{
    Q_GADGET
    QML_FOREIGN(SiteListSync)
    QML_NAMED_ELEMENT(SiteSync)
    QML_SINGLETON
};

// Named ResolverModule in QML, without the Status of the class.
struct ResolverModuleSingleton : ServiceSingleton<ResolverModuleStatus>
{
    Q_GADGET
    QML_FOREIGN(ResolverModuleStatus)
    QML_NAMED_ELEMENT(ResolverModule)
    QML_SINGLETON
};

struct StatusIconHostSingleton : ServiceSingleton<StatusIconHost>
{
    Q_GADGET
    QML_FOREIGN(StatusIconHost)
    QML_NAMED_ELEMENT(StatusIconHost)
    QML_SINGLETON
};
