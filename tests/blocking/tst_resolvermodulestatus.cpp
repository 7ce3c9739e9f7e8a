// SPDX-FileCopyrightText: 2026 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "blocking/ResolverModuleStatus.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

// Whether names under the blocked sites are blocked too, told from a system root in a
// temporary folder: the module in a library folder, nsswitch.conf, the module's list.
class TestResolverModuleStatus : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Points QStandardPaths at its test locations, away from the user's own files.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    void init();
    void stateFollowsTheSystem_data();
    void stateFollowsTheSystem();
    void refreshTellsAChangeOnce();
    void systemSetupKnowsABuildTree();

private:
    // The path is absolute as the system would see it, with a leading slash; write() puts it under
    // root_.
    void write(const QString &path, const QByteArray &content, mode_t mode = 0644);
    ResolverModuleStatus::Setup setup(bool buildTree = false) const;

    // Replaced by init() before every test and data row, so a change made by one row cannot reach
    // the next. The old folder is deleted with its object.
    std::unique_ptr<QTemporaryDir> root_;
};

using State = ResolverModuleStatus::State;

void TestResolverModuleStatus::write(const QString &path, const QByteArray &content, mode_t mode)
{
    const QString full = root_->path() + path;
    QVERIFY(QDir().mkpath(QFileInfo(full).path()));
    QFile file(full);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(content);
    file.close();
    // Set explicitly because a new file's mode depends on the umask: under umask 0002 the list
    // would come out as 0664, the very mode one of the rows expects to be refused.
    QCOMPARE(chmod(QFile::encodeName(full).constData(), mode), 0);
}

ResolverModuleStatus::Setup TestResolverModuleStatus::setup(bool buildTree) const
{
    ResolverModuleStatus::Setup setup;
    setup.root = root_->path();
    // init() puts the module in the first folder; the second is there for the row that moves it.
    setup.moduleFolders = {QStringLiteral("/lib/x86_64-linux-gnu"), QStringLiteral("/usr/lib")};
    setup.runsFromBuildTree = buildTree;
    // The temporary files belong to whoever runs the tests, so that user takes the place of root,
    // the owner systemSetup() asks for.
    setup.listOwner = geteuid();
    return setup;
}

// Builds the system that gives Covered; each data row then spoils or moves one part of it.
void TestResolverModuleStatus::init()
{
    root_ = std::make_unique<QTemporaryDir>();
    QVERIFY(root_->isValid());
    // A system where everything is in place.
    write(QStringLiteral("/lib/x86_64-linux-gnu/libnss_tarnwick.so.2"), "module");
    // The module's name stands before dns here, which is what Covered needs when the line has a
    // network service.
    write(QStringLiteral("/etc/nsswitch.conf"),
          "passwd:         files systemd\n"
          "hosts:          files mdns4_minimal [NOTFOUND=return] tarnwick dns myhostname\n");
    write(QStringLiteral("/etc/tarnwick/blocked-domains"), "example.com\n");
    // The list's folder is checked as well as the list, and mkpath() leaves its mode to the umask.
    QCOMPARE(
        chmod(QFile::encodeName(root_->path() + QStringLiteral("/etc/tarnwick")).constData(), 0755),
        0);
}

