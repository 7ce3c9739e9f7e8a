// SPDX-FileCopyrightText: 2026 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// The outcome of one privileged hosts-file run.
struct HostsRunResult
{
    bool ok = false;
    // One line that says why the run failed; empty on success. Printed, so English.
    QString error;
    // The run never started: a newer opposite decision for the whole list replaced it.
    bool superseded = false;
    // The reason in the user's language, where it has been translated; never a tool's own
    // output, which goes to the log.
    QString shownError;
    // pkexec's verdict where it ran nothing: the prompt was dismissed (a choice, not a
    // fault), the password was not accepted, or no authentication agent answered.
    enum class Prompt { Answered, Dismissed, NotAuthorized, NoAgent };
    Prompt prompt = Prompt::Answered;
    // The hosts file to edit does not exist: nothing was ever blocked in it.
    bool hostsFileMissing = false;
    // Entries given to the run that are not host names: they were not sent.
    QStringList leftOut;
    // Names the helper did not block, though the run succeeded, because the machine needs
    // them (a parent of a package source's host, a public suffix): only an administrator
    // may block them. `why` is the helper's English ("is a public suffix: ...").
    struct NotBlocked
    {
        QString name;
        QString why;
        bool operator==(const NotBlocked &) const = default;
    };
    QList<NotBlocked> notBlocked;

    // "left out 1 entry that is not a host name: ht!tp", on one line; empty when nothing
    // was left out. Part of the printed "Success: " line, so it stays English.
    QString leftOutLine() const;
    // What to tell the user of notBlocked, on one line for a screen: which sites, why, and
    // what to do. Empty when every name was blocked.
    QString notBlockedText() const;
    // The reason for a screen: shownError, or error where there is no translation.
    QString screenError() const { return shownError.isEmpty() ? error : shownError; }
};
