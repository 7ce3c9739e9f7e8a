// SPDX-FileCopyrightText: 2026 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "CompletionProbe.h"
#include "LongHostName.h"
#include "StandInPrograms.h"
#include "blocking/HostsHelperBlocker.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTranslator>

#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>

namespace {

// Checks the way of a run from site names to the hosts file: the choice of helper, the command
// line, the names on the helper's standard input, and how exit status and standard error become a
// result. init() gives each test a fresh directory with a hosts file, a policy and a recording
// helper. installedSetup() then shows what a helper was given, while buildTreeSetup() lets the
// real helper edit the file. run() carries the call to its end, and the test compares the report
// with the files on disk. Small scripts play the prompt, the installed helper and the
// authentication agent, and leave their records in the same directory.
const QString realHelper = QStringLiteral(TARNWICK_HOSTS_HELPER);

// Tabs and runs of spaces are mixed, and the text ends in a line break. Tests append the expected
// block lines straight to it, and an unblock has to give back exactly these bytes.
const QByteArray typicalHosts = "127.0.0.1\tlocalhost\n"
                                "127.0.1.1\tdesk\n"
                                "::1     localhost ip6-localhost ip6-loopback\n";

// A file that cannot be opened gives a marker text instead of an empty array, so it cannot pass
// for an empty file in a comparison.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// "adopt block block" becomes three entries. The verbs must be parted by exactly one space, since
// a second one would add an empty entry.
QStringList verbList(const char *verbs)
{
    return QString::fromLatin1(verbs).split(QLatin1Char(' '));
}

// Truncates first, so nothing of a longer earlier content stays behind. False when the file cannot
// be opened or takes fewer bytes than it was given.
bool writeAll(const QString &path, const QByteArray &content)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(content) == content.size();
}

// Splitting "a\nb\n" gives a, b and an empty entry for the final break; that last one is dropped,
// while empty lines inside the file stay. An empty file gives an empty list, but an absent one
// gives the single entry "<missing>", so code that counts lines must first check that the file
// exists.
QStringList linesOf(const QString &path)
{
    QStringList lines = QString::fromUtf8(readAll(path)).split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

QByteArray hostsLines(const QStringList &names)
{
    QByteArray lines;
    for (const QString &name : names)
        lines += "0.0.0.0 " + name.toUtf8() + '\n';
    return lines;
}

} // namespace

// HostsHelperBlocker over real processes: which helper it picks, what it hands the
// elevation program and the helper, and the real build-tree helper on a sandbox file.
// Where a test must see the arguments, a recording script stands in for the installed
// helper; only the administrator prompt is otherwise a stand-in.
class TestHostsHelperBlocker : public QObject
{
    Q_OBJECT

private:
    // Holds the hosts file, the scripts and their records. There is no cleanup(): the next init()
    // puts a new directory in its place, which deletes the previous one with its content.
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_hosts;
    // Both lie in folders that init() makes. A test may remove either one, or overwrite the helper
    // with a script of its own, but does so before the run that depends on it.
    QString m_installedHelper;
    QString m_installedPolicy;

    QString path(const char *name) const { return m_dir->filePath(QString::fromLatin1(name)); }
    // The recording scripts create these files when they run, so a test can take an absent record
    // as proof that the program was not started.
    QString helperArgvRecord() const { return path("helper-argv"); }
    QString helperStdinRecord() const { return path("helper-stdin"); }
    QString elevationArgvRecord() const { return path("elevation-argv"); }

    // Records its own argument vector, then runs what it was given, as a consenting
    // prompt does.
    QString recordingElevation() const
    {
        // $0 is printed first, so the record opens with the program's own path and goes on with
        // one argument per line. exec then puts the given command in place of the shell, so
        // standard input and the exit status pass through untouched.
        return StandInPrograms::write(path("elevate-recording"),
                                      "printf '%s\\n' \"$0\" \"$@\" > '" +
                                          elevationArgvRecord().toUtf8() + "'\nexec \"$@\"\n");
    }

    // Keeps two records: the argument vector, one entry per line, and the whole of standard input
    // as cat copies it. The script does not touch the hosts file, so a run through it succeeds
    // while m_hosts keeps its content.
    void writeInstalledHelper(bool executable)
    {
        StandInPrograms::write(m_installedHelper, "printf '%s\\n' \"$0\" \"$@\" > '" +
                                                      helperArgvRecord().toUtf8() + "'\ncat > '" +
                                                      helperStdinRecord().toUtf8() + "'\n");
        // Leaves the file in place without any execute bit. Even root cannot execute such a file,
        // so the row for a helper that is not executable holds for whichever user runs the tests.
        if (!executable)
            QFile::setPermissions(m_installedHelper, QFile::ReadOwner | QFile::WriteOwner);
    }

    // The installed helper (the recording stand-in) with its policy, and the real
    // helper as the build tree's.
    HostsHelperBlocker::Setup installedSetup(const QString &elevation) const
    {
        // An empty elevation program means that the helper is started directly, without a prompt.
        // The fields for agents and for adopting earlier lines keep their defaults here; the tests
        // about those set them on the returned copy.
        HostsHelperBlocker::Setup setup;
        setup.hostsPath = m_hosts;
        setup.elevationProgram = elevation;
        setup.installedHelper = m_installedHelper;
        setup.installedPolicy = m_installedPolicy;
        setup.buildTreeHelper = realHelper;
        return setup;
    }

    // Nothing installed: the real helper of the build tree runs.
    HostsHelperBlocker::Setup buildTreeSetup(const QString &elevation) const
    {
        // Both paths lie in a folder that no test creates, so the choice falls to buildTreeHelper.
        // The recording script written by init() still exists, but nothing in this setup names it.
        HostsHelperBlocker::Setup setup = installedSetup(elevation);
        setup.installedHelper = path("nowhere/tarnwick-hosts-helper");
        setup.installedPolicy = path("nowhere/app.tarnwick.Tarnwick.policy");
        return setup;
    }

    // Takes the direction as a flag, so that a data column or a loop can choose between blocking
    // and unblocking. The call is handed over as a function, which lets RunReport::of() start it
    // and gather its result and printed lines.
    static RunReport run(HostsHelperBlocker &blocker, bool block, const QStringList &sites)
    {
        return RunReport::of(
            [&] { return block ? blocker.blockWebsites(sites) : blocker.unblockWebsites(sites); },
            60000);
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Test mode points QStandardPaths at locations apart from the user's own, so the tests do
        // not touch real settings. The helper is checked before the first test, as each run on the
        // build tree would otherwise fail later with a less direct message.
        QStandardPaths::setTestModeEnabled(true);
        QVERIFY2(QFileInfo(realHelper).isExecutable(), qPrintable(realHelper));
    }