void TestResolverModuleStatus::stateFollowsTheSystem_data()
{
    // A small command that stateFollowsTheSystem() carries out: rm:path, mv:from:to, hosts:line,
    // chmodNNN:path with an octal mode, or symlink:path. An empty one leaves the system as init()
    // made it.
    QTest::addColumn<QString>("change");
    QTest::addColumn<bool>("buildTree");
    QTest::addColumn<State>("state");
    QTest::addColumn<QString>("reason");

    QTest::newRow("all in place") << QString() << false << State::Covered << QString();
    // Running from a build tree does not matter as long as the module is found; it changes the
    // answer in the row where the module is missing.
    QTest::newRow("all in place, from a build tree")
        << QString() << true << State::Covered << QString();
    QTest::newRow("the module elsewhere in glibc's folders")
        << QStringLiteral("mv:/lib/x86_64-linux-gnu/libnss_tarnwick.so.2:/usr/lib/"
                          "libnss_tarnwick.so.2")
        << false << State::Covered << QString();
    QTest::newRow("no module") << QStringLiteral("rm:/lib/x86_64-linux-gnu/libnss_tarnwick.so.2")
                               << false << State::NotInstalled
                               << QStringLiteral("the resolver module libnss_tarnwick.so.2 is "
                                                 "not installed");
    QTest::newRow("no module, a build tree")
        << QStringLiteral("rm:/lib/x86_64-linux-gnu/libnss_tarnwick.so.2") << true
        << State::BuildTree
        << QStringLiteral("this Tarnwick runs from a build tree, and only the package installs "
                          "the resolver module");
    // The first "hosts:" is the command; the rest, beginning with the second one, is the line that
    // goes into the file.
    QTest::newRow("not on the line")
        << QStringLiteral("hosts:hosts:          files mdns4_minimal [NOTFOUND=return] dns")
        << false << State::NotOnHostsLine
        << QStringLiteral("the hosts: line of /etc/nsswitch.conf does not name tarnwick");
    QTest::newRow("only in a comment")
        << QStringLiteral("hosts:hosts:          files dns # tarnwick") << false
        << State::NotOnHostsLine
        << QStringLiteral("the hosts: line of /etc/nsswitch.conf does not name tarnwick");
    // Names are compared whole, so tarnwick2 does not count as tarnwick.
    QTest::newRow("a longer name that contains it")
        << QStringLiteral("hosts:hosts:          files tarnwick2 resolve [!UNAVAIL=return] dns")
        << false << State::NotOnHostsLine
        << QStringLiteral("the hosts: line of /etc/nsswitch.conf does not name tarnwick");
    // A missing file gives the same state and reason as a line with neither dns nor resolve.
    QTest::newRow("no nsswitch.conf")
        << QStringLiteral("rm:/etc/nsswitch.conf") << false << State::LineNotEdited
        << QStringLiteral("the hosts: line of /etc/nsswitch.conf "
                          "names neither dns nor resolve, so "
                          "tarnwick could not be added before them");
    // Differs from NotOnHostsLine in that the line has no dns or resolve to put the name before.
    QTest::newRow("a line it could not edit")
        << QStringLiteral("hosts:hosts:          files myhostname") << false << State::LineNotEdited
        << QStringLiteral("the hosts: line of /etc/nsswitch.conf names neither dns nor resolve, "
                          "so tarnwick could not be added before them");
    QTest::newRow("after dns") << QStringLiteral("hosts:hosts:          files dns tarnwick")
                               << false << State::AfterNetworkService
                               << QStringLiteral("tarnwick comes after dns or resolve on the "
                                                 "hosts: line of /etc/nsswitch.conf, too late to "
                                                 "answer");
    // Being ahead of dns is not enough: following either service makes it too late.
    QTest::newRow("after resolve, before dns")
        << QStringLiteral("hosts:hosts: resolve [!UNAVAIL=return] tarnwick dns") << false
        << State::AfterNetworkService
        << QStringLiteral("tarnwick comes after dns or resolve on the hosts: line of "
                          "/etc/nsswitch.conf, too late to answer");
    // With the name on the line and neither service present, there is nothing it could come too
    // late for.
    QTest::newRow("with no network service at all")
        << QStringLiteral("hosts:hosts: files tarnwick") << false << State::Covered << QString();
    QTest::newRow("no list") << QStringLiteral("rm:/etc/tarnwick/blocked-domains") << false
                             << State::ListMissing
                             << QStringLiteral("the resolver module's list "
                                               "/etc/tarnwick/blocked-domains is missing");
    // Shared by the four rows below, which cover a mode or a symbolic link on the list itself and
    // on its folder.
    const QString untrusted = QStringLiteral("the resolver module's list "
                                             "/etc/tarnwick/blocked-domains is not a file that "
                                             "only root may write");
    QTest::newRow("list group-writable") << QStringLiteral("chmod664:/etc/tarnwick/blocked-domains")
                                         << false << State::ListUntrusted << untrusted;
    QTest::newRow("folder writable by others")
        << QStringLiteral("chmod757:/etc/tarnwick") << false << State::ListUntrusted << untrusted;
    // The link leads to the original folder, with its content and mode unchanged, so it is the
    // link itself that is refused.
    QTest::newRow("folder a symbolic link")
        << QStringLiteral("symlink:/etc/tarnwick") << false << State::ListUntrusted << untrusted;
    QTest::newRow("list a symbolic link") << QStringLiteral("symlink:/etc/tarnwick/blocked-domains")
                                          << false << State::ListUntrusted << untrusted;
}

