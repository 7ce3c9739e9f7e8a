// SPDX-FileCopyrightText: 2026 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "AppServices.h"
#include "GoalsCommand.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <variant>

// `tarnwick sites [add NAME | remove NAME]`: the site list from a terminal, with no window.
// Every form first brings the account's cloud list in, as a pass does. Adding blocks the
// site at once through today's check; removing needs the day's goals complete, as the
// window's Unblock does.
class SitesCommand
{
public:
    // The same statuses as goals: 1 also when a removal waits for today's goals.
    using ExitCode = GoalsCommand::ExitCode;

    struct Request
    {
        enum class Action { List, Add, Remove };
        Action action = Action::List;
        // Add, Remove: the site as typed.
        QString site;
    };

    static std::variant<Request, QString> parse(const QStringList &words);
    static QString usageHint();

    static int exec(AppServices::Options options, const Request &request);
    static QCoro::Task<int> run(AppServices &services, Request request);
};
