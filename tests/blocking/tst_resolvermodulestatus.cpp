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

#include "BlockedListLimits.h"

// Whether names under the blocked sites are blocked too, told from a system root in a
// temporary folder: the module in a library folder, nsswitch.conf, the module's list.
class TestResolverModuleStatus : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Test mode sends QStandardPaths' writable locations to separate test folders, so the user's
    // own settings and data stay out of the run.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    // Qt Test calls this before each test function and again before each data row, so what one row
    // breaks is gone for the next.
    void init();
    void stateFollowsTheSystem_data();
    void stateFollowsTheSystem();
    void theLastHostsLineCounts_data();
    void theLastHostsLineCounts();
    void refreshTellsAChangeOnce();
    void systemSetupKnowsABuildTree();

private:
    // Takes a path as the system would name it, starting with a slash, and puts the file at that
    // place under root_.
    void write(const QString &path, const QByteArray &content, mode_t mode = 0644);
    ResolverModuleStatus::Setup setup(bool buildTree = false) const;

    // Replaced by init(); dropping the old QTemporaryDir deletes its folder with everything in it.
    std::unique_ptr<QTemporaryDir> root_;
};

using State = ResolverModuleStatus::State;

// The checks in here return from this helper alone: after a failure the test is marked failed, but
// the caller goes on to its next statement.
void TestResolverModuleStatus::write(const QString &path, const QByteArray &content, mode_t mode)
{
    const QString full = root_->path() + path;
    QVERIFY(QDir().mkpath(QFileInfo(full).path()));
    QFile file(full);
    // Truncate matters for the rows that write a file init() already wrote: no tail of the longer
    // old content stays behind.
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(content);
    file.close();
    // The mode is set outright because a new file's mode depends on the umask, and a file that
    // already exists keeps the one it had. The state depends on these bits.
    QCOMPARE(chmod(QFile::encodeName(full).constData(), mode), 0);
}

// Describes the temporary root to ResolverModuleStatus in place of the real system. The object
// only points at the root, so files may change before or after this call.
ResolverModuleStatus::Setup TestResolverModuleStatus::setup(bool buildTree) const
{
    ResolverModuleStatus::Setup setup;
    setup.root = root_->path();
    // Two folders, so that a row can move the module from the first to the second and still expect
    // it to be found.
    setup.moduleFolders = {QStringLiteral("/lib/x86_64-linux-gnu"), QStringLiteral("/usr/lib")};
    setup.runsFromBuildTree = buildTree;
    // The files are created by the user running the test, so that user has to count as the list's
    // owner here; the real setup expects uid 0.
    setup.listOwner = geteuid();
    return setup;
}

// Builds the state that reads as Covered. A row then changes one thing, so the state it expects
// comes from that change alone.
void TestResolverModuleStatus::init()
{
    root_ = std::make_unique<QTemporaryDir>();
    QVERIFY(root_->isValid());
    // A system where everything is in place.
    write(QStringLiteral("/lib/x86_64-linux-gnu/libnss_tarnwick.so.2"), "module");
    // tarnwick stands before dns, which is the order that counts. The [NOTFOUND=return] action
    // ahead of it does not stop the line from being accepted.
    write(QStringLiteral("/etc/nsswitch.conf"),
          "passwd:         files systemd\n"
          "hosts:          files mdns4_minimal [NOTFOUND=return] tarnwick dns myhostname\n");
    write(QStringLiteral("/etc/tarnwick/blocked-domains"), "example.com\n");
    // mkpath() made this folder with a mode cut by the umask. With a umask of 027 it would be
    // 0750, which a row below expects to be ListNotShared, so the baseline would fail on such a
    // machine.
    QCOMPARE(
        chmod(QFile::encodeName(root_->path() + QStringLiteral("/etc/tarnwick")).constData(), 0755),
        0);
}

