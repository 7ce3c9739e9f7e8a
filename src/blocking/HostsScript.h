#pragma once

#include <QString>
#include <QStringList>

// Builds the POSIX shell command lines that add and remove the hosts lines of a list of
// sites. The result is fed to `/bin/sh -s` on standard input; it reads nothing from it.
//
// Every site becomes one step, in the order given, and the steps are joined by "; ".
// Each step runs whatever the outcome of the one before; the command line exits with 1
// when any step failed. Sites are data: each goes in as one single-quoted shell word and
// is only ever printed through a fixed format or compared as a whole line.
class HostsScript
{
public:
    // Appends "0.0.0.0 <site>\n" per site at the end of the hosts file.
    static QString block(const QString &hostsPath, const QStringList &sites);

    // Removes every line that is exactly "0.0.0.0 <site>" or "0.0.0.0 www.<site>".
    static QString unblock(const QString &hostsPath, const QStringList &sites);

    // One shell word that stands for `text` verbatim.
    static QString shellQuote(const QString &text);

    // An empty site or one with a line break cannot be one hosts line: it gets no step.
    static bool isUsableSite(const QString &site);
};