    void init()
    {
        // In the build tree, whose folders only root can write: what is run as root must
        // lie where no other user can put it.
        m_dir = std::make_unique<QTemporaryDir>(QDir::currentPath() +
                                                QStringLiteral("/hostshelperblocker-XXXXXX"));
        QVERIFY(m_dir->isValid());
        QVERIFY(QDir(m_dir->path()).mkpath(QStringLiteral("libexec")));
        QVERIFY(QDir(m_dir->path()).mkpath(QStringLiteral("actions")));
        m_hosts = path("hosts");
        m_installedHelper = path("libexec/tarnwick-hosts-helper");
        m_installedPolicy = path("actions/app.tarnwick.Tarnwick.policy");
        // A policy without a single action in it is enough for the installed helper to be chosen,
        // as the first row of the next test shows: the blocker's choice needs the file to be
        // there, not a certain content.
        QVERIFY(writeAll(m_hosts, typicalHosts));
        QVERIFY(writeAll(m_installedPolicy, "<policyconfig/>\n"));
        writeInstalledHelper(true);
    }

    // polkit runs only the helper its installed policy names, so the installed helper is
    // used only together with that policy.
    void choosesTheInstalledHelperOnlyWithItsPolicy_data()
    {
        // The first row meets all three conditions and is the only one to expect the installed
        // helper. Each of the others takes away exactly one condition, so a check that was dropped
        // from the choice would fail its own row.
        QTest::addColumn<bool>("helperExecutable");
        QTest::addColumn<bool>("helperPresent");
        QTest::addColumn<bool>("policyPresent");
        QTest::addColumn<bool>("installedChosen");
        QTest::newRow("helper and policy installed") << true << true << true << true;
        QTest::newRow("policy missing") << true << true << false << false;
        QTest::newRow("helper missing") << true << false << true << false;
        QTest::newRow("helper not executable") << false << true << true << false;
    }
    void choosesTheInstalledHelperOnlyWithItsPolicy()
    {
        QFETCH(bool, helperExecutable);
        QFETCH(bool, helperPresent);
        QFETCH(bool, policyPresent);
        QFETCH(bool, installedChosen);
        // Overwrites the executable script from init(). The removals that follow have to come
        // before the blocker is built, because it is asked for its choice straight afterwards.
        writeInstalledHelper(helperExecutable);
        if (!helperPresent)
            QVERIFY(QFile::remove(m_installedHelper));
        if (!policyPresent)
            QVERIFY(QFile::remove(m_installedPolicy));

        HostsHelperBlocker blocker(installedSetup(StandInPrograms::consenting(m_dir->path())));
        QCOMPARE(blocker.helperPath(), installedChosen ? m_installedHelper : realHelper);

        // The chosen one is the one that runs: the stand-in records, the real one edits.
        const RunReport report = run(blocker, true, {QStringLiteral("news.com")});
        QVERIFY2(report.succeeded(), qPrintable(report.describe()));
        // Two traces tell which program ran. The record exists only if the script did, and the
        // hosts file gains lines only if the real helper did; with the installed helper the file
        // must therefore stay as it was although the run succeeded.
        QCOMPARE(QFile::exists(helperArgvRecord()), installedChosen);
        QCOMPARE(readAll(m_hosts), installedChosen
                                       ? typicalHosts
                                       : typicalHosts + "0.0.0.0 news.com\n0.0.0.0 www.news.com\n");
    }

    void argumentsNameTheHelperTheVerbAndAnyOtherFile_data()
    {
        QTest::addColumn<bool>("elevated");
        QTest::addColumn<bool>("block");
        QTest::addColumn<QString>("hostsPath");
        QTest::addColumn<QStringList>("helperArguments");
        // The data function runs once, before init() has made the directory of a row, so the path
        // of the hosts file is not known yet. The rows carry this marker instead, and the test
        // puts the current path in its place.
        const QString sandbox = QStringLiteral("<sandbox>");
        const QString etcHosts = QStringLiteral("/etc/hosts");
        QTest::newRow("elevated block, sandbox file")
            << true << true << sandbox
            << QStringList{QStringLiteral("block"), QStringLiteral("--hosts-file"), sandbox};
        QTest::newRow("elevated unblock, sandbox file")
            << true << false << sandbox
            << QStringList{QStringLiteral("unblock"), QStringLiteral("--hosts-file"), sandbox};
        // pkexec's policy matches the helper's first argument; the system file is its
        // default and is never named.
        QTest::newRow("elevated block, system file")
            << true << true << etcHosts << QStringList{QStringLiteral("block")};
        QTest::newRow("elevated unblock, system file")
            << true << false << etcHosts << QStringList{QStringLiteral("unblock")};
        QTest::newRow("direct block, sandbox file")
            << false << true << sandbox
            << QStringList{QStringLiteral("block"), QStringLiteral("--hosts-file"), sandbox};
        QTest::newRow("direct unblock, system file")
            << false << false << etcHosts << QStringList{QStringLiteral("unblock")};
    }
    void argumentsNameTheHelperTheVerbAndAnyOtherFile()
    {
        QFETCH(bool, elevated);
        QFETCH(bool, block);
        QFETCH(QString, hostsPath);
        QFETCH(QStringList, helperArguments);
        // Both the setting and the expected arguments may hold the marker. Rows for the system
        // file contain none and pass through unchanged.
        hostsPath.replace(QLatin1String("<sandbox>"), m_hosts);
        helperArguments.replaceInStrings(QLatin1String("<sandbox>"), m_hosts);

        HostsHelperBlocker::Setup setup =
            installedSetup(elevated ? recordingElevation() : QString());
        setup.hostsPath = hostsPath;
        HostsHelperBlocker blocker(setup);
        // Only the recording stand-in may see /etc/hosts named.
        QCOMPARE(blocker.helperPath(), m_installedHelper);

        const RunReport report = run(blocker, block, {QStringLiteral("news.com")});
        QVERIFY2(report.succeeded(), qPrintable(report.describe()));
        // The record starts with $0, so the helper's path is expected in front of its arguments.
        // The lists must match as a whole: for the system file the verb stands alone, and an added
        // --hosts-file would fail the row.
        QCOMPARE(linesOf(helperArgvRecord()), QStringList{m_installedHelper} + helperArguments);
        // Through the prompt the same vector appears once more, with the elevation program before
        // it: program, helper, verb, then the option and its path if there is one. Nothing may
        // stand between program and helper, such as an option for the prompt.
        if (elevated)
            QCOMPARE(linesOf(elevationArgvRecord()),
                     (QStringList{setup.elevationProgram, m_installedHelper} + helperArguments));
        else
            QVERIFY(!QFile::exists(elevationArgvRecord()));
    }

