// SPDX-FileCopyrightText: 2027 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "AppServices.h"
#include "DayStatus.h"

#include <QByteArray>
#include <QCoroTask>
#include <QString>

#include <optional>

// `tarnwick status [--json]`: the day at a glance for scripts and panels, one line
// (`3/5 goals · blocked · 12 sites`) or one JSON object. Reads the stored list and its
// state and today's goals from the cloud, and changes nothing: no hosts-file run, no
// preference written, no kept tick sent, no list brought in or sent.
class StatusCommand
{
public:
    // As for --check.
    enum ExitCode {
        // Today's goals were read and the hosts file matches the day's decision.
        Done = 0,
        // As for --check before the cloud is asked, or today's goals could not be read, or
        // the list is unblocked while today's goals are not complete (the next check
        // blocks it); the status still shows, with why.
        Failed = 1,
        NotSignedIn = 2,
    };

    using Status = DayStatus;

    // The line after a usage mistake.
    static QString usageHint();

    static QString line(const Status &status);
    static QByteArray json(const Status &status);

    // The whole command, with the same quiet diagnostics and keyring time limit as
    // --check. Needs a QCoreApplication.
    static int exec(AppServices::Options options, bool json);
    static QCoro::Task<int> run(AppServices &services, bool json);
    // What is stored and what the cloud says, for a signed-in account.
    static QCoro::Task<Status> read(AppServices &services);
};
