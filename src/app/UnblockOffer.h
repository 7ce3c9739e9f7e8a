// SPDX-FileCopyrightText: 2027 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "AppServices.h"

#include <QCoroTask>

// The offer to unblock that the background check leaves behind it: a process of its own
// (`tarnwick --offer-unblock`, no window) that posts "Today's goals are done: unblock 12
// sites?", waits for the user's answer, and on Unblock runs the check with the unblock
// allowed, so that the administrator's prompt follows the user's own click. It ends when
// the notification closes, at the end of the day, when the notification service goes, or
// when a newer offer takes its bus name.
class UnblockOffer
{
public:
    static QString busName() { return QStringLiteral("app.tarnwick.Tarnwick.UnblockOffer"); }
    // Started in place of a detached process when the check runs under the user's systemd:
    // the check's own unit takes its leftover processes down when it ends.
    static QString unitName() { return QStringLiteral("tarnwick-unblock-offer.service"); }

    // The hidden mode's whole run; the check's exit status after an Unblock, 0 when the
    // offer ended otherwise, 1 when it could not be posted. Needs a QCoreApplication.
    static int exec(const AppServices::Options &options);
    // Starts the offer so that it outlives the caller, for these options; false when it
    // could not be started. One D-Bus call, or one process start.
    static QCoro::Task<bool> start(AppServices::Options options);
    // The offer's command line for these options.
    static QStringList arguments(const AppServices::Options &options);
};