    void standardInputHoldsOneHostPerLine_data()
    {
        QTest::addColumn<bool>("block");
        QTest::addColumn<QStringList>("sites");
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QStringList>("leftOut");
        // Every verb makes the www form itself: callers name the listed sites.
        QTest::newRow("block sends both forms")
            << true << QStringList{QStringLiteral("news.com"), QStringLiteral("video.com")}
            << QByteArray("news.com\nwww.news.com\nvideo.com\nwww.video.com\n") << QStringList();
        // Both spellings become the same lower-case name before repeats are dropped, so the second
        // entry adds neither a line of its own nor another www form.
        QTest::newRow("a site named twice is sent once")
            << true << QStringList{QStringLiteral("news.com"), QStringLiteral("NEWS.com")}
            << QByteArray("news.com\nwww.news.com\n") << QStringList();
        QTest::newRow("unblock sends both forms")
            << false << QStringList{QStringLiteral("news.com"), QStringLiteral("video.com")}
            << QByteArray("news.com\nwww.news.com\nvideo.com\nwww.video.com\n") << QStringList();
        // Listed before names were checked: sent as the host they stand for.
        QTest::newRow("older entries converted")
            << true
            << QStringList{QStringLiteral("https://www.News.com/today"),
                           QStringLiteral("BÜCHER.de")}
            << QByteArray(
                   "www.news.com\nwww.www.news.com\nxn--bcher-kva.de\nwww.xn--bcher-kva.de\n")
            << QStringList();
        // An entry that cannot be used does not stop the run. It is reported as it was listed, in
        // the order of the list, and localhost counts as such an entry just like a text with
        // spaces.
        QTest::newRow("names that are no host names left out")
            << true
            << QStringList{QStringLiteral("a.com"), QStringLiteral("not a site"),
                           QStringLiteral("localhost"), QStringLiteral("b.com")}
            << QByteArray("a.com\nwww.a.com\nb.com\nwww.b.com\n")
            << QStringList{QStringLiteral("not a site"), QStringLiteral("localhost")};
        // A row's unblock names its entry twice (as listed and normalised): named once.
        QTest::newRow("unblock leaves them out too")
            << false
            << QStringList{QStringLiteral("1.2.3.4"), QStringLiteral("1.2.3.4"),
                           QStringLiteral("a.com")}
            << QByteArray("a.com\nwww.a.com\n") << QStringList{QStringLiteral("1.2.3.4")};
        // readAll() would give its marker text for an absent record, so the empty input expected
        // here means that the helper is still started, with nothing on its standard input, and
        // that the run counts as a success.
        QTest::newRow("nothing left") << true << QStringList{QStringLiteral("two words")}
                                      << QByteArray() << QStringList{QStringLiteral("two words")};
        // Its www form would be over 253 characters: never written, so not sent.
        QTest::newRow("unblock of a 253-character site")
            << false << QStringList{longHostName(253), QStringLiteral("a.com")}
            << QByteArray(longHostName(253).toLatin1() + "\na.com\nwww.a.com\n") << QStringList();
    }
    void standardInputHoldsOneHostPerLine()
    {
        QFETCH(bool, block);
        QFETCH(QStringList, sites);
        QFETCH(QByteArray, input);
        QFETCH(QStringList, leftOut);
        HostsHelperBlocker blocker(installedSetup(StandInPrograms::consenting(m_dir->path())));
        const RunReport report = run(blocker, block, sites);
        QCOMPARE(readAll(helperStdinRecord()), input);
        // The run goes on for the rest, and its line says what it left out.
        QVERIFY2(report.ended && report.result.ok, qPrintable(report.describe()));
        QCOMPARE(report.result.leftOut, leftOut);
        // leftOutLine() is empty when no entry was left out; the report then holds the single line
        // "Success: " with nothing behind it.
        QCOMPARE(report.lines,
                 QStringList{QStringLiteral("Success: ") + report.result.leftOutLine()});
    }

    void leftOutLineNamesTheEntriesOnOneLine_data()
    {
        // The count chooses between the singular and the plural wording. A line break inside an
        // entry is written out as \x0a, so that the report stays on one line, and an empty entry
        // appears as a pair of quotes, as it could not be seen otherwise.
        QTest::addColumn<QStringList>("leftOut");
        QTest::addColumn<QString>("line");
        QTest::newRow("none") << QStringList() << QString();
        QTest::newRow("one") << QStringList{QStringLiteral("ht!tp")}
                             << QStringLiteral("left out 1 entry that is not a host name: ht!tp");
        QTest::newRow("two, one with a line break")
            << QStringList{QStringLiteral("a b"), QStringLiteral("x.com\ny.com")}
            << QStringLiteral("left out 2 entries that are not host names: a b, x.com\\x0ay.com");
        QTest::newRow("empty entry")
            << QStringList{QString()}
            << QStringLiteral("left out 1 entry that is not a host name: \"\"");
    }
    void leftOutLineNamesTheEntriesOnOneLine()
    {
        QFETCH(QStringList, leftOut);
        QFETCH(QString, line);
        // No process is needed: the line is made from the result's own list, so a result filled in
        // by hand is enough.
        HostsRunResult result;
        result.ok = true;
        result.leftOut = leftOut;
        QCOMPARE(result.leftOutLine(), line);
    }

    // A whole-list run, with the list as the daily re-block sends it: one site of 253
    // characters and one entry that is no host name leave the rest unharmed.
    void realHelperRunsAWholeListWithA253CharacterSite_data()
    {
        QTest::addColumn<bool>("elevated");
        QTest::newRow("through the consenting prompt") << true;
        QTest::newRow("directly, as root does") << false;
    }
    void realHelperRunsAWholeListWithA253CharacterSite()
    {
        QFETCH(bool, elevated);
        const QString longSite = longHostName(253);
        const QStringList list{QStringLiteral("news.com"), longSite, QStringLiteral("ht!tp"),
                               QStringLiteral("video.com")};
        HostsHelperBlocker blocker(
            buildTreeSetup(elevated ? StandInPrograms::consenting(m_dir->path()) : QString()));
        QCOMPARE(blocker.helperPath(), realHelper);
        const QString leftOutLine =
            QStringLiteral("Success: left out 1 entry that is not a host name: ht!tp");

        const RunReport blocked = run(blocker, true, list);
        QVERIFY2(blocked.ended && blocked.result.ok, qPrintable(blocked.describe()));
        QCOMPARE(blocked.lines, QStringList{leftOutLine});
        QCOMPARE(blocked.result.leftOut, QStringList{QStringLiteral("ht!tp")});
        // Four names are listed and five lines arrive: two each for news.com and video.com, one
        // for the long site and none for the entry that is no host name.
        QCOMPARE(readAll(m_hosts), typicalHosts + hostsLines({QStringLiteral("news.com"),
                                                              QStringLiteral("www.news.com"),
                                                              longSite, QStringLiteral("video.com"),
                                                              QStringLiteral("www.video.com")}));

        // The unblock gets the same list, unusable entry included. It has to cope with a www form
        // that was never written and still bring the file back to its first bytes.
        const RunReport unblocked = run(blocker, false, list);
        QVERIFY2(unblocked.ended && unblocked.result.ok, qPrintable(unblocked.describe()));
        QCOMPARE(unblocked.lines, QStringList{leftOutLine});
        QCOMPARE(readAll(m_hosts), typicalHosts);
    }