void TestResolverModuleStatus::stateFollowsTheSystem()
{
    QFETCH(QString, change);
    QFETCH(bool, buildTree);
    QFETCH(State, state);
    QFETCH(QString, reason);
    // Splits at colons: "mv:/a:/b" gives the verb mv, then /a as path, and the mv branch takes /b
    // from part 2 on. For an empty change no branch applies.
    const QString verb = change.section(QLatin1Char(':'), 0, 0);
    const QString path = root_->path() + change.section(QLatin1Char(':'), 1, 1);
    if (verb == QLatin1String("rm")) {
        QVERIFY(QFile::remove(path));
    } else if (verb == QLatin1String("mv")) {
        const QString to = root_->path() + change.section(QLatin1Char(':'), 2);
        QVERIFY(QDir().mkpath(QFileInfo(to).path()));
        QVERIFY(QFile::rename(path, to));
    } else if (verb == QLatin1String("hosts")) {
        // Surrounds the row's line with two decoys, a commented one above and a second hosts: line
        // below, both with tarnwick before dns. The row's own line must decide: if either decoy
        // were used, the rows that expect NotOnHostsLine or AfterNetworkService would come out as
        // Covered.
        write(QStringLiteral("/etc/nsswitch.conf"),
              "# hosts: files tarnwick dns\npasswd: files\n" +
                  change.section(QLatin1Char(':'), 1).toUtf8() + "\nhosts: files tarnwick dns\n");
    } else if (verb.startsWith(QLatin1String("chmod"))) {
        // The digits after the five letters of "chmod" are read as octal: chmod664 gives 0664,
        // writable by the group.
        QCOMPARE(chmod(QFile::encodeName(path).constData(), mode_t(verb.mid(5).toUInt(nullptr, 8))),
                 0);
    } else if (verb == QLatin1String("symlink")) {
        // Moves the real file or folder aside and links to it from the old place, so the path
        // still resolves.
        QVERIFY(QFile::rename(path, path + QStringLiteral(".real")));
        QVERIFY(QFile::link(path + QStringLiteral(".real"), path));
    }

    // Made after the change, so the state is right from the start, without a call to refresh().
    ResolverModuleStatus status(setup(buildTree));
    QCOMPARE(status.state(), state);
    QCOMPARE(status.coversNamesUnderSites(), state == State::Covered);
    QCOMPARE(status.reason(), reason);
    // The reason has no full stop of its own because text() places it after a colon and adds one.
    if (state == State::Covered)
        QCOMPARE(status.text(), QStringLiteral("Every name under a blocked site (such as "
                                               "m.site.com) is blocked too."));
    else
        QCOMPARE(status.text(), QStringLiteral("Only the blocked sites' own names and their www. "
                                               "forms are blocked: ") +
                                    reason + QLatin1Char('.'));
}

// The package installed or removed while Tarnwick runs: the next refresh says so, once.
void TestResolverModuleStatus::refreshTellsAChangeOnce()
{
    const QString module =
        root_->path() + QStringLiteral("/lib/x86_64-linux-gnu/libnss_tarnwick.so.2");
    // Removed before the status is made, so that NotInstalled is the starting state and not itself
    // a change.
    QVERIFY(QFile::remove(module));
    ResolverModuleStatus status(setup());
    QSignalSpy changed(&status, &ResolverModuleStatus::stateChanged);
    QCOMPARE(status.state(), State::NotInstalled);

    // Nothing has changed on disk, so looking again must not send a signal.
    status.refresh();
    QCOMPARE(changed.size(), 0);

    write(QStringLiteral("/lib/x86_64-linux-gnu/libnss_tarnwick.so.2"), "module");
    status.refresh();
    QCOMPARE(changed.size(), 1);
    QCOMPARE(status.state(), State::Covered);
    // The state is already Covered, so the count stays at 1.
    status.refresh();
    QCOMPARE(changed.size(), 1);
}

// Uses the test program's own path, which lies in a build tree, so the test expects to be run from
// there and not from an installed copy.
void TestResolverModuleStatus::systemSetupKnowsABuildTree()
{
    const ResolverModuleStatus::Setup fromHere =
        ResolverModuleStatus::systemSetup(QCoreApplication::applicationFilePath());
    QVERIFY(fromHere.runsFromBuildTree);
    // On the real system the list has to belong to root, unlike in setup().
    QCOMPARE(fromHere.listOwner, uid_t(0));
    // No prefix, so the paths are those of the running system.
    QVERIFY(fromHere.root.isEmpty());
    QVERIFY(!fromHere.moduleFolders.isEmpty());
    // Folders begin with a slash, like those in setup(), where the root they go with has no slash
    // at its end.
    for (const QString &folder : fromHere.moduleFolders)
        QVERIFY2(folder.startsWith(QLatin1Char('/')), qPrintable(folder));
}

// No display is needed, and systemSetupKnowsABuildTree() relies on the QCoreApplication made here
// for its file path.
QTEST_GUILESS_MAIN(TestResolverModuleStatus)
#include "tst_resolvermodulestatus.moc"