// A change is a verb, a colon and its argument, which stateFollowsTheSystem() takes apart: rm, mv,
// symlink and the chmod and size verbs name a path under the root, hosts carries a whole line and
// list carries file content. An empty change leaves init()'s system as it is. The reason is
// compared word for word, so a reworded message has to be changed here too.
void TestResolverModuleStatus::stateFollowsTheSystem_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<bool>("buildTree");
    QTest::addColumn<State>("state");
    QTest::addColumn<QString>("reason");

    QTest::newRow("all in place") << QString() << false << State::Covered << QString();
    // Running from a build tree is no reason by itself: with the module in place the state is
    // still Covered. The flag tells only in the row below that removes the module.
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
    // The same removal as in the row before; the build tree flag alone turns NotInstalled into
    // BuildTree.
    QTest::newRow("no module, a build tree")
        << QStringLiteral("rm:/lib/x86_64-linux-gnu/libnss_tarnwick.so.2") << true
        << State::BuildTree
        << QStringLiteral("this Tarnwick runs from a build tree, and only the package installs "
                          "the resolver module");
    // The first hosts: is the verb, the second begins the line that goes into the file.
    QTest::newRow("not on the line")
        << QStringLiteral("hosts:hosts:          files mdns4_minimal [NOTFOUND=return] dns")
        << false << State::NotOnHostsLine
        << QStringLiteral("the hosts: line of /etc/nsswitch.conf does not name tarnwick");
    QTest::newRow("only in a comment")
        << QStringLiteral("hosts:hosts:          files dns # tarnwick") << false
        << State::NotOnHostsLine
        << QStringLiteral("the hosts: line of /etc/nsswitch.conf does not name tarnwick");
    // Service names are compared whole, so tarnwick2 does not count as tarnwick. As resolve is on
    // the line, the state is NotOnHostsLine and not LineNotEdited.
    QTest::newRow("a longer name that contains it")
        << QStringLiteral("hosts:hosts:          files tarnwick2 resolve [!UNAVAIL=return] dns")
        << false << State::NotOnHostsLine
        << QStringLiteral("the hosts: line of /etc/nsswitch.conf does not name tarnwick");
    // A missing file gives the same state and reason as a line that names neither dns nor resolve.
    QTest::newRow("no nsswitch.conf")
        << QStringLiteral("rm:/etc/nsswitch.conf") << false << State::LineNotEdited
        << QStringLiteral("the hosts: line of /etc/nsswitch.conf "
                          "names neither dns nor resolve, so "
                          "tarnwick could not be added before them");
    QTest::newRow("a line it could not edit")
        << QStringLiteral("hosts:hosts:          files myhostname") << false << State::LineNotEdited
        << QStringLiteral("the hosts: line of /etc/nsswitch.conf names neither dns nor resolve, "
                          "so tarnwick could not be added before them");
    QTest::newRow("after dns") << QStringLiteral("hosts:hosts:          files dns tarnwick")
                               << false << State::AfterNetworkService
                               << QStringLiteral("tarnwick comes after dns or resolve on the "
                                                 "hosts: line of /etc/nsswitch.conf, too late to "
                                                 "answer");
    // Being ahead of dns is not enough: resolve comes first, and either of the two before tarnwick
    // makes it too late.
    QTest::newRow("after resolve, before dns")
        << QStringLiteral("hosts:hosts: resolve [!UNAVAIL=return] tarnwick dns") << false
        << State::AfterNetworkService
        << QStringLiteral("tarnwick comes after dns or resolve on the hosts: line of "
                          "/etc/nsswitch.conf, too late to answer");
    // LineNotEdited is for a line without tarnwick. Once tarnwick is named, the absence of dns and
    // resolve does no harm, as nothing can come before it.
    QTest::newRow("with no network service at all")
        << QStringLiteral("hosts:hosts: files tarnwick") << false << State::Covered << QString();
    QTest::newRow("no list") << QStringLiteral("rm:/etc/tarnwick/blocked-domains") << false
                             << State::ListMissing
                             << QStringLiteral("the resolver module's list "
                                               "/etc/tarnwick/blocked-domains is missing");
    const QString untrusted = QStringLiteral("the resolver module's list "
                                             "/etc/tarnwick/blocked-domains is not a file that "
                                             "only root may write");
    // 0664 adds the group's write bit to the 0644 that init() sets; the owner is still the
    // expected one.
    QTest::newRow("list group-writable") << QStringLiteral("chmod664:/etc/tarnwick/blocked-domains")
                                         << false << State::ListUntrusted << untrusted;
    // The folder counts as well as the file: 0757 lets other users write in it, and so replace a
    // list whose own mode is 0644.
    QTest::newRow("folder writable by others")
        << QStringLiteral("chmod757:/etc/tarnwick") << false << State::ListUntrusted << untrusted;
    // The folder behind the link keeps its owner, mode and content, so the link itself is what
    // leads to ListUntrusted.
    QTest::newRow("folder a symbolic link")
        << QStringLiteral("symlink:/etc/tarnwick") << false << State::ListUntrusted << untrusted;
    QTest::newRow("list a symbolic link") << QStringLiteral("symlink:/etc/tarnwick/blocked-domains")
                                          << false << State::ListUntrusted << untrusted;

    // The module, in every user's programs, refuses a list that other users cannot read.
    const QString notShared = QStringLiteral("the resolver module's list "
                                             "/etc/tarnwick/blocked-domains is not readable by "
                                             "every user, so the module refuses it");
    // No one but the owner can write a 0600 file, so this is not ListUntrusted; what it lacks is
    // read permission for the others.
    QTest::newRow("list 0600") << QStringLiteral("chmod600:/etc/tarnwick/blocked-domains") << false
                               << State::ListNotShared << notShared;
    QTest::newRow("list 0640") << QStringLiteral("chmod640:/etc/tarnwick/blocked-domains") << false
                               << State::ListNotShared << notShared;
    // The list stays 0644, but without the execute bit on the folder other users cannot reach it.
    QTest::newRow("folder 0750") << QStringLiteral("chmod750:/etc/tarnwick") << false
                                 << State::ListNotShared << notShared;
    // The limit itself is allowed: one byte more gives ListTooLarge, while the next row, exactly
    // at the limit, gets as far as the check of its lines.
    QTest::newRow("list one byte over the size limit")
        << QStringLiteral("size%1:/etc/tarnwick/blocked-domains").arg(TARNWICK_LIST_MAX_BYTES + 1)
        << false << State::ListTooLarge
        << QStringLiteral("the resolver module's list /etc/tarnwick/blocked-domains is larger "
                          "than the %1 bytes the module reads")
               .arg(TARNWICK_LIST_MAX_BYTES);
    // Its one line past the first, all NUL bytes.
    QTest::newRow("list at the size limit")
        << QStringLiteral("size%1:/etc/tarnwick/blocked-domains").arg(TARNWICK_LIST_MAX_BYTES)
        << false << State::ListMalformed
        << QStringLiteral("line 2 of the resolver module's list /etc/tarnwick/blocked-domains "
                          "is longer than any host name, which the helper never writes");

    // The format the module's search relies on, as the helper writes it.
    const auto malformed = [](int line, const char *why) {
        // The first arg() fills %1 with the line number, counted from 1, and the second fills %2
        // with the complaint.
        return QStringLiteral("line %1 of the resolver module's list "
                              "/etc/tarnwick/blocked-domains %2, which the helper never writes")
            .arg(line)
            .arg(QLatin1String(why));
    };
    // Base64 keeps line breaks and bytes outside ASCII intact in the change string, and has no
    // colon that could upset its splitting.
    const auto list = [](const QByteArray &content) {
        return QStringLiteral("list:") + QString::fromLatin1(content.toBase64());
    };
    QTest::newRow("empty list") << list("") << false << State::Covered << QString();
    // Equal neighbours are in order; only a name smaller than the one before it is refused.
    QTest::newRow("sorted, a name twice")
        << list("a.example\na.example\nb.example\n") << false << State::Covered << QString();
    // Three labels of 63 bytes, one of 61 and three dots make 253 bytes, the longest name
    // accepted, with labels at their own limit of 63.
    QTest::newRow("longest name") << list(QByteArray(63, 'a') + '.' + QByteArray(63, 'b') + '.' +
                                          QByteArray(63, 'c') + '.' + QByteArray(61, 'd') + '\n')
                                  << false << State::Covered << QString();
    QTest::newRow("out of order") << list("b.example\na.example\n") << false << State::ListMalformed
                                  << malformed(2, "is out of byte order");
    // In byte order a name comes before a longer one that starts with it, so a.example belongs
    // first. The complaint names the later line of the pair.
    QTest::newRow("a shorter name after a longer one")
        << list("a.example.com\na.example\n") << false << State::ListMalformed
        << malformed(2, "is out of byte order");
    // 250 bytes and the 8 of .example make 258. The first label is also over 63 bytes, yet the
    // reason given is the length of the line, so that check comes first.
    QTest::newRow("a line over 253 bytes")
        << list("a.example\n" + QByteArray(250, 'b') + ".example\n") << false
        << State::ListMalformed << malformed(2, "is longer than any host name");
    // The list has no comments, unlike nsswitch.conf: a # is just a byte that no host name may
    // hold.
    QTest::newRow("a comment line")
        << list("# blocked by hand\nexample.com\n") << false << State::ListMalformed
        << malformed(1, "is not a lower-case host name");
    QTest::newRow("a comment after the name")
        << list("a.example\nexample.com # mine\n") << false << State::ListMalformed
        << malformed(2, "is not a lower-case host name");
    QTest::newRow("upper case") << list("Example.com\n") << false << State::ListMalformed
                                << malformed(1, "is not a lower-case host name");
    // Lines end at the line feed alone, so the carriage return stays part of the name and spoils
    // it.
    QTest::newRow("a carriage return") << list("example.com\r\n") << false << State::ListMalformed
                                       << malformed(1, "is not a lower-case host name");
    // An empty line would also sort before a.example, but it is reported as no host name: that
    // check goes ahead of the one for order.
    QTest::newRow("a blank line") << list("a.example\n\nb.example\n") << false
                                  << State::ListMalformed
                                  << malformed(2, "is not a lower-case host name");
    QTest::newRow("blanks around a name") << list(" example.com\n") << false << State::ListMalformed
                                          << malformed(1, "is not a lower-case host name");
    QTest::newRow("a trailing dot") << list("example.com.\n") << false << State::ListMalformed
                                    << malformed(1, "is not a lower-case host name");
    QTest::newRow("one label") << list("example\n") << false << State::ListMalformed
                               << malformed(1, "is not a lower-case host name");
    // One byte over the label limit. The whole line is 72 bytes, far below 253, so only the check
    // of the label can refuse it.
    QTest::newRow("a label of 64 bytes")
        << list(QByteArray(64, 'a') + ".example\n") << false << State::ListMalformed
        << malformed(1, "is not a lower-case host name");
    QTest::newRow("a hyphen ending a label")
        << list("a-.example\n") << false << State::ListMalformed
        << malformed(1, "is not a lower-case host name");
    // The literal is split because a hex escape takes in every hex digit that follows: the c of
    // cher would otherwise become part of \xbc.
    QTest::newRow("Unicode, not its xn-- form")
        << list("b\xc3\xbc"
                "cher.de\n")
        << false << State::ListMalformed << malformed(1, "is not a lower-case host name");
    // Both names are valid and in order, so the missing line feed after the second is the sole
    // complaint.
    QTest::newRow("no final line break")
        << list("a.example\nb.example") << false << State::ListMalformed
        << malformed(2, "lacks its line break");
}