    // pkexec exits 126 for a dismissed dialog and 127 for failed authentication or no
    // authentication agent, and says which on standard error (its texts as the real pkexec
    // 122 printed them with a real polkitd). The printed line keeps pkexec's words; the
    // screen tells the three apart in its own words, never pkexec's, and the hosts file
    // stays as it was.
    void refusedConsentChangesNothing_data()
    {
        // "printed" is compared with the beginning of the result's error, and "shown" with the
        // whole text for the screen. The enum value travels as an int and is converted back to
        // nothing: the test casts the result's value to int as well.
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<bool>("block");
        QTest::addColumn<QByteArray>("pkexecSaid");
        QTest::addColumn<int>("prompt");
        QTest::addColumn<QString>("printed");
        QTest::addColumn<QString>("shown");
        using Prompt = HostsRunResult::Prompt;
        const QString dismissed =
            QStringLiteral("the administrator's prompt was dismissed, so nothing changed");
        // The rows that exit with 127 share this beginning in the printed line. What tells a
        // rejected password from an absent agent is pkexec's text on standard error, since the
        // status is the same for both.
        const QString refused =
            QStringLiteral("authentication failed or no authentication agent is running");
        const QString closed =
            QStringLiteral("The administrator's prompt was closed: nothing changed.");
        const QString wrong = QStringLiteral(
            "The administrator's password was not accepted, so nothing changed: try again.");
        const QString noAgent = QStringLiteral(
            "No authentication agent is running, so the administrator's password could not be "
            "asked for and nothing changed. Install one (on Debian: policykit-1-gnome, or "
            "lxpolkit for LXDE), log in again and try again.");
        const QByteArray requestDismissed =
            "Error executing command as another user: Request dismissed\n";
        const QByteArray notAuthorized = "Error executing command as another user: Not "
                                         "authorized\n\nThis incident has been reported.\n";
        const QByteArray noTerminal =
            "Error creating textual authentication agent: Error opening current controlling "
            "terminal for the process (`/dev/tty'): No such device or address\n";
        QTest::newRow("dismissed, unblock")
            << 126 << false << requestDismissed << int(Prompt::Dismissed) << dismissed << closed;
        QTest::newRow("dismissed, block")
            << 126 << true << requestDismissed << int(Prompt::Dismissed) << dismissed << closed;
        QTest::newRow("wrong password")
            << 127 << false << notAuthorized << int(Prompt::NotAuthorized) << refused << wrong;
        QTest::newRow("no agent, no terminal")
            << 127 << false << noTerminal << int(Prompt::NoAgent) << refused << noAgent;
        QTest::newRow("no agent found")
            << 127 << false
            << QByteArray("Error executing command as another user: No authentication agent "
                          "found.\n")
            << int(Prompt::NoAgent) << refused << noAgent;
        // Without any text a 127 cannot be put down to the password or to the agent. The prompt
        // value stays Answered, and the screen gets a sentence that names neither cause.
        QTest::newRow("127, nothing said")
            << 127 << true << QByteArray() << int(Prompt::Answered) << refused
            << QStringLiteral("The administrator's permission could not be obtained, so "
                              "nothing changed: try again.");
    }
    void refusedConsentChangesNothing()
    {
        QFETCH(int, exitCode);
        QFETCH(bool, block);
        QFETCH(QByteArray, pkexecSaid);
        QFETCH(int, prompt);
        QFETCH(QString, printed);
        QFETCH(QString, shown);
        // With news.com already in the file, either verb would have something to do: a block would
        // add the lines of video.com, and an unblock would take out those of news.com. An
        // unchanged file is therefore a real result in both directions.
        const QByteArray before =
            typicalHosts + hostsLines({QStringLiteral("news.com"), QStringLiteral("www.news.com")});
        QVERIFY(writeAll(m_hosts, before));
        // The text reaches the script through a file, because pkexec's messages hold a backtick
        // and an apostrophe that would upset the shell's quoting. The script ignores its
        // arguments, so the helper is not started at all.
        QVERIFY(writeAll(path("pkexec-said"), pkexecSaid));
        HostsHelperBlocker blocker(buildTreeSetup(StandInPrograms::write(
            path("elevate-refuses"), "cat '" + path("pkexec-said").toUtf8() + "' >&2\nexit " +
                                         QByteArray::number(exitCode) + "\n")));
        QCOMPARE(blocker.helperPath(), realHelper);

        const RunReport report =
            run(blocker, block, {QStringLiteral("news.com"), QStringLiteral("video.com")});
        QVERIFY2(report.failedWithError(), qPrintable(report.describe()));
        const QString &error = report.result.error;
        QVERIFY2(error.startsWith(printed), qPrintable(error));
        QVERIFY2(error.contains(QStringLiteral("exited with code %1").arg(exitCode)),
                 qPrintable(error));
        QVERIFY(!error.contains(QLatin1Char('\n')));
        // Only the first line of pkexec's text has to appear, as the error must stay on one line
        // while the "Not authorized" message runs over several. In the row where nothing was said
        // this is an empty string, which any error contains, so the check passes there without
        // saying anything.
        const QString said = QString::fromUtf8(pkexecSaid.left(pkexecSaid.indexOf('\n')));
        QVERIFY2(error.contains(said), qPrintable(error));
        QCOMPARE(int(report.result.prompt), prompt);
        QCOMPARE(report.result.screenError(), shown);
        QCOMPARE(readAll(m_hosts), before);
    }

    // The screen's text of a refused prompt in German.
    void refusedConsentIsTranslated()
    {
        QTranslator german;
        QVERIFY(german.load(QStringLiteral("tarnwick_de"), QStringLiteral(":/i18n")));
        QCoreApplication::installTranslator(&german);
        // Runs at each way out, including the early return of a failed check; otherwise the German
        // texts would carry over into later tests, which compare English ones. Declared after the
        // translator, it is also destroyed before it, so the object is still alive when it is
        // removed.
        const auto removeTranslator =
            qScopeGuard([&german] { QCoreApplication::removeTranslator(&german); });
        // This is the message that the rows above class as a rejected password, so the sentence
        // expected below is the German one for that case.
        HostsHelperBlocker blocker(buildTreeSetup(StandInPrograms::write(
            path("elevate-refuses"), "echo 'Error executing command as another user: Not "
                                     "authorized' >&2\nexit 127\n")));
        const RunReport report = run(blocker, false, {QStringLiteral("news.com")});
        QVERIFY2(report.failedWithError(), qPrintable(report.describe()));
        QCOMPARE(report.result.screenError(),
                 QStringLiteral("Das Administratorpasswort wurde nicht angenommen, daher wurde "
                                "nichts geändert: Versuchen Sie es erneut."));
    }

