#pragma once

#include "goals/DayText.h"
#include "goals/GoalStatusLookup.h"

class AccountService;
class GoogleAccountClient;
class PreferencesStore;
class SiteBlocker;

// The process-wide services that screens created from QML reach for. The application
// fills it once at start-up; tests fill it with their own parts.
struct ServiceRegistry
{
    PreferencesStore *preferences = nullptr;
    AccountService *accounts = nullptr;
    GoogleAccountClient *google = nullptr;
    SiteBlocker *siteBlocker = nullptr;
    GoalStatusLookupFactory goalLookups;
    Clock clock = DayText::systemClock();

    static ServiceRegistry &instance();
};