// Applies the row's change first and creates the status afterwards, since the state is already
// there to read once it is constructed. Then state, coverage, reason and text have to agree with
// each other.
void TestResolverModuleStatus::stateFollowsTheSystem()
{
    QFETCH(QString, change);
    QFETCH(bool, buildTree);
    QFETCH(State, state);
    QFETCH(QString, reason);
    const QString verb = change.section(QLatin1Char(':'), 0, 0);
    // Worked out for every verb, but a path only for those that name one; the hosts and list
    // branches write to fixed places and do not use it.
    const QString path = root_->path() + change.section(QLatin1Char(':'), 1, 1);
    if (verb == QLatin1String("rm")) {
        QVERIFY(QFile::remove(path));
    } else if (verb == QLatin1String("mv")) {
        const QString to = root_->path() + change.section(QLatin1Char(':'), 2);
        // /usr/lib is not among the folders init() creates, and a rename does not make missing
        // parents.
        QVERIFY(QDir().mkpath(QFileInfo(to).path()));
        QVERIFY(QFile::rename(path, to));
    } else if (verb == QLatin1String("hosts")) {
        // An earlier line that would do, which glibc overrides.
        write(QStringLiteral("/etc/nsswitch.conf"),
              "# hosts: files tarnwick dns\nhosts: files tarnwick dns\npasswd: files\n" +
                  change.section(QLatin1Char(':'), 1).toUtf8() + "\n");
    } else if (verb == QLatin1String("list")) {
        write(QStringLiteral("/etc/tarnwick/blocked-domains"),
              QByteArray::fromBase64(change.section(QLatin1Char(':'), 1).toLatin1()));
    } else if (verb.startsWith(QLatin1String("size"))) {
        // The digits after the verb are the new size. truncate() also lengthens a file, filling it
        // with NUL bytes, so the 12 bytes of example.com and its line break stay in front.
        QCOMPARE(truncate(QFile::encodeName(path).constData(), verb.mid(4).toLongLong()), 0);
    } else if (verb.startsWith(QLatin1String("chmod"))) {
        // The digits are read as octal, as chmod expects: "664" becomes 0664, not decimal 664.
        QCOMPARE(chmod(QFile::encodeName(path).constData(), mode_t(verb.mid(5).toUInt(nullptr, 8))),
                 0);
    } else if (verb == QLatin1String("symlink")) {
        // Works for a file and for a folder: the real one moves aside with its content, and a link
        // to it takes the old name.
        QVERIFY(QFile::rename(path, path + QStringLiteral(".real")));
        QVERIFY(QFile::link(path + QStringLiteral(".real"), path));
    }

    ResolverModuleStatus status(setup(buildTree));
    QCOMPARE(status.state(), state);
    QCOMPARE(status.coversNamesUnderSites(), state == State::Covered);
    QCOMPARE(status.reason(), reason);
    if (state == State::Covered)
        QCOMPARE(status.text(), QStringLiteral("Every name under a blocked site (such as "
                                               "m.site.com) is blocked too."));
    else
        QCOMPARE(status.text(), QStringLiteral("Only the blocked sites' own names and their www. "
                                               "forms are blocked: ") +
                                    reason + QLatin1Char('.'));
}