    // A build folder made in /tmp (or anywhere another user can write) is one another user
    // can make first: whatever they put at the helper's path is never run as root.
    void aHelperAnotherUserCouldPlaceIsNeverElevated()
    {
        // QTemporaryDir makes its directory accessible to the owner alone. The child started below
        // runs as another user and has to pass through it to reach the shared folder.
        QVERIFY(::chmod(QFile::encodeName(m_dir->path()).constData(), 0755) == 0);
        const QString shared = path("shared");
        QVERIFY(QDir().mkpath(shared));
        // The mode of /tmp: everyone may create entries, and the sticky bit keeps users from
        // removing those of others. chmod() sets it afterwards because the mode of a new folder is
        // cut down by the umask and mkpath() takes none.
        QVERIFY(::chmod(QFile::encodeName(shared).constData(), 01777) == 0);
        const QString planted = shared + QStringLiteral("/build-package/src/tarnwick-hosts-helper");
        // The planted script would write its user id here, so the absence of this file at the end
        // proves that it was not executed.
        const QString ran = shared + QStringLiteral("/ran-as-root");
        // The attacker makes the build folder's path first; root's stand-in prompt consents to
        // anything.
        QProcess attacker;
        // Changing to user 65534 takes root's rights, so this test has to run as root. The "sh"
        // behind the script text fills $0; after it, $1 is the shared folder, $2 the record and $3
        // the path of the planted script.
        attacker.start(
            QStringLiteral("setpriv"),
            {QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
             QStringLiteral("--clear-groups"), QStringLiteral("sh"), QStringLiteral("-c"),
             QStringLiteral(
                 "mkdir -p \"$1/build-package/src\" && "
                 "printf '#!/bin/sh\\nid -u > %s\\n' \"$2\" > \"$3\" && chmod 755 \"$3\""),
             QStringLiteral("sh"), shared, ran, planted});
        QVERIFY(attacker.waitForFinished());
        QCOMPARE(attacker.exitCode(), 0);
        QVERIFY(QFileInfo(planted).isExecutable());

        HostsHelperBlocker::Setup setup =
            buildTreeSetup(StandInPrograms::consenting(m_dir->path()));
        setup.buildTreeHelper = planted;
        HostsHelperBlocker blocker(setup);
        // The choice of helper does not look at the owner: the planted file is still the one named
        // here. The refusal comes in the run, before anything is handed to the prompt.
        QCOMPARE(blocker.helperPath(), planted);
        for (const bool block : {true, false}) {
            const RunReport report = run(blocker, block, {QStringLiteral("news.com")});
            QVERIFY2(report.failedWithError(), qPrintable(report.describe()));
            const QString &error = report.result.error;
            QVERIFY2(
                error.startsWith(planted + QStringLiteral(" was not run as an administrator: ")),
                qPrintable(error));
            // The error has to give the reason as well as the file. Ownership is checked on the
            // file itself here, which belongs to the user who made it although the folder above
            // belongs to the one running the test.
            QVERIFY2(
                error.contains(planted + QStringLiteral(" is owned by user 65534, not by root")),
                qPrintable(error));
            QVERIFY(!error.contains(QLatin1Char('\n')));
        }
        QVERIFY(!QFile::exists(ran));
        QCOMPARE(readAll(m_hosts), typicalHosts);
    }

    // A bare window manager starts no agent: where pkexec says none answered, the first
    // installed agent of the list is started, once, and the run asked again; nothing else
    // starts one. The stand-in prompt answers like pkexec until the stand-in agent says it
    // has registered.
    void anAgentIsStartedWhereNoneAnswered_data()
    {
        // "agent" is a path below the test's directory, and an empty one means that none is
        // installed. "agentStarts" is the total after either round, while "prompts" counts a first
        // run: two are the refused prompt and the one asked again once the agent has registered,
        // five are the first prompt and four more before the run gives up.
        QTest::addColumn<QString>("agent");
        QTest::addColumn<QByteArray>("refusal");
        QTest::addColumn<bool>("succeeds");
        QTest::addColumn<int>("agentStarts");
        QTest::addColumn<int>("prompts");
        const QByteArray noAgent =
            "Error executing command as another user: No authentication agent found.";
        QTest::newRow("agent registers") << "registers" << noAgent << true << 1 << 2;
        QTest::newRow("no terminal for pkexec's own agent either")
            << "registers"
            << QByteArray("Error creating textual authentication agent: Error opening current "
                          "controlling terminal for the process (`/dev/tty'): No such device or "
                          "address")
            << true << 1 << 2;
        QTest::newRow("no agent installed") << "" << noAgent << false << 0 << 1;
        QTest::newRow("agent never registers") << "silent" << noAgent << false << 1 << 5;
        QTest::newRow("agent where others can write")
            << "open/registers" << noAgent << false << 0 << 1;
        // An agent is installed here, but the refusal does not say that none answered. It is
        // therefore not started, and the prompt is not asked a second time.
        QTest::newRow("authentication failed")
            << "registers" << QByteArray("Error executing command as another user: Not authorized")
            << false << 0 << 1;
    }
    void anAgentIsStartedWhereNoneAnswered()
    {
        QFETCH(QString, agent);
        QFETCH(QByteArray, refusal);
        QFETCH(bool, succeeds);
        QFETCH(int, agentStarts);
        QFETCH(int, prompts);
        // Three files link the scripts. The first one turns the prompt from refusing to consenting
        // as soon as it exists; the second gets the process id of each agent that starts; the
        // third gets one line for each prompt.
        const QByteArray registered = path("agent-registered").toUtf8();
        const QByteArray starts = path("agent-starts").toUtf8();
        const QByteArray runs = path("prompt-runs").toUtf8();
        QVERIFY(writeAll(path("refusal"), refusal + '\n'));
        // The prompt is counted before either branch, so refused and accepted ones both add a
        // line. Until the agent has registered, the script prints the row's refusal and exits with
        // 127; from then on it runs the command it was given.
        const QString elevation = StandInPrograms::write(
            path("elevate-needs-agent"), "echo >> '" + runs + "'\nif [ ! -e '" + registered +
                                             "' ]; then cat '" + path("refusal").toUtf8() +
                                             "' >&2; exit 127; fi\nexec \"$@\"\n");
        QVERIFY(QDir().mkpath(path("open")));
        // Without the sticky bit anyone could replace a file in this folder. The agent inside
        // would register at once, so a run that started it would succeed and fail the row.
        QVERIFY(::chmod(QFile::encodeName(path("open")).constData(), 0777) == 0);
        // $$ is the shell's process id, and exec keeps it for the sleep that takes the shell's
        // place. The recorded number is thus the one to signal later.
        const QByteArray agentBody = "echo $$ >> '" + starts + "'\n";
        // The agent registers a moment after it starts. As the row expects two prompts, the run
        // has to let this time pass before it asks again; asking at once would add a third.
        StandInPrograms::write(path("registers"),
                               agentBody + "sleep 0.2\n: > '" + registered + "'\nexec sleep 20\n");
        StandInPrograms::write(path("open/registers"),
                               agentBody + ": > '" + registered + "'\nexec sleep 20\n");
        StandInPrograms::write(path("silent"), agentBody + "exec sleep 20\n");
        const auto count = [](const QByteArray &record) {
            return QFile::exists(QString::fromUtf8(record))
                       ? int(linesOf(QString::fromUtf8(record)).size())
                       : 0;
        };
        // Agents live on after the run that started them, so they are ended here, also when a
        // check returns early. An absent record has to be ruled out first, as linesOf() would give
        // its marker text as an entry. toInt() turns text that is no number into 0, and kill()
        // with 0 would signal the test's own process group.
        const auto stopAgents = qScopeGuard([&] {
            if (count(starts) == 0)
                return;
            for (const QString &pid : linesOf(QString::fromUtf8(starts)))
                if (pid.toInt() > 0)
                    ::kill(pid.toInt(), SIGTERM);
        });

        HostsHelperBlocker::Setup setup = buildTreeSetup(elevation);
        // The first entry of the list does not exist, so an installed agent is found only if the
        // search goes on past it.
        setup.authenticationAgents = {path("not-installed")};
        if (!agent.isEmpty())
            setup.authenticationAgents << path(agent.toUtf8().constData());
        HostsHelperBlocker blocker(setup);
        // A second run finds the agent the first one started: none starts again.
        for (int round = 1; round <= 2; ++round) {
            // An announced message is also a required one: the test fails if the warning does not
            // come. Each announcement covers one message, so it is repeated for each round.
            if (agent.startsWith(QLatin1String("open/")))
                QTest::ignoreMessage(QtWarningMsg,
                                     QRegularExpression(QStringLiteral(
                                         "^Not starting the authentication agent .*/open/registers "
                                         ": .*/open can be changed by users other than root$")));
            const RunReport report = run(blocker, true, {QStringLiteral("news.com")});
            if (succeeds) {
                QVERIFY2(report.succeeded(), qPrintable(report.describe()));
            } else {
                QVERIFY2(report.failedWithError(), qPrintable(report.describe()));
                QVERIFY2(report.result.error.contains(QStringLiteral("exited with code 127")),
                         qPrintable(report.result.error));
            }
            QCOMPARE(count(starts), agentStarts);
            // With a registering agent the first run takes 2 prompts and the second only 1 more: 2
            // + 1 - 1 = 2, then 2 + 2 - 1 = 3. With the silent one each run goes through its 5
            // prompts again, 5 and then 10, while the number of started agents stays at 1.
            QCOMPARE(count(runs), succeeds ? prompts + round - 1 : prompts * round);
        }
        QCOMPARE(readAll(m_hosts), succeeds
                                       ? typicalHosts + "0.0.0.0 news.com\n0.0.0.0 www.news.com\n"
                                       : typicalHosts);
    }

