/*
 * Quotes a command line as an AppleScript string and wraps it in the statement that runs it as
 * administrator.
 */
#include "AppleScriptSource.h"

QString AppleScriptSource::stringLiteral(const QString &text)
{
    QString escaped;
    escaped.reserve(text.size() + 16);
    for (const QChar c : text) {
        // Both characters are special inside the literal: a"b\c becomes a\"b\\c.
        if (c == QLatin1Char('\\') || c == QLatin1Char('"'))
            escaped.append(QLatin1Char('\\'));
        escaped.append(c);
    }
    return QLatin1Char('"') + escaped + QLatin1Char('"');
}

QString AppleScriptSource::forCommandLine(const QString &commandLine)
{
    return QLatin1String("do shell script ") + stringLiteral(commandLine) +
           QLatin1String(" with administrator privileges");
}
