/*
 * Blocks and unblocks sites through HostsFileBlocker on a hosts file in a temporary directory and
 * compares the resulting bytes. Before each test or data row, init() builds a new directory
 * holding the hosts file and an elevation program that consents. The tests then call run(), which
 * makes a fresh blocker, starts one block or unblock and returns a RunReport with its outcome and
 * printed lines. Other elevation programs and stub tools bring about refusals and half-failed
 * steps. The overlap test keeps two tasks going at once and so watches them with TaskProbe instead
 * of run().
 */
#include "CompletionProbe.h"
#include "StandInPrograms.h"
#include "StdoutCapture.h"
#include "blocking/HostsFileBlocker.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A file that cannot be opened yields a marker text, not an empty array, so a hosts file that has
// vanished never compares equal to one expected to be empty.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// Replaces the whole content. The result is true only if the file opened and took every byte; the
// file is closed on return, before the caller starts a process that reads it.
bool writeAll(const QString &path, const QByteArray &content)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(content) == content.size();
}

QByteArray hostsLines(const QStringList &sites)
{
    QByteArray lines;
    for (const QString &site : sites)
        lines += "0.0.0.0 " + site.toUtf8() + '\n';
    return lines;
}

// The pattern must contain %1, which takes the running number from 0: "old%1.example" with a count
// of 3000 gives old0.example to old2999.example, all different.
QStringList numberedSites(const char *pattern, int count)
{
    QStringList sites;
    for (int i = 0; i < count; ++i)
        sites.append(QString::fromLatin1(pattern).arg(i));
    return sites;
}

// Tabs, runs of blanks and a comment are mixed on purpose for byte comparisons: a rewrite that
// tidied the spacing would show. The text ends in a line break, so tests can append whole lines to
// it directly.
const QByteArray typicalHosts = "127.0.0.1\tlocalhost\n"
                                "127.0.1.1\tdesk\n"
                                "# The following lines are desirable for IPv6 capable hosts\n"
                                "::1     localhost ip6-localhost ip6-loopback\n"
                                "ff02::1 ip6-allnodes\n";

// Texts a shell would act on if they ever left their quotes. CANARY stands for a file
// whose appearance would prove that something ran.
QList<QPair<const char *, QString>> hostileSites()
{
    // None of these texts holds a real line break, because a site with one gets no step at all;
    // the "\\n" and the raw-string \n are a backslash followed by a letter. Tests replace CANARY
    // with a full path before using an entry.
    return {
        {"single quote", QStringLiteral("a'b.com")},
        {"quote breakout", QStringLiteral("x'; touch CANARY; echo '")},
        {"semicolon", QStringLiteral("x.com; touch CANARY")},
        {"command substitution", QStringLiteral("$(touch CANARY)")},
        {"back-quotes", QStringLiteral("`touch CANARY`")},
        {"backslashes", QStringLiteral(R"(back\slash\'\n.com)")},
        {"trailing backslash", QStringLiteral("site\\")},
        {"blanks", QStringLiteral(" two words.com ")},
        {"tab", QStringLiteral("tab\there.com")},
        {"non-ASCII", QStringLiteral("ünïcödé.例え.jp")},
        {"leading dash", QStringLiteral("-n")},
        {"option lookalike", QStringLiteral("--help")},
        {"format directives", QStringLiteral("%s%n%d%%\\n")},
        {"double quotes", QStringLiteral("\"x.com\"")},
        {"glob", QStringLiteral("*")},
        {"parameter expansion", QStringLiteral("${IFS}$HOME$1$rc")},
        {"redirection", QStringLiteral("x.com > CANARY")},
        {"pipe and list", QStringLiteral("| touch CANARY && touch CANARY")},
        {"grep pattern", QStringLiteral("a.c*m\\|.*")},
    };
}

} // namespace

// QtTest runs every private slot as a test, apart from the reserved names and the _data slots,
// which supply rows to the test of the same name. init() runs again for each row, so rows share no
// files.
class TestHostsFileBlocker : public QObject
{
    Q_OBJECT

private:
    // Assigning a new directory in init() destroys the previous object, which deletes the tree of
    // the test before.
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_etc;
    QString m_hosts;
    // Path of the elevation program that lets commands through; run() falls back to it when no
    // other is given.
    QString m_consent;

