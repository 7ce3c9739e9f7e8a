#pragma once

#include "AppServices.h"

#include <QCoroTask>

// `tarnwick --check`: one pass of the daily cycle with no window, for the background
// timer. The same decision, preference keys and standard-output lines as a window.
class CheckCommand
{
public:
    enum ExitCode {
        // The hosts file now matches the day's decision.
        Done = 0,
        // A lookup or a hosts-file run failed; one line on standard error says why.
        Failed = 1,
        // Nobody is signed in on this machine.
        NotSignedIn = 2,
    };

    // The whole command: quiet diagnostics, the services, one pass. Needs a
    // QCoreApplication.
    static int exec(const AppServices::Options &options);
    static QCoro::Task<int> run(AppServices &services);
};
