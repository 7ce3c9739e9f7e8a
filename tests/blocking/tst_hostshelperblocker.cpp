#include "CompletionProbe.h"
#include "StandInPrograms.h"
#include "blocking/HostsHelperBlocker.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

const QString realHelper = QStringLiteral(TARNWICK_HOSTS_HELPER);

const QByteArray typicalHosts = "127.0.0.1\tlocalhost\n"
                                "127.0.1.1\tdesk\n"
                                "::1     localhost ip6-localhost ip6-loopback\n";

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

bool writeAll(const QString &path, const QByteArray &content)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(content) == content.size();
}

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
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_hosts;
    QString m_installedHelper;
    QString m_installedPolicy;

    QString path(const char *name) const { return m_dir->filePath(QString::fromLatin1(name)); }
    QString helperArgvRecord() const { return path("helper-argv"); }
    QString helperStdinRecord() const { return path("helper-stdin"); }
    QString elevationArgvRecord() const { return path("elevation-argv"); }

    // Records its own argument vector, then runs what it was given, as a consenting
    // prompt does.
    QString recordingElevation() const
    {
        return StandInPrograms::write(path("elevate-recording"),
                                      "printf '%s\\n' \"$0\" \"$@\" > '" +
                                          elevationArgvRecord().toUtf8() + "'\nexec \"$@\"\n");
    }

    void writeInstalledHelper(bool executable)
    {
        StandInPrograms::write(m_installedHelper, "printf '%s\\n' \"$0\" \"$@\" > '" +
                                                      helperArgvRecord().toUtf8() + "'\ncat > '" +
                                                      helperStdinRecord().toUtf8() + "'\n");
        if (!executable)
            QFile::setPermissions(m_installedHelper, QFile::ReadOwner | QFile::WriteOwner);
    }

    // The installed helper (the recording stand-in) with its policy, and the real
    // helper as the build tree's.
    HostsHelperBlocker::Setup installedSetup(const QString &elevation) const
    {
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
        HostsHelperBlocker::Setup setup = installedSetup(elevation);
        setup.installedHelper = path("nowhere/tarnwick-hosts-helper");
        setup.installedPolicy = path("nowhere/app.tarnwick.Tarnwick.policy");
        return setup;
    }

    static RunReport run(HostsHelperBlocker &blocker, bool block, const QStringList &sites)
    {
        return RunReport::of(
            [&] { return block ? blocker.blockWebsites(sites) : blocker.unblockWebsites(sites); },
            60000);
    }