// glibc keeps the last hosts: line of nsswitch.conf.
void TestResolverModuleStatus::theLastHostsLineCounts_data()
{
    QTest::addColumn<QByteArray>("nsswitch");
    QTest::addColumn<State>("state");
    QTest::newRow("one line") << QByteArray("hosts: files tarnwick dns\n") << State::Covered;
    // The earlier line would give Covered, so a reader that stopped at the first match fails here;
    // the next row is the reverse case.
    QTest::newRow("a later line without it")
        << QByteArray("hosts: files tarnwick dns\nhosts: files dns\n") << State::NotOnHostsLine;
    QTest::newRow("a later line with it")
        << QByteArray("hosts: files dns\nhosts: files tarnwick dns\n") << State::Covered;
    // The deciding line need not follow the earlier one directly: a line for another database
    // stands between them.
    QTest::newRow("a later line with it after dns")
        << QByteArray("hosts: files tarnwick dns\npasswd: files\nhosts: files dns tarnwick\n")
        << State::AfterNetworkService;
    QTest::newRow("a later line in a comment")
        << QByteArray("hosts: files tarnwick dns\n# hosts: files dns\n") << State::Covered;
    // Leading blanks and capitals do not hide the line. It counts as the last one, and with
    // neither tarnwick, dns nor resolve on it the state is LineNotEdited.
    QTest::newRow("a later line indented, in capitals")
        << QByteArray("hosts: files tarnwick dns\n  HOSTS: files myhostname\n")
        << State::LineNotEdited;
}