    // An absolute path, so that a command which did run would leave its file where the tests look,
    // whatever its working directory was.
    QString canary() const { return m_dir->filePath(QStringLiteral("CANARY")); }

    // Every run must end on the main thread and print one line.
    RunReport run(bool block, const QStringList &sites, QString elevation = QString(),
                  QString hostsPath = QString())
    {
        // An empty string stands for the default here, so a test names only what it wants to
        // differ: missingDirectoryFails() passes an empty elevation to keep the consenting program
        // and changes just the path.
        HostsFileBlocker blocker(hostsPath.isEmpty() ? m_hosts : hostsPath,
                                 AdminShellRunner(elevation.isEmpty() ? m_consent : elevation));
        return RunReport::of(
            [&] { return block ? blocker.blockWebsites(sites) : blocker.unblockWebsites(sites); },
            120000);
    }

    // Nothing but the hosts file and the lock beside it: no backup, no temporary file.
    QStringList filesBesideHosts() const
    {
        // Hidden is needed because the lock's name starts with a dot. Sorting by name gives a
        // fixed order for comparison, with ".hosts.tarnwick.lock" before "hosts".
        return QDir(m_etc).entryList(
            QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    }

private Q_SLOTS:
    // Test mode points the standard locations at separate test directories, so nothing here reads
    // or writes the user's own settings.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void init()
    {
        // The member paths below are derived from this directory, so it has to exist first. A
        // QVERIFY that fails in init() makes QtTest skip the test function it was preparing.
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        QVERIFY(QDir(m_dir->path()).mkpath(QStringLiteral("etc")));
        QVERIFY(QDir(m_dir->path()).mkpath(QStringLiteral("bin")));
        m_etc = m_dir->filePath(QStringLiteral("etc"));
        m_hosts = m_dir->filePath(QStringLiteral("etc/hosts"));
        m_consent = StandInPrograms::consenting(m_dir->filePath(QStringLiteral("bin")));
        // The starting content for each test; those that need another one overwrite it before
        // their first run.
        QVERIFY(writeAll(m_hosts, typicalHosts));
    }

    void blockThenUnblockRestoresTheFile_data()
    {
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<QStringList>("sites");
        const QStringList pair{QStringLiteral("news.example"), QStringLiteral("www.news.example")};
        QTest::newRow("typical file, site and www form") << typicalHosts << pair;
        QTest::newRow("empty file") << QByteArray() << pair;
        QTest::newRow("file already blocking others")
            << typicalHosts + hostsLines({QStringLiteral("other.example")}) << pair;
        QTest::newRow("several sites")
            << typicalHosts
            << QStringList{QStringLiteral("a.example"), QStringLiteral("b.example"),
                           QStringLiteral("c.example")};
    }

    void blockThenUnblockRestoresTheFile()
    {
        QFETCH(QByteArray, before);
        QFETCH(QStringList, sites);
        QVERIFY(writeAll(m_hosts, before));

        const RunReport blocked = run(true, sites);
        QVERIFY2(blocked.succeeded(), qPrintable(blocked.describe()));
        // New lines go after the old content, in list order, and nothing before them changes.
        QCOMPARE(readAll(m_hosts), before + hostsLines(sites));

        const RunReport unblocked = run(false, sites);
        QVERIFY2(unblocked.succeeded(), qPrintable(unblocked.describe()));
        QCOMPARE(readAll(m_hosts), before);
        // The lock file stays behind after both runs. Anything else in the listing would be a
        // leftover of the rewrite.
        QCOMPARE(filesBesideHosts(),
                 (QStringList{QStringLiteral(".hosts.tarnwick.lock"), QStringLiteral("hosts")}));
    }

    void equalLinesPileUpAndGoTogether()
    {
        const QStringList pair{QStringLiteral("a.com"), QStringLiteral("www.a.com")};
        for (int i = 0; i < 3; ++i) {
            const RunReport r = run(true, pair);
            QVERIFY2(r.succeeded(), qPrintable(r.describe()));
        }
        QCOMPARE(readAll(m_hosts), typicalHosts + hostsLines(pair + pair + pair));

        // The bare name alone takes its www form along.
        const RunReport r = run(false, {QStringLiteral("a.com")});
        QVERIFY2(r.succeeded(), qPrintable(r.describe()));
        QCOMPARE(readAll(m_hosts), typicalHosts);
    }

    void removalTakesOnlyExactLines_data()
    {
        QTest::addColumn<QStringList>("sites");
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<QByteArray>("after");

        const QByteArray lookalikes = "0.0.0.0 xa.com\n"
                                      "0.0.0.0 sub.a.com\n"
                                      "0.0.0.0 a.com.evil\n"
                                      "0.0.0.0 wwwa.com\n"
                                      "0.0.0.0 www.www.a.com\n"
                                      "0.0.0.0 a.com b.com\n"
                                      "0.0.0.0 b.com a.com\n"
                                      "# 0.0.0.0 a.com\n"
                                      "127.0.0.1 a.com\n"
                                      "0.0.0.0  a.com\n"
                                      "0.0.0.0 a.com \n"
                                      "0.0.0.0\ta.com\n"
                                      "0.0.0.0 a.com\r\n"
                                      "0.0.0.0 A.COM\n";
        // The cut falls after the first two lookalikes, so the file has a matching line at the
        // very top, one in the middle and one at the end. Taking out those three must leave the
        // lookalikes exactly as they were.
        const qsizetype split = lookalikes.indexOf("0.0.0.0 a.com.evil");
        QTest::newRow("lookalikes stay, in order")
            << QStringList{QStringLiteral("a.com")}
            << "0.0.0.0 a.com\n" + lookalikes.left(split) + "0.0.0.0 www.a.com\n" +
                   lookalikes.mid(split) + "0.0.0.0 a.com\n"
            << lookalikes;
        QTest::newRow("loopback entries stay")
            << QStringList{QStringLiteral("localhost")}
            << typicalHosts + "0.0.0.0 localhost\n" + "0.0.0.0 www.localhost\n"
            << typicalHosts;
        // Read as a regular expression, a.c*m would match abcm, a.cccm and a.m but miss its own
        // literal text. Only the literal line may go.
        QTest::newRow("site is no pattern")
            << QStringList{QStringLiteral("a.c*m")}
            << QByteArray("0.0.0.0 abcm\n0.0.0.0 a.cccm\n0.0.0.0 a.c*m\n0.0.0.0 a.m\n")
            << QByteArray("0.0.0.0 abcm\n0.0.0.0 a.cccm\n0.0.0.0 a.m\n");
        QTest::newRow("everything removed")
            << QStringList{QStringLiteral("a.com"), QStringLiteral("b.com")}
            << QByteArray("0.0.0.0 a.com\n0.0.0.0 www.b.com\n0.0.0.0 b.com\n") << QByteArray();
        // A match does not depend on a closing line break. The line before keeps its own, so the
        // file ends properly again.
        QTest::newRow("last line unterminated") << QStringList{QStringLiteral("a.com")}
                                                << QByteArray("127.0.0.1 localhost\n0.0.0.0 a.com")
                                                << QByteArray("127.0.0.1 localhost\n");
        QTest::newRow("nothing to remove")
            << QStringList{QStringLiteral("absent.com")} << typicalHosts << typicalHosts;
        // Such bytes must not make the rewrite treat the file as binary.
        QTest::newRow("bytes that are not text stay")
            << QStringList{QStringLiteral("a.com")}
            << QByteArray("# caf\xe9\n0.0.0.0 a.com\n\xff\xfe\n#\0nul\n", 30)
            << QByteArray("# caf\xe9\n\xff\xfe\n#\0nul\n", 16);
    }

    // Does one unblock and compares the whole file, so a changed order, a lost byte or an added
    // line break fails as surely as a wrong removal.
    void removalTakesOnlyExactLines()
    {
        QFETCH(QStringList, sites);
        QFETCH(QByteArray, before);
        QFETCH(QByteArray, after);
        QVERIFY(writeAll(m_hosts, before));
        const RunReport r = run(false, sites);
        QVERIFY2(r.succeeded(), qPrintable(r.describe()));
        QCOMPARE(readAll(m_hosts), after);
    }

    void hostileSiteIsPlainData_data()
    {
        QTest::addColumn<QString>("site");
        for (const auto &[name, site] : hostileSites())
            QTest::newRow(name) << site;
    }

    void hostileSiteIsPlainData()
    {
        // The fetched site is a copy, so the replacement is local to this row. Entries without
        // CANARY pass through unchanged.
        QFETCH(QString, site);
        site.replace(QLatin1String("CANARY"), canary());

        const RunReport blocked = run(true, {site});
        QVERIFY2(blocked.succeeded(), qPrintable(blocked.describe()));
        QCOMPARE(readAll(m_hosts), typicalHosts + "0.0.0.0 " + site.toUtf8() + '\n');

        const RunReport unblocked = run(false, {site});
        QVERIFY2(unblocked.succeeded(), qPrintable(unblocked.describe()));
        QCOMPARE(readAll(m_hosts), typicalHosts);
        // Checked last, so it covers the commands of both the block and the unblock.
        QVERIFY(!QFile::exists(canary()));
    }

    // Puts all the texts into one run. An entry that escaped its quotes could swallow or shift its
    // neighbours, such as the trailing backslash in front of the next entry, and that would not
    // show with one site at a time.
    void hostileSitesTogetherKeepTheirOrder()
    {
        QStringList sites;
        for (const auto &entry : hostileSites())
            sites.append(QString(entry.second).replace(QLatin1String("CANARY"), canary()));
        const RunReport blocked = run(true, sites);
        QVERIFY2(blocked.succeeded(), qPrintable(blocked.describe()));
        QCOMPARE(readAll(m_hosts), typicalHosts + hostsLines(sites));
        const RunReport unblocked = run(false, sites);
        QVERIFY2(unblocked.succeeded(), qPrintable(unblocked.describe()));
        QCOMPARE(readAll(m_hosts), typicalHosts);
        QVERIFY(!QFile::exists(canary()));
    }

    void unusableSitesGetNoStep_data()
    {
        QTest::addColumn<bool>("block");
        QTest::newRow("block") << true;
        QTest::newRow("unblock") << false;
    }

    // A line break would smuggle a second hosts line, or a second removal pattern, in.
    void unusableSitesGetNoStep()
    {
        QFETCH(bool, block);
        const QByteArray before = typicalHosts + "0.0.0.0 kept.com\n";
        QVERIFY(writeAll(m_hosts, before));
        const QStringList sites{QString(), QStringLiteral("a.com\n127.0.0.1\tlocalhost"),
                                QStringLiteral("kept.com\r\n0.0.0.0 kept.com"),
                                QStringLiteral("\n"), QStringLiteral("ok.com")};
        // Unusable entries are passed over without failing the run. Blocking still appends ok.com,
        // the last in the list; unblocking finds no line for it and so changes nothing.
        const RunReport r = run(block, sites);
        QVERIFY2(r.succeeded(), qPrintable(r.describe()));
        QCOMPARE(readAll(m_hosts), block ? before + "0.0.0.0 ok.com\n" : before);
    }

    void emptyListStillRuns_data()
    {
        QTest::addColumn<bool>("block");
        QTest::newRow("block") << true;
        QTest::newRow("unblock") << false;
    }

    void emptyListStillRuns()
    {
        QFETCH(bool, block);
        // With no sites there is nothing to append or remove, yet the run has to end in success
        // and leave the bytes alone.
        const RunReport r = run(block, {});
        QVERIFY2(r.succeeded(), qPrintable(r.describe()));
        QCOMPARE(readAll(m_hosts), typicalHosts);

        // Consent is still asked for, so a refusal still fails it.
        const RunReport refused =
            run(block, {}, StandInPrograms::refusing(m_dir->filePath(QStringLiteral("bin"))));
        QVERIFY2(refused.failedWithError(), qPrintable(refused.describe()));
    }

    void refusedConsentLeavesTheFile_data()
    {
        QTest::addColumn<bool>("block");
        QTest::newRow("block") << true;
        QTest::newRow("unblock") << false;
    }

    void refusedConsentLeavesTheFile()
    {
        QFETCH(bool, block);
        // a.com is present and b.com is not, so either direction would alter the file if any step
        // ran in spite of the refusal.
        const QByteArray before = typicalHosts + "0.0.0.0 a.com\n";
        QVERIFY(writeAll(m_hosts, before));
        const RunReport r = run(block, {QStringLiteral("a.com"), QStringLiteral("b.com")},
                                StandInPrograms::refusing(m_dir->filePath(QStringLiteral("bin"))));
        QVERIFY2(r.failedWithError(), qPrintable(r.describe()));
        // The elevation program's exit status has to reach the printed line, where it tells a
        // refusal from a failing command.
        QVERIFY2(r.lines.first().contains(QLatin1String("126")), qPrintable(r.describe()));
        QCOMPARE(readAll(m_hosts), before);
    }

    void missingDirectoryFails_data()
    {
        QTest::addColumn<bool>("block");
        QTest::newRow("block") << true;
        QTest::newRow("unblock") << false;
    }

    void missingDirectoryFails()
    {
        QFETCH(bool, block);
        // Neither the file nor its directory exists. The run must report an error, since the
        // consenting program is in use, and must not create the directory to make room for a file.
        const QString hosts = m_dir->filePath(QStringLiteral("gone/hosts"));
        const RunReport r =
            run(block, {QStringLiteral("a.com"), QStringLiteral("b.com")}, QString(), hosts);
        QVERIFY2(r.failedWithError(), qPrintable(r.describe()));
        QVERIFY(!QFileInfo::exists(m_dir->filePath(QStringLiteral("gone"))));
    }

    // The first step cannot tell whether the file needs a line break first and gives
    // up; the second one succeeds. The run as a whole still failed.
    void failedEarlierStepFailsTheRun()
    {
        const QString stubs = m_dir->filePath(QStringLiteral("stubs"));
        QVERIFY(QDir().mkpath(stubs));
        // The flag file is the stub's memory between calls, since each call is a new process.
        const QByteArray flag = m_dir->filePath(QStringLiteral("tail-failed")).toUtf8();
        // The first call finds no flag, creates it, prints an error and exits with 1; later calls
        // hand over to the real tail. Calling it by the path from realTool(), not as a bare
        // "tail", keeps the stub from finding itself.
        StandInPrograms::write(stubs + QStringLiteral("/tail"),
                               "if [ ! -e '" + flag + "' ]; then : > '" + flag +
                                   "'; echo 'tail: read error' >&2; exit 1; fi\nexec '" +
                                   StandInPrograms::realTool("tail") + "' \"$@\"\n");
        const QString elevation =
            StandInPrograms::consentingWithTools(m_dir->filePath(QStringLiteral("bin")), stubs);

        const RunReport r =
            run(true, {QStringLiteral("first.com"), QStringLiteral("second.com")}, elevation);
        QVERIFY2(r.failedWithError(), qPrintable(r.describe()));
        QCOMPARE(readAll(m_hosts), typicalHosts + "0.0.0.0 second.com\n");
    }

    // grep stops half way (its status 2, as on a full disk): the hosts file must stay as
    // it was and the half-written copy must go.
    void failedRewriteLeavesTheFile()
    {
        const QString stubs = m_dir->filePath(QStringLiteral("stubs"));
        QVERIFY(QDir().mkpath(stubs));
        // Only a call with -v among its arguments fails, after writing part of a line without a
        // line break; other calls go on to the real grep. "for a" walks the arguments without
        // consuming them, so "$@" is still complete for the exec.
        StandInPrograms::write(stubs + QStringLiteral("/grep"),
                               "for a; do [ \"$a\" = -v ] && { printf '127.0.0.1\\tloc'; "
                               "echo 'grep: write error: No space left on device' >&2; "
                               "exit 2; }; done\nexec '" +
                                   StandInPrograms::realTool("grep") + "' \"$@\"\n");
        const QString elevation =
            StandInPrograms::consentingWithTools(m_dir->filePath(QStringLiteral("bin")), stubs);
        const QByteArray before = typicalHosts + "0.0.0.0 a.com\n";
        QVERIFY(writeAll(m_hosts, before));
        struct stat was
        {
        };
        QCOMPARE(::stat(QFile::encodeName(m_hosts).constData(), &was), 0);

        const RunReport r = run(false, {QStringLiteral("a.com")}, elevation);
        QVERIFY2(r.failedWithError(), qPrintable(r.describe()));
        QCOMPARE(readAll(m_hosts), before);
        struct stat is
        {
        };
        QCOMPARE(::stat(QFile::encodeName(m_hosts).constData(), &is), 0);
        // An unchanged inode number shows that the file was never swapped for a copy, which equal
        // content alone could not show.
        QCOMPARE(is.st_ino, was.st_ino);
        QCOMPARE(filesBesideHosts(),
                 (QStringList{QStringLiteral(".hosts.tarnwick.lock"), QStringLiteral("hosts")}));
    }

    // Some systems keep the hosts file elsewhere and link to it.
    void hostsPathThatIsALink()
    {
        // The real file lies outside etc, so the link and its target are in different directories.
        const QString target = m_dir->filePath(QStringLiteral("real-hosts"));
        QVERIFY(QFile::rename(m_hosts, target));
        QVERIFY(QFile::link(target, m_hosts));

        const RunReport blocked = run(true, {QStringLiteral("a.com")});
        QVERIFY2(blocked.succeeded(), qPrintable(blocked.describe()));
        // Reads the target itself: the new line can be there only if the append followed the link.
        QCOMPARE(readAll(target), typicalHosts + "0.0.0.0 a.com\n");

        const RunReport unblocked = run(false, {QStringLiteral("a.com")});
        QVERIFY2(unblocked.succeeded(), qPrintable(unblocked.describe()));
        QCOMPARE(readAll(m_hosts), typicalHosts);
    }

    void removalKeepsModeAndOwner()
    {
        const QByteArray before = typicalHosts + "0.0.0.0 a.com\n";
        QVERIFY(writeAll(m_hosts, before));
        const QByteArray path = QFile::encodeName(m_hosts);
        // 0640 is neither 0644, the usual mode of a new file, nor 0600, the mode mktemp gives, so
        // a rewrite that did not copy the mode would be noticed.
        QCOMPARE(::chmod(path.constData(), 0640), 0);
        // Only root can hand the file to someone else.
        if (::geteuid() == 0)
            QCOMPARE(::chown(path.constData(), 65534, 65534), 0);
        // Taken after chmod and chown, so it holds the values the rewrite has to carry over.
        struct stat was
        {
        };
        QCOMPARE(::stat(path.constData(), &was), 0);

        const RunReport r = run(false, {QStringLiteral("a.com")});
        QVERIFY2(r.succeeded(), qPrintable(r.describe()));
        QCOMPARE(readAll(m_hosts), typicalHosts);
        struct stat is
        {
        };
        QCOMPARE(::stat(path.constData(), &is), 0);
        QCOMPARE(is.st_mode, was.st_mode);
        QCOMPARE(is.st_uid, was.st_uid);
        QCOMPARE(is.st_gid, was.st_gid);
    }

    void blockStartsOnAFreshLine_data()
    {
        QTest::addColumn<bool>("exists");
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<QByteArray>("after");
        QTest::newRow("last line unterminated")
            << true << QByteArray("127.0.0.1 localhost")
            << QByteArray("127.0.0.1 localhost\n0.0.0.0 a.com\n");
        QTest::newRow("last line terminated") << true << QByteArray("127.0.0.1 localhost\n")
                                              << QByteArray("127.0.0.1 localhost\n0.0.0.0 a.com\n");
        // Command substitution in a shell drops NUL bytes as well as trailing line breaks, so a
        // careless check of the last byte takes this file for a terminated one. The lengths are
        // explicit because a plain C string would end at the NUL: 3 bytes plus 14 for the new line
        // make 17.
        QTest::newRow("ends in a NUL byte")
            << true << QByteArray("x\0", 2) << QByteArray("x\0\n0.0.0.0 a.com\n", 17);
        // An empty file has no unfinished line, so no blank line may come first.
        QTest::newRow("empty file") << true << QByteArray() << QByteArray("0.0.0.0 a.com\n");
        QTest::newRow("no file yet") << false << QByteArray() << QByteArray("0.0.0.0 a.com\n");
    }

    void blockStartsOnAFreshLine()
    {
        QFETCH(bool, exists);
        QFETCH(QByteArray, before);
        QFETCH(QByteArray, after);
        // init() has already written a hosts file, so the "no file yet" row must delete it first;
        // the block then has to create it.
        QVERIFY(exists ? writeAll(m_hosts, before) : QFile::remove(m_hosts));
        const RunReport r = run(true, {QStringLiteral("a.com")});
        QVERIFY2(r.succeeded(), qPrintable(r.describe()));
        QCOMPARE(readAll(m_hosts), after);
    }

    // A whole-list re-block with an unblock coming in while it appends: the lock keeps
    // the rewrite of the one from dropping lines the other appends meanwhile.
    void overlappingRunsLoseNothing()
    {
        // The sizes make both scripts long enough to meet: 3000 lines to remove, 10000 to append
        // and 20000 filler lines that the rewrite has to copy.
        const QStringList old = numberedSites("old%1.example", 3000);
        const QStringList added = numberedSites("new%1.example", 10000);
        QByteArray base = typicalHosts;
        for (int i = 0; i < 20000; ++i)
            base += "# filler line " + QByteArray::number(i) + '\n';
        QVERIFY(writeAll(m_hosts, base + hostsLines(old)));
        const qint64 startSize = QFileInfo(m_hosts).size();

        // One blocker serves both tasks, so it must cope with a second call while the first is
        // unfinished.
        HostsFileBlocker blocker(m_hosts, AdminShellRunner(m_consent));
        StdoutCapture capture;
        TaskProbe<HostsRunResult> blocked(blocker.blockWebsites(added));
        // Start the unblock once the block is seen appending; the event loop keeps
        // feeding the block its script meanwhile.
        QElapsedTimer clock;
        clock.start();
        // A changed size is the sign that appending has begun. The loop also stops if the block
        // ends early or after 60 seconds, so it cannot hang.
        while (QFileInfo(m_hosts).size() == startSize && !blocked.ended() &&
               clock.elapsed() < 60000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            QThread::usleep(200);
        }
        // Sampled before the unblock starts. If the block had already ended, the two never
        // overlapped and the result would prove nothing, so the test fails below.
        const bool overlapped = !blocked.ended();
        TaskProbe<HostsRunResult> unblocked(blocker.unblockWebsites(old));
        const bool bothEnded = blocked.wait(120000) && unblocked.wait(120000);
        // The capture ends before the first check, because a failing check returns from the test
        // and its message should not land in the captured output.
        const QStringList lines = capture.finish();

        QVERIFY(bothEnded);
        QVERIFY2(overlapped, "the block ended before the unblock started");
        QVERIFY(blocked.result().ok);
        QVERIFY(unblocked.result().ok);
        // Both lines are equal, so it does not matter which task ended first.
        QCOMPARE(lines, (QStringList{QStringLiteral("Success: "), QStringLiteral("Success: ")}));
        // All the old lines are gone and all 10000 new ones are there in order, whichever way the
        // two runs interleaved.
        QCOMPARE(readAll(m_hosts), base + hostsLines(added));
    }

    void tenThousandSitesRoundTrip()
    {
        // The 5000 kept lines have the same form as the removed ones, so removal has to compare
        // the names of all 15000 such lines.
        QByteArray base = typicalHosts;
        for (int i = 0; i < 5000; ++i)
            base += "0.0.0.0 kept" + QByteArray::number(i) + ".example\n";
        QVERIFY(writeAll(m_hosts, base));
        const QStringList sites = numberedSites("site%1.example", 10000);

        QElapsedTimer clock;
        clock.start();
        const RunReport blocked = run(true, sites);
        // restart() returns the time so far and resets the clock. It is restarted once more before
        // the unblock, so reading and comparing the file counts for neither time.
        const qint64 blockMs = clock.restart();
        QVERIFY2(blocked.succeeded(), qPrintable(blocked.describe()));
        QCOMPARE(readAll(m_hosts), base + hostsLines(sites));

        clock.restart();
        const RunReport unblocked = run(false, sites);
        const qint64 unblockMs = clock.elapsed();
        QVERIFY2(unblocked.succeeded(), qPrintable(unblocked.describe()));
        QCOMPARE(readAll(m_hosts), base);
        qInfo("10,000 sites: block %lld ms, unblock %lld ms", blockMs, unblockMs);
        // Seconds, not minutes: a step that rereads the whole file would blow this.
        QVERIFY2(blockMs < 60000 && unblockMs < 60000, "far too slow");
    }
};

// Provides a QCoreApplication, whose event loop the runs depend on, without needing a display. The
// moc file is included because a class with Q_OBJECT is defined in this source file.
QTEST_GUILESS_MAIN(TestHostsFileBlocker)
#include "tst_hostsfileblocker.moc"
