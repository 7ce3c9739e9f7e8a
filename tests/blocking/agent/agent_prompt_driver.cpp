// SPDX-FileCopyrightText: 2027 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

// One unblock of /etc/hosts through pkexec, set up as the application sets it up (its
// helper, its authentication agents), for the bare window manager test. The run prints
// its "Success: " or "Error: " line, and on standard error the screen's text; the exit
// status is 0 after a success, 1 otherwise.

#include "blocking/HostsHelperBlocker.h"

#include <QCoreApplication>
#include <QCoroTask>

#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    HostsHelperBlocker blocker(HostsHelperBlocker::defaultSetup(QStringLiteral("/etc/hosts")));
    const HostsRunResult result =
        QCoro::waitFor(blocker.unblockWebsites({QStringLiteral("news.example")}));
    // What the screen would say, and how pkexec's answer was read.
    std::fprintf(stderr, "Shown: %s\nDismissed: %s\n", qPrintable(result.screenError()),
                 result.prompt == HostsRunResult::Prompt::Dismissed ? "yes" : "no");
    return result.ok ? 0 : 1;
}
