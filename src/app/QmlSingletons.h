// SPDX-FileCopyrightText: 2026 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "BackgroundCheck.h"
#include "accounts/AuthenticationViewModel.h"
#include "blocking/BlockList.h"
#include "blocking/BrowserProtection.h"
#include "blocking/SiteListSync.h"
#include "goals/DailyCycle.h"
#include "goals/DailyGoals.h"
#include "goals/GoalHistory.h"

#include <QJSEngine>
#include <QQmlEngine>
#include <QtQml/qqmlregistration.h>

// The application's services as QML singletons. The application sets each instance
// before it loads any QML; the services themselves know nothing of QML engines.
// (Spelled out per type: moc does not expand macros.)

struct SessionSingleton
{
    Q_GADGET
    QML_FOREIGN(AuthenticationViewModel)
    QML_NAMED_ELEMENT(Session)
    QML_SINGLETON
public:
    static AuthenticationViewModel *create(QQmlEngine *, QJSEngine *)
    {
        Q_ASSERT(instance);
        QJSEngine::setObjectOwnership(instance, QJSEngine::CppOwnership);
        return instance;
    }
    static inline AuthenticationViewModel *instance = nullptr;
};

struct BlockListSingleton
{
    Q_GADGET
    QML_FOREIGN(BlockList)
    QML_NAMED_ELEMENT(BlockList)
    QML_SINGLETON
public:
    static BlockList *create(QQmlEngine *, QJSEngine *)
    {
        Q_ASSERT(instance);
        QJSEngine::setObjectOwnership(instance, QJSEngine::CppOwnership);
        return instance;
    }
    static inline BlockList *instance = nullptr;
};

struct DailyCycleSingleton
{
    Q_GADGET
    QML_FOREIGN(DailyCycle)
    QML_NAMED_ELEMENT(DailyCycle)
    QML_SINGLETON
public:
    static DailyCycle *create(QQmlEngine *, QJSEngine *)
    {
        Q_ASSERT(instance);
        QJSEngine::setObjectOwnership(instance, QJSEngine::CppOwnership);
        return instance;
    }
    static inline DailyCycle *instance = nullptr;
};

struct BackgroundCheckSingleton
{
    Q_GADGET
    QML_FOREIGN(BackgroundCheck)
    QML_NAMED_ELEMENT(BackgroundCheck)
    QML_SINGLETON
public:
    static BackgroundCheck *create(QQmlEngine *, QJSEngine *)
    {
        Q_ASSERT(instance);
        QJSEngine::setObjectOwnership(instance, QJSEngine::CppOwnership);
        return instance;
    }
    static inline BackgroundCheck *instance = nullptr;
};

struct BrowserProtectionSingleton
{
    Q_GADGET
    QML_FOREIGN(BrowserProtection)
    QML_NAMED_ELEMENT(BrowserProtection)
    QML_SINGLETON
public:
    static BrowserProtection *create(QQmlEngine *, QJSEngine *)
    {
        Q_ASSERT(instance);
        QJSEngine::setObjectOwnership(instance, QJSEngine::CppOwnership);
        return instance;
    }
    static inline BrowserProtection *instance = nullptr;
};

struct GoalHistorySingleton
{
    Q_GADGET
    QML_FOREIGN(GoalHistory)
    QML_NAMED_ELEMENT(GoalHistory)
    QML_SINGLETON
public:
    static GoalHistory *create(QQmlEngine *, QJSEngine *)
    {
        Q_ASSERT(instance);
        QJSEngine::setObjectOwnership(instance, QJSEngine::CppOwnership);
        return instance;
    }
    static inline GoalHistory *instance = nullptr;
};

struct DailyGoalsSingleton
{
    Q_GADGET
    QML_FOREIGN(DailyGoals)
    QML_NAMED_ELEMENT(DailyGoals)
    QML_SINGLETON
public:
    static DailyGoals *create(QQmlEngine *, QJSEngine *)
    {
        Q_ASSERT(instance);
        QJSEngine::setObjectOwnership(instance, QJSEngine::CppOwnership);
        return instance;
    }
    static inline DailyGoals *instance = nullptr;
};

struct SiteSyncSingleton
{
    Q_GADGET
    QML_FOREIGN(SiteListSync)
    QML_NAMED_ELEMENT(SiteSync)
    QML_SINGLETON
public:
    static SiteListSync *create(QQmlEngine *, QJSEngine *)
    {
        Q_ASSERT(instance);
        QJSEngine::setObjectOwnership(instance, QJSEngine::CppOwnership);
        return instance;
    }
    static inline SiteListSync *instance = nullptr;
};
