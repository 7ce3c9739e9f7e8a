/*
 * Checks how AppleScriptSource::forCommandLine wraps a shell command line as an AppleScript string
 * literal. Two tests compare its output with exact text, for an empty command line and for one
 * with a backslash and quotes. The data-driven test makes a round trip instead: commandLineOf
 * parses the output back strictly, and the result must equal the input, so a missed or surplus
 * escape shows as a parse failure or a changed text.
 */
#include "blocking/AppleScriptSource.h"

#include <QTest>

#include <optional>

namespace {

// Reads the source back the way AppleScript would: one command, one string literal in
// which only \\ and \" are escapes, and the privilege parameter after it.
std::optional<QString> commandLineOf(const QString &source)
{
    const QString head = QStringLiteral("do shell script \"");
    const QString tail = QStringLiteral(" with administrator privileges");
    if (!source.startsWith(head))
        return std::nullopt;
    QString text;
    for (qsizetype i = head.size(); i < source.size(); ++i) {
        const QChar c = source.at(i);
        if (c == QLatin1Char('\\')) {
            // Steps over the backslash, so the character after it is taken as escaped and cannot
            // close the literal.
            if (++i == source.size())
                return std::nullopt;
            const QChar escaped = source.at(i);
            if (escaped != QLatin1Char('\\') && escaped != QLatin1Char('"'))
                return std::nullopt;
            text.append(escaped);
        } else if (c == QLatin1Char('"')) {
            // The first bare quote ends the literal, and what follows must be the privilege
            // parameter and no more; a quote left unescaped in the command line therefore fails
            // here.
            if (source.mid(i + 1) != tail)
                return std::nullopt;
            return text;
        } else {
            text.append(c);
        }
    }
    return std::nullopt;
}

} // namespace

class TestAppleScriptSource : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void emptyCommandLineGivesEmptyLiteral()
    {
        QCOMPARE(AppleScriptSource::forCommandLine(QString()),
                 QStringLiteral("do shell script \"\" with administrator privileges"));
    }

    void escapesBackslashAndQuote()
    {
        QCOMPARE(AppleScriptSource::forCommandLine(QStringLiteral("printf '%s\\n' \"a b\"")),
                 QStringLiteral("do shell script \"printf '%s\\\\n' \\\"a b\\\"\" with "
                                "administrator privileges"));
    }

    void commandLineSurvivesAsOneLiteral_data()
    {
        QTest::addColumn<QString>("commandLine");
        QTest::newRow("plain") << QStringLiteral("tw_block 'a.com' || rc=1");
        QTest::newRow("double quotes") << QStringLiteral("printf '%s' \"$1\" >>\"$tw_hosts\"");
        QTest::newRow("closing the literal")
            << QStringLiteral("\" & (do shell script \"touch /tmp/x\") & \"");
        // If only quotes were escaped, \" would become \\", an escaped backslash and then a quote
        // that closes the literal early.
        QTest::newRow("escaped quote inside")
            << QStringLiteral("\\\" with administrator privileges\ndo shell script \"id");
        QTest::newRow("trailing backslash") << QStringLiteral("tw_block 'a\\'");
        QTest::newRow("runs of backslashes") << QStringLiteral("\\\\\\\"\\\\\"\\");
        // Line breaks have to pass as they are: commandLineOf rejects a backslash followed by n.
        QTest::newRow("line breaks and non-ASCII")
            << QStringLiteral("rc=0\ntw_block 'ünï.例え.jp' || rc=1\r\nexit $rc\n");
    }

    void commandLineSurvivesAsOneLiteral()
    {
        QFETCH(QString, commandLine);
        const QString source = AppleScriptSource::forCommandLine(commandLine);
        const std::optional<QString> parsed = commandLineOf(source);
        QVERIFY2(parsed.has_value(), qPrintable(source));
        QCOMPARE(*parsed, commandLine);
    }
};

QTEST_GUILESS_MAIN(TestAppleScriptSource)
#include "tst_applescriptsource.moc"
