#pragma once

#include <QString>

// The AppleScript that runs a shell command line with administrator rights after the
// system has asked for consent. The command line becomes one string literal, so the
// source always holds exactly one `do shell script` command whatever the line contains.
class AppleScriptSource
{
public:
    static QString forCommandLine(const QString &commandLine);
    static QString stringLiteral(const QString &text);
};
