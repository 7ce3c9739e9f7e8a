// SPDX-FileCopyrightText: 2026 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "AppServices.h"

#include <QCoroTask>

#include <chrono>
#include <optional>

// `tarnwick --check`: one pass of the daily cycle with no window, for the background
// timer. The same decision, preference keys and standard-output lines as a window.
class CheckCommand
{
public:
    enum ExitCode {
        // The hosts file now matches the day's decision.
        Done = 0,
        // The configuration or the keyring could not be read (also a locked keyring that
        // did not answer in time), or a lookup or a hosts-file run failed, or a kept goal
        // change was dropped; one line on standard error says why.
        Failed = 1,
        // Nobody is signed in on this machine.
        NotSignedIn = 2,
    };

    // How long a check waits for the keyring when the options set no limit: nobody is
    // there to answer its unlock prompt.
    static constexpr std::chrono::seconds keyringTimeLimit{15};

    // What a pass does when today's goals are complete and the list is blocked.
    enum class Unblock {
        // With a notification service, leave the list blocked and offer the unblock by
        // notification (UnblockOffer), so that the administrator's prompt follows the
        // user's click; without one, unblock.
        Offer,
        // Unblock: the user asked for it.
        Run,
    };

    // The whole command: quiet diagnostics, the services, one pass. Needs a
    // QCoreApplication.
    static int exec(AppServices::Options options, Unblock unblock = Unblock::Offer);
    // Only the command's own line reaches standard error; also before the options are made.
    static void quietDiagnostics();
    static QCoro::Task<int> run(AppServices &services, Unblock unblock = Unblock::Offer);

    // What every command for the signed-in account checks first: a configuration, a
    // keyring that answered, a readable session, someone signed in. None when the command
    // may go on, else its exit code, with the one line on standard error.
    static std::optional<int> refuseUnlessSignedIn(AppServices &services);
    // One pass of the daily cycle, its lines on standard output; Done or Failed, with the
    // one line on standard error.
    static QCoro::Task<int> runPass(AppServices &services);
    // A command's one line on standard error.
    static void explain(const QString &line); // Tells each kept goal change dropped since last told
                                              // (by this run or an earlier one),
    // a line each on standard error; true when there was one.
    static bool explainDropped(AppServices &services);

private:
    // The notifications the pass calls for, and the offer's start.
    static QCoro::Task<> notify(AppServices &services, QStringList notSaved);
};
