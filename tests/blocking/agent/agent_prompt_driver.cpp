// SPDX-FileCopyrightText: 2027 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

// One unblock of /etc/hosts through pkexec, set up as the application sets it up (its
// helper, its authentication agents), for the bare window manager test. The run prints
// its "Success: " or "Error: " line; the exit status is 0 after a success, 1 otherwise.

#include "blocking/HostsHelperBlocker.h"

#include <QCoreApplication>
#include <QCoroTask>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    HostsHelperBlocker blocker(HostsHelperBlocker::defaultSetup(QStringLiteral("/etc/hosts")));
    const HostsRunResult result =
        QCoro::waitFor(blocker.unblockWebsites({QStringLiteral("news.example")}));
    return result.ok ? 0 : 1;
}