    // The helper's exit status says on screen what happened and what to do; the printed
    // line and the log keep the helper's own reason.
    void helperFailureIsToldInTheUsersTerms_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("elevated");
        QTest::addColumn<QString>("shown");
        // The text names the hosts file, whose path differs from row to row, so a marker stands in
        // for it until the test runs. Both statuses for a failed write, 73 and 74, lead to this
        // one sentence.
        const QString notWritten = QStringLiteral(
            "The hosts file could not be changed. Nothing was changed; try again, and if it keeps "
            "failing, check that <hosts> is a writable file.");
        QTest::newRow("64 usage") << 64 << true
                                  << QStringLiteral("Tarnwick and its hosts helper do not match; "
                                                    "nothing was changed. Reinstall Tarnwick to "
                                                    "bring them back in step.");
        QTest::newRow("65 bad input") << 65 << true
                                      << QStringLiteral("A website name was refused by the hosts "
                                                        "helper, or the list is too long; nothing "
                                                        "was changed.");
        QTest::newRow("73 cannot create") << 73 << true << notWritten;
        QTest::newRow("74 input/output") << 74 << true << notWritten;
        // A consenting prompt passes the helper's status on, so the same status must read the same
        // with and without it.
        QTest::newRow("74 without elevation") << 74 << false << notWritten;
        // Statuses without a sentence of their own share a general one that names the number, as
        // the rows for 71, 1 and a direct 126 show.
        QTest::newRow("71 cannot lock")
            << 71 << true
            << QStringLiteral(
                   "The hosts helper failed (exit status 71), so nothing was changed: try again.");
        QTest::newRow("1 other") << 1 << true
                                 << QStringLiteral("The hosts helper failed (exit status 1), so "
                                                   "nothing was changed: try again.");
        // Only pkexec's 126 means a dismissed prompt.
        QTest::newRow("126 without elevation")
            << 126 << false
            << QStringLiteral("The hosts helper failed (exit status 126), so nothing was "
                              "changed: try again.");
    }
    void helperFailureIsToldInTheUsersTerms()
    {
        QFETCH(int, status);
        QFETCH(bool, elevated);
        QFETCH(QString, shown);
        const QByteArray reason =
            "tarnwick-hosts-helper: cannot open " + m_hosts.toUtf8() + ": Permission denied";
        // The script reads its standard input to the end before it fails, so the names are handed
        // over in full and the exit status is the only thing that goes wrong.
        StandInPrograms::write(m_installedHelper, "cat >/dev/null\necho '" + reason +
                                                      "' >&2\nexit " + QByteArray::number(status) +
                                                      "\n");
        HostsHelperBlocker blocker(
            installedSetup(elevated ? StandInPrograms::consenting(m_dir->path()) : QString()));
        // The logged warning is part of what is checked, and it has to be announced before the run
        // that writes it. It carries the helper's own words, which the text for the screen leaves
        // out.
        QTest::ignoreMessage(QtWarningMsg,
                             qPrintable(QStringLiteral("The hosts helper ended with exit status "
                                                       "%1 (nothing changed): %2")
                                            .arg(status)
                                            .arg(QString::fromUtf8(reason))));

        const RunReport report = run(blocker, true, {QStringLiteral("news.com")});
        QVERIFY2(report.failedWithError(), qPrintable(report.describe()));
        // Compared as a whole: status and reason stand in the printed error, with no word about a
        // prompt, since the elevation either consented or was not used.
        QCOMPARE(report.result.error,
                 QStringLiteral("the command line failed with exit status %1: %2")
                     .arg(status)
                     .arg(QString::fromUtf8(reason)));
        QCOMPARE(report.result.screenError(), shown.replace(QLatin1String("<hosts>"), m_hosts));
        QCOMPARE(readAll(m_hosts), typicalHosts);
    }

    // In German, the same failure reads in German.
    void helperFailureIsTranslated()
    {
        QTranslator german;
        QVERIFY(german.load(QStringLiteral("tarnwick_de"), QStringLiteral(":/i18n")));
        QCoreApplication::installTranslator(&german);
        const auto removeTranslator =
            qScopeGuard([&german] { QCoreApplication::removeTranslator(&german); });
        // Nothing is written to standard error, so the printed error below ends with the status
        // and has no reason behind it.
        StandInPrograms::write(m_installedHelper, "cat >/dev/null\nexit 65\n");
        HostsHelperBlocker blocker(installedSetup(StandInPrograms::consenting(m_dir->path())));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("exit status 65")));

        const RunReport report = run(blocker, true, {QStringLiteral("news.com")});
        QVERIFY2(report.failedWithError(), qPrintable(report.describe()));
        // The printed error stays English while the translator is installed; only the text for the
        // screen is translated.
        QCOMPARE(report.result.error,
                 QStringLiteral("the command line failed with exit status 65"));
        QCOMPARE(report.result.screenError(),
                 QStringLiteral("Das Hosts-Hilfsprogramm hat einen Website-Namen abgelehnt, oder "
                                "die Liste ist zu lang; es wurde nichts geändert."));
    }

    // The same exit status from a helper run without elevation is no refusal.
    void directRunFailureIsTheHelpersOwn()
    {
        // The folder does not exist either, so the helper fails by itself on a path that its
        // message can be searched for.
        const QString missing = path("no-such-dir/hosts");
        HostsHelperBlocker::Setup setup = buildTreeSetup(QString());
        setup.hostsPath = missing;
        HostsHelperBlocker blocker(setup);
        // The path is used as a pattern, and its dots would match any character if they were not
        // escaped.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QRegularExpression::escape(missing)));
        const RunReport report = run(blocker, true, {QStringLiteral("news.com")});
        QVERIFY2(report.failedWithError(), qPrintable(report.describe()));
        QVERIFY2(!report.result.error.contains(QLatin1String("consent")),
                 qPrintable(report.result.error));
        // The helper's own line says which file.
        QVERIFY2(report.result.error.contains(missing), qPrintable(report.result.error));
        QVERIFY(!QFile::exists(missing));
    }

    // A computer without the hosts file (or its folder) never blocked anything: the real
    // helper's reason reaches the screen in the user's terms, and the result says so.
    void missingHostsFileIsNamed_data()
    {
        // The name is relative to the test's directory. The file may be absent alone or together
        // with its folder, and both have to be told to the user in the same way.
        QTest::addColumn<QString>("hostsName");
        QTest::addColumn<bool>("block");
        QTest::newRow("file missing, unblock") << QStringLiteral("gone") << false;
        QTest::newRow("file missing, block") << QStringLiteral("gone") << true;
        QTest::newRow("folder missing, unblock") << QStringLiteral("no-such-dir/hosts") << false;
    }
    void missingHostsFileIsNamed()
    {
        QFETCH(QString, hostsName);
        QFETCH(bool, block);
        const QString missing = m_dir->filePath(hostsName);
        HostsHelperBlocker::Setup setup =
            buildTreeSetup(StandInPrograms::consenting(m_dir->path()));
        setup.hostsPath = missing;
        HostsHelperBlocker blocker(setup);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("cannot find hosts")));
        const RunReport report = run(blocker, block, {QStringLiteral("news.com")});
        QVERIFY2(report.failedWithError(), qPrintable(report.describe()));
        // The flag is checked besides the text, so that a caller can recognise this case without
        // reading a translated sentence.
        QVERIFY(report.result.hostsFileMissing);
        QCOMPARE(report.result.screenError(),
                 QStringLiteral("Cannot find the hosts file %1, so no website is blocked on "
                                "this computer. Restore the file, then sync.")
                     .arg(missing));
        // A block must not make up for the absent file by creating one that holds nothing but its
        // own lines.
        QVERIFY(!QFile::exists(missing));
    }

    // The helper's warning after a change it made differently (a file with other hard
    // links is rewritten in place) is part of the run's success line.
    void helperWarningJoinsTheSuccessLine()
    {
        // Gives the same file a second name. If the helper wrote a new file and renamed it over
        // m_hosts, this name would keep the old content; finding the new lines through it at the
        // end proves that the file was rewritten in place.
        const QString other = path("hosts-link");
        QCOMPARE(
            ::link(QFile::encodeName(m_hosts).constData(), QFile::encodeName(other).constData()),
            0);
        HostsHelperBlocker blocker(buildTreeSetup(QString()));

        const RunReport report = run(blocker, true, {QStringLiteral("news.com")});

        QVERIFY2(report.result.ok && report.lines.size() == 1 &&
                     report.lines.first().startsWith(QLatin1String("Success: ")) &&
                     report.lines.first().contains(QLatin1String("rewritten in place")),
                 qPrintable(report.describe()));
        QCOMPARE(readAll(other), typicalHosts + hostsLines({QStringLiteral("news.com"),
                                                            QStringLiteral("www.news.com")}));
    }

    // A site the computer needs (a public suffix here: the same on every machine) is left
    // out and named, with why and what to do; the rest of the run (its www form too) is
    // blocked. A run of nothing but such names fails, and nothing changes.
    void siteTheComputerNeedsIsNamedAndTheRestBlocked()
    {
        HostsHelperBlocker blocker(buildTreeSetup(StandInPrograms::consenting(m_dir->path())));
        const QStringList sites{QStringLiteral("news.com"), QStringLiteral("co.uk"),
                                QStringLiteral("github.io")};

        const RunReport report = run(blocker, true, sites);

        QVERIFY2(report.result.ok && report.lines.size() == 1 &&
                     report.lines.first().startsWith(
                         QLatin1String("Success: tarnwick-hosts-helper: warning: not blocked: "
                                       "\"co.uk\" is a public suffix")),
                 qPrintable(report.describe()));
        // Three sites make six names, of which four are written: co.uk and github.io themselves
        // are refused, but their www forms are ordinary names below a public suffix and are
        // blocked.
        QCOMPARE(readAll(m_hosts),
                 typicalHosts +
                     hostsLines({QStringLiteral("news.com"), QStringLiteral("www.news.com"),
                                 QStringLiteral("www.co.uk"), QStringLiteral("www.github.io")}));
        const QString why = QStringLiteral("is a public suffix: the names under it are many "
                                           "owners' sites");
        // Each refused name has its own entry with its own reason, in the order of the list; the
        // text for the screen below joins them with a semicolon.
        QCOMPARE(report.result.notBlocked,
                 (QList<HostsRunResult::NotBlocked>{{QStringLiteral("co.uk"), why},
                                                    {QStringLiteral("github.io"), why}}));
        QCOMPARE(report.result.notBlockedText(),
                 QStringLiteral("Not blocked, because this computer needs them: co.uk ") + why +
                     QStringLiteral("; github.io ") + why +
                     QStringLiteral(". Only an administrator can block these "
                                    "(tarnwick-hosts-helper admin-block): remove them from the "
                                    "list, or ask an administrator."));

        // Under a wildcard rule the www form is a public suffix too.
        const RunReport none = run(blocker, true, {QStringLiteral("sch.uk")});
        // Both forms are refused here, so no name is left to block and the run counts as failed.
        // The reason then stands in the error, and notBlocked stays empty, as it belongs to a run
        // that blocked something else.
        QVERIFY2(none.ended && !none.result.ok && none.result.notBlocked.isEmpty() &&
                     none.result.error.contains(QLatin1String("\"sch.uk\" is a public suffix")),
                 qPrintable(none.describe()));
        // These are the four lines of the first run; the failed one has neither added to them nor
        // taken any away.
        QCOMPARE(readAll(m_hosts),
                 typicalHosts +
                     hostsLines({QStringLiteral("news.com"), QStringLiteral("www.news.com"),
                                 QStringLiteral("www.co.uk"), QStringLiteral("www.github.io")}));
    }

    void firstBlockAfterAnUnrecordedVersionAdopts_data()
    {
        // "verbs" is the log of two blocks in a row, and "adopted" tells whether the marker exists
        // afterwards. The marker is also expected where no adopt ran: it then records that there
        // is nothing to adopt, now or later.
        QTest::addColumn<bool>("earlierPreferences");
        QTest::addColumn<bool>("recordDirectory");
        QTest::addColumn<int>("adoptStatus");
        QTest::addColumn<QStringList>("verbs");
        QTest::addColumn<bool>("adopted");
        QTest::newRow("upgrade: adopt once, then block")
            << true << false << 0 << verbList("adopt block block") << true;
        QTest::newRow("fresh install: block only")
            << false << false << 0 << verbList("block block") << true;
        // A failed adopt does not hold up the block that follows it. It leaves no marker, so the
        // second run begins with adopt again.
        QTest::newRow("adopt refused: tried again")
            << true << false << 126 << verbList("adopt block adopt block") << false;
        QTest::newRow("upgrade from a version that kept a record: block only")
            << true << true << 0 << verbList("block block") << true;
    }
    // A version that kept no record left lines for the list: the first block after it
    // has the helper adopt them, once; a fresh install, or one where a version kept a
    // record (its folder is there), never adopts.
    void firstBlockAfterAnUnrecordedVersionAdopts()
    {
        QFETCH(bool, earlierPreferences);
        QFETCH(bool, recordDirectory);
        QFETCH(int, adoptStatus);
        QFETCH(QStringList, verbs);
        QFETCH(bool, adopted);
        const QString log = path("verbs");
        // Logs the verb and drains standard input. Only an adopt ends with the status of the row;
        // for any other verb the test in brackets is false and the script goes on to exit 0.
        StandInPrograms::write(m_installedHelper,
                               "echo \"$1\" >> '" + log.toUtf8() + "'\ncat > /dev/null\n" +
                                   "[ \"$1\" = adopt ] && exit " + QByteArray::number(adoptStatus) +
                                   "\nexit 0\n");
        HostsHelperBlocker::Setup setup = installedSetup(QString());
        // An upgrade shows in a preferences file that exists while the record directory does not.
        // In the row for a fresh install the config folder is not there either, so the blocker has
        // to make it before it can leave its marker.
        setup.earlierPreferences = path("config/preferences.json");
        setup.adoptedMarker = path("config/hosts-lines-adopted");
        setup.recordDirectory = path("var/lib/tarnwick");
        if (recordDirectory)
            QVERIFY(QDir().mkpath(setup.recordDirectory));
        if (earlierPreferences) {
            QVERIFY(QDir().mkpath(path("config")));
            QVERIFY(writeAll(setup.earlierPreferences, "{}\n"));
        }
        HostsHelperBlocker blocker(setup);

        const QStringList sites{QStringLiteral("news.com")};
        // The same blocker runs twice, so the log shows what the second block still does after the
        // first. The reports are not looked at, as the log and the marker hold the answer.
        run(blocker, true, sites);
        run(blocker, true, sites);

        QCOMPARE(QString::fromLatin1(readAll(log)).split(QLatin1Char('\n'), Qt::SkipEmptyParts),
                 verbs);
        QCOMPARE(QFileInfo::exists(setup.adoptedMarker), adopted);
    }

    // Adopt, block and unblock name the same lines, each once: the listed site and its
    // www form (an adopt once received "www.www." forms and each www form twice).
    void everyVerbNamesBothFormsOnce()
    {
        const QString log = path("runs");
        // Each run appends its verb with a colon and then the names it received, so one file shows
        // both the order of the runs and their input.
        StandInPrograms::write(m_installedHelper, "echo \"$1:\" >> '" + log.toUtf8() +
                                                      "'\ncat >> '" + log.toUtf8() + "'\n");
        HostsHelperBlocker::Setup setup = installedSetup(QString());
        // Preferences without a record directory make this an upgrade, so the first block brings
        // an adopt with it and all three verbs can be seen in one test.
        setup.earlierPreferences = path("config/preferences.json");
        setup.adoptedMarker = path("config/hosts-lines-adopted");
        setup.recordDirectory = path("var/lib/tarnwick");
        QVERIFY(QDir().mkpath(path("config")));
        QVERIFY(writeAll(setup.earlierPreferences, "{}\n"));
        HostsHelperBlocker blocker(setup);
        const QStringList sites{QStringLiteral("example.com")};

        // The block has to come first, since it is the one that sets off the adopt expected at the
        // head of the log.
        for (const bool block : {true, false}) {
            const RunReport report = run(blocker, block, sites);
            QVERIFY2(report.ended && report.result.ok, qPrintable(report.describe()));
        }

        QCOMPARE(QString::fromLatin1(readAll(log)).split(QLatin1Char('\n'), Qt::SkipEmptyParts),
                 (QStringList{QStringLiteral("adopt:"), QStringLiteral("example.com"),
                              QStringLiteral("www.example.com"), QStringLiteral("block:"),
                              QStringLiteral("example.com"), QStringLiteral("www.example.com"),
                              QStringLiteral("unblock:"), QStringLiteral("example.com"),
                              QStringLiteral("www.example.com")}));
    }

    void realHelperBlocksAndUnblocksASandboxFile_data()
    {
        QTest::addColumn<bool>("elevated");
        QTest::addColumn<QByteArray>("before");
        QTest::newRow("through the consenting prompt") << true << typicalHosts;
        QTest::newRow("directly, as root does") << false << typicalHosts;
        // The first block line then starts at the first byte, and the unblock has to leave an
        // empty file behind again.
        QTest::newRow("empty file") << true << QByteArray();
        // The extra line looks like one the helper writes but belongs to a site that is not in the
        // run, so the unblock must not take it along.
        QTest::newRow("other lines of ours stay")
            << true << typicalHosts + hostsLines({QStringLiteral("other.example")});
    }
    void realHelperBlocksAndUnblocksASandboxFile()
    {
        QFETCH(bool, elevated);
        QFETCH(QByteArray, before);
        QVERIFY(writeAll(m_hosts, before));
        HostsHelperBlocker blocker(
            buildTreeSetup(elevated ? StandInPrograms::consenting(m_dir->path()) : QString()));
        QCOMPARE(blocker.helperPath(), realHelper);
        // The site is blocked in its ASCII form and later unblocked as bücher.de. Both spellings
        // have to lead to the same two lines, or the last comparison finds them still there.
        const QStringList listed{QStringLiteral("news.com"), QStringLiteral("xn--bcher-kva.de")};
        const QStringList blocked{QStringLiteral("news.com"), QStringLiteral("www.news.com"),
                                  QStringLiteral("xn--bcher-kva.de"),
                                  QStringLiteral("www.xn--bcher-kva.de")};

        const RunReport first = run(blocker, true, listed);
        QVERIFY2(first.succeeded(), qPrintable(first.describe()));
        // New lines go to the end of the file, each site followed by its www form, and what was
        // there before stays as it was.
        QCOMPARE(readAll(m_hosts), before + hostsLines(blocked));

        // Blocking again adds nothing.
        const RunReport again = run(blocker, true, listed);
        QVERIFY2(again.succeeded(), qPrintable(again.describe()));
        QCOMPARE(readAll(m_hosts), before + hostsLines(blocked));

        // The listed names alone take their www lines along.
        const RunReport unblocked =
            run(blocker, false, {QStringLiteral("news.com"), QStringLiteral("bücher.de")});
        QVERIFY2(unblocked.succeeded(), qPrintable(unblocked.describe()));
        // Compared byte for byte: blocking and unblocking the same sites must leave no trace, such
        // as an added blank line.
        QCOMPARE(readAll(m_hosts), before);
    }
};

// A QCoreApplication is enough for the processes, the event loop and the translations used here,
// so the test runs without a display.
QTEST_GUILESS_MAIN(TestHostsHelperBlocker)
#include "tst_hostshelperblocker.moc"
