// SPDX-FileCopyrightText: 2026 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "AppServices.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <variant>

// `tarnwick goals [add TEXT | done N | undo N | remove N]`: today's goals from a terminal,
// with no window. Lists them numbered from 1, or changes one and lists them again. Ticking
// the last open goal runs the daily pass at once, as `tarnwick --check` does, so the list
// is unblocked without waiting for the background check.
class GoalsCommand
{
public:
    enum ExitCode {
        Done = 0,
        // As for --check, or the cloud refused or failed a read or a change; one line on
        // standard error says why.
        Failed = 1,
        // Nobody is signed in (the same line as --check), or the command line was mistyped
        // (a line and a hint).
        NotSignedIn = 2,
        UsageMistake = 2,
    };

    struct Request
    {
        enum class Action { List, Add, Done, Undo, Remove };
        Action action = Action::List;
        // Add: the new goal's title.
        QString title;
        // Done, Undo, Remove: the goal's number as listed, from 1.
        int number = 0;
    };

    // The words after `goals`: a request, or the one line that says what is wrong with them.
    static std::variant<Request, QString> parse(const QStringList &words);
    // The line after a usage mistake.
    static QString usageHint();

    // The whole command, with the same quiet diagnostics and keyring time limit as
    // --check. Needs a QCoreApplication.
    static int exec(AppServices::Options options, const Request &request);
    static QCoro::Task<int> run(AppServices &services, Request request);
};