void TestResolverModuleStatus::theLastHostsLineCounts()
{
    QFETCH(QByteArray, nsswitch);
    QFETCH(State, state);
    // Replaces init()'s file whole, so the row's lines are the only ones there.
    write(QStringLiteral("/etc/nsswitch.conf"), nsswitch);
    QCOMPARE(ResolverModuleStatus(setup()).state(), state);
}

// The package installed or removed while Tarnwick runs: the next refresh says so, once.
void TestResolverModuleStatus::refreshTellsAChangeOnce()
{
    // Holds the full path, for QFile::remove(); write() below adds the root itself and so gets the
    // path without it.
    const QString module =
        root_->path() + QStringLiteral("/lib/x86_64-linux-gnu/libnss_tarnwick.so.2");
    // Removed before the status is created, so that it starts at NotInstalled and has a change to
    // tell later.
    QVERIFY(QFile::remove(module));
    ResolverModuleStatus status(setup());
    QSignalSpy changed(&status, &ResolverModuleStatus::stateChanged);
    QCOMPARE(status.state(), State::NotInstalled);

    // Nothing changed on disk since the constructor looked, so a refresh must stay silent.
    status.refresh();
    QCOMPARE(changed.size(), 0);

    write(QStringLiteral("/lib/x86_64-linux-gnu/libnss_tarnwick.so.2"), "module");
    status.refresh();
    QCOMPARE(changed.size(), 1);
    QCOMPARE(status.state(), State::Covered);
    // The new state is now the known one: a second refresh on the same files adds no signal.
    status.refresh();
    QCOMPARE(changed.size(), 1);
}

// Checks the setup for the real system, which the other tests replace with their own. It relies on
// this test program itself being run from the build tree.
void TestResolverModuleStatus::systemSetupKnowsABuildTree()
{
    const ResolverModuleStatus::Setup fromHere =
        ResolverModuleStatus::systemSetup(QCoreApplication::applicationFilePath());
    QVERIFY(fromHere.runsFromBuildTree);
    QCOMPARE(fromHere.listOwner, uid_t(0));
    QVERIFY(fromHere.root.isEmpty());
    // Without this check an empty list would pass, as the loop below would have nothing to look
    // at.
    QVERIFY(!fromHere.moduleFolders.isEmpty());
    for (const QString &folder : fromHere.moduleFolders)
        QVERIFY2(folder.startsWith(QLatin1Char('/')), qPrintable(folder));
}

// No window system is needed, but the QCoreApplication this creates is: applicationFilePath()
// above depends on it.
QTEST_GUILESS_MAIN(TestResolverModuleStatus)
#include "tst_resolvermodulestatus.moc"