private Q_SLOTS:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        QVERIFY2(QFileInfo(realHelper).isExecutable(), qPrintable(realHelper));
    }

    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        QVERIFY(QDir(m_dir->path()).mkpath(QStringLiteral("libexec")));
        QVERIFY(QDir(m_dir->path()).mkpath(QStringLiteral("actions")));
        m_hosts = path("hosts");
        m_installedHelper = path("libexec/tarnwick-hosts-helper");
        m_installedPolicy = path("actions/app.tarnwick.Tarnwick.policy");
        QVERIFY(writeAll(m_hosts, typicalHosts));
        QVERIFY(writeAll(m_installedPolicy, "<policyconfig/>\n"));
        writeInstalledHelper(true);
    }

    // polkit runs only the helper its installed policy names, so the installed helper is
    // used only together with that policy.
    void choosesTheInstalledHelperOnlyWithItsPolicy_data()
    {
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
        QCOMPARE(QFile::exists(helperArgvRecord()), installedChosen);
        QCOMPARE(readAll(m_hosts),
                 installedChosen ? typicalHosts : typicalHosts + "0.0.0.0 news.com\n");
    }

    void argumentsNameTheHelperTheVerbAndAnyOtherFile_data()
    {
        QTest::addColumn<bool>("elevated");
        QTest::addColumn<bool>("block");
        QTest::addColumn<QString>("hostsPath");
        QTest::addColumn<QStringList>("helperArguments");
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
        QCOMPARE(linesOf(helperArgvRecord()), QStringList{m_installedHelper} + helperArguments);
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
        QTest::newRow("block sends the names as given")
            << true
            << QStringList{QStringLiteral("news.com"), QStringLiteral("www.news.com"),
                           QStringLiteral("video.com")}
            << QByteArray("news.com\nwww.news.com\nvideo.com\n") << QStringList();
        QTest::newRow("unblock sends both forms")
            << false << QStringList{QStringLiteral("news.com"), QStringLiteral("video.com")}
            << QByteArray("news.com\nwww.news.com\nvideo.com\nwww.video.com\n") << QStringList();
        // Listed before names were checked: sent as the host they stand for.
        QTest::newRow("older entries converted")
            << true
            << QStringList{QStringLiteral("https://www.News.com/today"),
                           QStringLiteral("BÜCHER.de")}
            << QByteArray("www.news.com\nxn--bcher-kva.de\n") << QStringList();
        QTest::newRow("names that are no host names left out")
            << true
            << QStringList{QStringLiteral("a.com"), QStringLiteral("not a site"),
                           QStringLiteral("localhost"), QStringLiteral("b.com")}
            << QByteArray("a.com\nb.com\n")
            << QStringList{QStringLiteral("not a site"), QStringLiteral("localhost")};
        QTest::newRow("unblock leaves them out too")
            << false << QStringList{QStringLiteral("1.2.3.4"), QStringLiteral("a.com")}
            << QByteArray("a.com\nwww.a.com\n") << QStringList{QStringLiteral("1.2.3.4")};
        QTest::newRow("nothing left") << true << QStringList{QStringLiteral("two words")}
                                      << QByteArray() << QStringList{QStringLiteral("two words")};
    }
    void standardInputHoldsOneHostPerLine()
    {
        QFETCH(bool, block);
        QFETCH(QStringList, sites);
        QFETCH(QByteArray, input);
        QFETCH(QStringList, leftOut);
        for (const QString &site : leftOut)
            QTest::ignoreMessage(
                QtWarningMsg,
                qPrintable(QStringLiteral("Left out of the hosts-file run, not a host name: ") +
                           site));
        HostsHelperBlocker blocker(installedSetup(StandInPrograms::consenting(m_dir->path())));
        const RunReport report = run(blocker, block, sites);
        QVERIFY2(report.succeeded(), qPrintable(report.describe()));
        QCOMPARE(readAll(helperStdinRecord()), input);
    }

    // pkexec exits 126 for a dismissed dialog and 127 for failed authentication.
    void refusedConsentChangesNothing_data()
    {
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<bool>("block");
        QTest::newRow("dismissed, block") << 126 << true;
        QTest::newRow("dismissed, unblock") << 126 << false;
        QTest::newRow("not authorised, block") << 127 << true;
        QTest::newRow("not authorised, unblock") << 127 << false;
    }
    void refusedConsentChangesNothing()
    {
        QFETCH(int, exitCode);
        QFETCH(bool, block);
        const QByteArray before =
            typicalHosts + hostsLines({QStringLiteral("news.com"), QStringLiteral("www.news.com")});
        QVERIFY(writeAll(m_hosts, before));
        HostsHelperBlocker blocker(
            buildTreeSetup(StandInPrograms::refusing(m_dir->path(), exitCode)));
        QCOMPARE(blocker.helperPath(), realHelper);

        const RunReport report =
            run(blocker, block, {QStringLiteral("news.com"), QStringLiteral("video.com")});
        QVERIFY2(report.failedWithError(), qPrintable(report.describe()));
        QVERIFY2(report.result.error.startsWith(
                     QStringLiteral("the administrator's consent was not given")),
                 qPrintable(report.result.error));
        QVERIFY2(report.result.error.contains(QString::number(exitCode)),
                 qPrintable(report.result.error));
        QCOMPARE(readAll(m_hosts), before);
    }

    // The same exit status from a helper run without elevation is no refusal.
    void directRunFailureIsTheHelpersOwn()
    {
        const QString missing = path("no-such-dir/hosts");
        HostsHelperBlocker::Setup setup = buildTreeSetup(QString());
        setup.hostsPath = missing;
        HostsHelperBlocker blocker(setup);
        const RunReport report = run(blocker, true, {QStringLiteral("news.com")});
        QVERIFY2(report.failedWithError(), qPrintable(report.describe()));
        QVERIFY2(!report.result.error.contains(QLatin1String("consent")),
                 qPrintable(report.result.error));
        // The helper's own line says which file.
        QVERIFY2(report.result.error.contains(missing), qPrintable(report.result.error));
        QVERIFY(!QFile::exists(missing));
    }

    void realHelperBlocksAndUnblocksASandboxFile_data()
    {
        QTest::addColumn<bool>("elevated");
        QTest::addColumn<QByteArray>("before");
        QTest::newRow("through the consenting prompt") << true << typicalHosts;
        QTest::newRow("directly, as root does") << false << typicalHosts;
        QTest::newRow("empty file") << true << QByteArray();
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
        const QStringList blocked{QStringLiteral("news.com"), QStringLiteral("www.news.com"),
                                  QStringLiteral("xn--bcher-kva.de"),
                                  QStringLiteral("www.xn--bcher-kva.de")};

        const RunReport first = run(blocker, true, blocked);
        QVERIFY2(first.succeeded(), qPrintable(first.describe()));
        QCOMPARE(readAll(m_hosts), before + hostsLines(blocked));

        // Blocking again adds nothing.
        const RunReport again = run(blocker, true, blocked);
        QVERIFY2(again.succeeded(), qPrintable(again.describe()));
        QCOMPARE(readAll(m_hosts), before + hostsLines(blocked));

        // The listed names alone take their www lines along.
        const RunReport unblocked =
            run(blocker, false, {QStringLiteral("news.com"), QStringLiteral("bücher.de")});
        QVERIFY2(unblocked.succeeded(), qPrintable(unblocked.describe()));
        QCOMPARE(readAll(m_hosts), before);
    }
};

QTEST_GUILESS_MAIN(TestHostsHelperBlocker)
#include "tst_hostshelperblocker.moc"
