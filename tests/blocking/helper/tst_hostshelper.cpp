// SPDX-FileCopyrightText: 2026 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

// Runs the real tarnwick-hosts-helper as a child process against hosts files in temporary
// directories, and checks the files it leaves, its exit status and its one line of complaint.

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include "BlockedListLimits.h"

#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

namespace {

// A case starts from a hosts file in a temporary directory made fresh by init(), passes site names
// to the helper on standard input, and compares bytes, inode, directory entries and record
// afterwards. Plain runs go through run() or runWithState(); start() and startStopped() leave a
// run at a pause or a named step, so that the case can signal it, edit the file or start a rival
// meanwhile. What an elevated run does to /etc, /run and /var/lib is shown by inNamespace(), whose
// script's output is compared whole. Where root or a kernel feature is lacking, such cases skip
// themselves.
const QString helperPath = QStringLiteral(TARNWICK_HOSTS_HELPER);
// Milliseconds, as decimal text, that a helper waits between writing the new file and putting it
// in place. start() sets it so that a case can act in that gap; a run with PKEXEC_UID set is
// expected to ignore it, which systemHostsFileAndCacheFlush() checks.
const char *const pauseVariable = "TARNWICK_HELPER_TEST_PAUSE_BEFORE_RENAME_MS";
// Used as uid and as gid of the unprivileged user. The shell scripts and setpriv commands spell
// 65534 out, so a change here has to be made there as well.
constexpr int nobody = 65534;

// How a finished run ended. The -1 is what run() hands back when the helper timed out or died of a
// signal, so a comparison with an expected exit status cannot pass by accident.
struct Outcome
{
    int status = -1;
    QByteArray complaint;
};

// A missing or unreadable file gives a marker text and not an empty array, so that a vanished file
// cannot pass for an emptied one in a comparison.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// Truncates and writes in place, so an existing file keeps its inode, its hard links and a mount
// on it. By default a failing QVERIFY here marks the test failed but returns from this function
// alone: the caller goes on with its next line.
void writeFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(content), content.size());
}

// Uses lstat, so that a symbolic link is described itself and not its target. When the call fails
// the fields stay zero, which matches no inode a case has noted before.
struct stat statOf(const QString &path)
{
    struct stat status = {};
    lstat(QFile::encodeName(path).constData(), &status);
    return status;
}

// Everything in `dir`, hidden files included: temporary and lock files must not stay there.
QStringList entries(const QString &dir)
{
    // QDir::System brings in dangling links and special files, which unwritableTargets() counts
    // on. The order by name lets callers compare the result with a fixed list.
    return QDir(dir).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// Recognises the file a run writes beside the hosts file before the rename by its name's
// beginning, since the rest of the name differs from run to run.
bool hasTemporary(const QString &dir)
{
    const QStringList names = entries(dir);
    return std::any_of(names.begin(), names.end(), [](const QString &name) {
        return name.startsWith(QLatin1String(".tarnwick-hosts"));
    });
}

// Polls until a running helper has made its new file, which tells the caller that the run is past
// its reading and inside its edit. The look is repeated every half millisecond for up to 10 s; the
// caller has to give the helper a pause long enough for the file to be seen before the rename
// takes it away.
bool waitForTemporary(const QString &dir)
{
    QElapsedTimer clock;
    clock.start();
    while (!hasTemporary(dir)) {
        if (clock.elapsed() > 10000)
            return false;
        QThread::usleep(500);
    }
    return true;
}

// The test's own environment without the two variables that would change a run: an inherited
// PKEXEC_UID would make the helper refuse the path options, and an inherited pause would upset the
// timings. With pauseMs at 0 the pause variable stays absent and is not set to 0.
QProcessEnvironment helperEnvironment(int pauseMs = 0)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("PKEXEC_UID"));
    environment.remove(QString::fromLatin1(pauseVariable));
    if (pauseMs > 0)
        environment.insert(QString::fromLatin1(pauseVariable), QString::number(pauseMs));
    return environment;
}

// `count` distinct names "<stem><i>.example", one per line.
QByteArray nameList(const char *stem, int count)
{
    // With the stem "old" and a count of 2 the result is "old0.example\nold1.example\n". The index
    // is not padded, so lines grow from one digit to more, which matters where a case counts
    // bytes.
    QByteArray names;
    for (int i = 0; i < count; ++i)
        names += stem + QByteArray::number(i) + ".example\n";
    return names;
}

// Turns a list as the helper reads it into the lines a block appends with LF endings, in the same
// order. It neither lowers case nor drops repeats, so callers pass names that need neither.
QByteArray blockLines(const QByteArray &names)
{
    QByteArray lines;
    for (const QByteArray &name : names.split('\n')) {
        // The split leaves an empty piece after the final line break; without this test it would
        // become a line with an address and no name.
        if (!name.isEmpty())
            lines += "0.0.0.0 " + name + '\n';
    }
    return lines;
}

// A valid name of exactly `length` (15 to 253) bytes, distinct for each `index` below 10^6.
QByteArray nameOfLength(int index, int length)
{
    // 15 bytes are fixed: "n" and six digits make 7, ".example" makes 8. The rest is filled from
    // groups of 64 bytes, a dot and a label of 63. For a length of 83 the middle is 68, so one
    // group and 4 bytes over: 7 + 4 + 64 + 8 = 83.
    const int middle = length - 15;
    const int extra = middle % 64;
    QByteArray name = "n" + QByteArray::number(index).rightJustified(6, '0');
    // The first label already has 7 characters, so up to 56 more keep it within the 63 a label may
    // have. With 57 or more left over the bytes go into a label of their own further down.
    if (extra <= 56)
        name += QByteArray(extra, 'x');
    for (int i = 0; i < middle / 64; ++i)
        name += '.' + QByteArray(63, 'a');
    // The dot counts as one of the left-over bytes, hence the - 1. For 57 bytes this adds a dot
    // and a 56-character label, and the largest remainder, 63, gives a label of 62.
    if (extra > 56)
        name += '.' + QByteArray(extra - 1, 'b');
    return name + ".example";
}

// A tmpfs mounted on `path` for as long as this lives; `error` says why not when it is not.
struct SmallFileSystem
{
    // The member is spelled this->path because the parameter of the same name hides it and is a
    // QString. A failed mount is no test failure: the reason goes into error and the caller skips
    // with it.
    SmallFileSystem(const QString &path, const char *options) : path(QFile::encodeName(path))
    {
        if (mount("tmpfs", this->path.constData(), "tmpfs", 0, options) != 0)
            error = QStringLiteral("cannot mount a tmpfs here: %1")
                        .arg(QString::fromLocal8Bit(strerror(errno)));
    }
    // Unmounts only what the constructor mounted. An instance is a local of its test, so this runs
    // before cleanup() deletes the directory that carries the mount; detaching works even when a
    // file on it is still open.
    ~SmallFileSystem()
    {
        if (error.isEmpty())
            umount2(path.constData(), MNT_DETACH);
    }
    // Kept in the file system's encoding, as both mount and umount2 take it.
    QByteArray path;
    QString error;
};

} // namespace

// Qt Test makes one object for the whole program and calls the private slots in turn. The members
// are therefore shared by the cases, and init() and cleanup() around each row are what keeps one
// case's files from the next.
class TestHostsHelper : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    // Qt Test pairs these by name: X_data() fills a table once, then X() runs for every row with
    // init() before and cleanup() after. The data functions run before init(), so they must not
    // use the paths that init() sets.
    void names_data();
    void names();
    void inputBounds_data();
    void inputBounds();
    void usage_data();
    void usage();
    void pkexecRefusesPaths_data();
    void pkexecRefusesPaths();
    void unwritableTargets_data();
    void unwritableTargets();

    void edits_data();
    void edits();
    void blockTwiceChangesNothing();
    void symlinkKeptTargetReplaced();
    void ownerModeAndAttributesKept_data();
    void ownerModeAndAttributesKept();

    void helpersAtOnceWaitForTheLock();
    void manyHelpersAtOnceLoseNothing();
    void killedAtRandomMomentsLeavesOldOrNew();
    void fullDiskKeepsOldFile();
    void outsideEditDuringRunIsKept_data();
    void outsideEditDuringRunIsKept();
    void systemHostsFileAndCacheFlush();
    void systemResolverFollowsTheFile();

    void recordKeepsExactlyTheAddedNames();
    void recordIsBounded();
    void recordIsPrivate();
    void stateDirectoryMustBePrivate_data();
    void stateDirectoryMustBePrivate();
    void rewrittenInPlace_data();
    void rewrittenInPlace();
    void failedDirectorySyncIsAWarning();
    void fileReplacedBeforeAnInPlaceRewriteIsReadAgain();
    void terminalStopsDoNotHoldTheLock();
    void staleStateFilesAreRemoved();
    void squatterCannotStallOrRedirect();
    void rootStateRefusedWhenOthersCouldChangeIt_data();
    void rootStateRefusedWhenOthersCouldChangeIt();

    void stopsNeverLeaveTheRecordBehind_data();
    void stopsNeverLeaveTheRecordBehind();
    void callerLimitsDoNotReachTheRun_data();
    void callerLimitsDoNotReachTheRun();
    void fullRecordDirectoryChangesNothing();
    void linesOfOthersStay();
    void systemNamesNeedAnAdministrator_data();
    void systemNamesNeedAnAdministrator();
    void neededNamesLeaveTheRestOfAListBlocked();
    void aptConfigurationIsTheSystemsOwn_data();
    void aptConfigurationIsTheSystemsOwn();
    void boundIsPerUser();
    void boundIsMachineWide();
    void recordPastTheBoundIsListedWithinIt();
    void adoptTakesOverListedLines_data();
    void adoptTakesOverListedLines();
    void adoptOfManyNamesCompletes();

    void domainListFollowsTheRecord_data();
    void domainListFollowsTheRecord();
    void domainListNeverOutlivesItsLines_data();
    void domainListNeverOutlivesItsLines();
    void domainListRefusesOthersPaths_data();
    void domainListRefusesOthersPaths();

    void callerContextDoesNotReachTheRun_data();
    void callerContextDoesNotReachTheRun();
    void frozenCallerHoldsNoOne();
    void elevatedRunsFindRootsHierarchy_data();
    void elevatedRunsFindRootsHierarchy();
    void othersControlGroupsAreNotEntered_data();
    void othersControlGroupsAreNotEntered();
    void stalledHolderDelaysOthersBriefly();
    void cutInPlaceRewriteLeavesWholeLines_data();
    void cutInPlaceRewriteLeavesWholeLines();

private:
    // Runs the helper to its end with exactly these arguments. Without a state directory among
    // them the run keeps no record that a case could look at, which the cases about the file alone
    // are content with.
    Outcome run(const QStringList &arguments, const QByteArray &input,
                const QProcessEnvironment &environment = helperEnvironment());
    // For cases about the hosts file alone. An unblock run this way takes out lines by their text,
    // as the rows of edits_data() show, where a run with a state directory takes out recorded
    // lines only.
    Outcome run(const QString &action, const QByteArray &input)
    {
        return run({action, QStringLiteral("--hosts-file"), hostsPath_}, input);
    }
    // For cases about the record: the state directory makes the helper remember which lines it
    // added. A case has to use this form for all of its runs, or a line added by a run without it
    // is unknown to the later ones.
    Outcome runWithState(const QString &action, const QByteArray &input)
    {
        return run({action, QStringLiteral("--hosts-file"), hostsPath_,
                    QStringLiteral("--state-dir"), stateDir()},
                   input);
    }
    // Outside the hosts file's directory, so the record and lock do not show up in
    // entries(hostsDir_). init() does not create it: the first run with a state directory does,
    // unless the case made something there itself.
    QString stateDir() const { return dir_->filePath(QStringLiteral("state")); }
    // The record's content; it is the only blocked-names file in the state directory.
    QByteArray record() const;
    // Runs `script` as root in a private mount namespace where /etc is the hosts file's
    // directory, /run and /var/lib are empty and no control group hierarchy shows: "$1" is the
    // helper, "$2" the names file. The script prints "ready" once its set-up holds; its other
    // output is returned.
    // "$4" and on are `arguments`.
    QByteArray inNamespace(const QString &script, const QByteArray &names,
                           const QStringList &arguments = {});
    // Starts `command` (a wrapper, then the helper and its arguments) with `environment`
    // and returns once the helper says it stopped at `step`.
    bool startStopped(QProcess &process, const QStringList &command, const QByteArray &input,
                      const QProcessEnvironment &environment, const QString &step);
    // Starts a helper on the hosts file that the caller waits for.
    void start(QProcess &process, const QString &action, const QByteArray &input, int pauseMs = 0);

    // Owns everything a case writes. It is replaced by init() and emptied by cleanup(), so a path
    // derived from it is good for one row only.
    std::unique_ptr<QTemporaryDir> dir_;
    // Also stands for /etc inside inNamespace(), and for the etc of a sandbox root when the case
    // passes dir_ as --root.
    QString hostsDir_;
    QString hostsPath_;
    // Numbers the input files, so that a second run of the same case does not overwrite the file
    // an earlier helper may still be reading. It need not go back to 0, as the directory is new
    // for each row.
    int inputs_ = 0;
};

// Creates the directories but no hosts file, since some cases need it missing, linked or mounted.
// Each case writes the content it starts from.
void TestHostsHelper::init()
{
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
    // The hosts file alone in its directory, so that anything left beside it shows.
    hostsDir_ = dir_->filePath(QStringLiteral("etc"));
    QVERIFY(QDir().mkpath(hostsDir_));
    hostsPath_ = hostsDir_ + QStringLiteral("/hosts");
}

// Deletes the directory tree. It runs after a failed or skipped row too, so mounts and helpers of
// a case must be undone by the case itself, with a guard or a destructor, before this is reached.
void TestHostsHelper::cleanup()
{
    dir_.reset();
}

// The names come from a file and not a pipe, so a helper that exits before it has read its input,
// as for a usage error, cannot leave the test stuck or failing on a write.
Outcome TestHostsHelper::run(const QStringList &arguments, const QByteArray &input,
                             const QProcessEnvironment &environment)
{
    QProcess process;
    const QString inputPath = dir_->filePath(QStringLiteral("input%1").arg(inputs_++));
    writeFile(inputPath, input);
    process.setProcessEnvironment(environment);
    process.setStandardInputFile(inputPath);
    process.start(helperPath, arguments);
    // A helper that hangs or dies of a signal yields the default Outcome with status -1. One that
    // is still running is killed by the destructor of the local QProcess.
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit)
        return {};
    return {process.exitCode(), process.readAllStandardError()};
}

// The counterpart of run() for cases that act while the helper works: it returns as soon as the
// process exists. The caller owns the QProcess and has to wait for its end before it looks at the
// file. A pauseMs above 0 holds the helper between writing the new file and the rename.
void TestHostsHelper::start(QProcess &process, const QString &action, const QByteArray &input,
                            int pauseMs)
{
    const QString inputPath = dir_->filePath(QStringLiteral("input%1").arg(inputs_++));
    writeFile(inputPath, input);
    process.setProcessEnvironment(helperEnvironment(pauseMs));
    process.setStandardInputFile(inputPath);
    process.start(helperPath, {action, QStringLiteral("--hosts-file"), hostsPath_});
    // Tells that the program runs, not that it has read anything or holds the lock. Cases that
    // need this wait for the temporary file next.
    QVERIFY(process.waitForStarted());
}

// A complaint is one line that names the program.
#define VERIFY_ONE_LINE(complaint)                                                                 \
    do {                                                                                           \
        QVERIFY2((complaint).startsWith("tarnwick-hosts-helper: ") &&                              \
                     (complaint).count('\n') == 1 && (complaint).endsWith('\n'),                   \
                 (complaint).constData());                                                         \
    } while (false)

void TestHostsHelper::names_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QByteArray>("added");     // when accepted
    QTest::addColumn<QByteArray>("complaint"); // when refused

    const QString block = QStringLiteral("block");
    const QByteArray label63(63, 'a');
    // 63 + 1 + 63 + 1 + 63 + 1 + 61 = 253 characters, the longest name accepted. Adding one more
    // "d" gives 254 while the last label has only 62, so the row for it can fail on the total
    // length alone.
    const QByteArray name253 = label63 + '.' + label63 + '.' + label63 + '.' + QByteArray(61, 'd');

    QTest::newRow("plain") << block << QByteArray("example.com\n")
                           << QByteArray("0.0.0.0 example.com\n") << QByteArray();
    QTest::newRow("upper case is lowered")
        << block << QByteArray("WWW.Example.COM\n") << QByteArray("0.0.0.0 www.example.com\n")
        << QByteArray();
    QTest::newRow("punycode") << block << QByteArray("xn--bcher-kva.example\n")
                              << QByteArray("0.0.0.0 xn--bcher-kva.example\n") << QByteArray();
    QTest::newRow("digits and inner hyphens")
        << block << QByteArray("a-1.2b.example\n") << QByteArray("0.0.0.0 a-1.2b.example\n")
        << QByteArray();
    // The end of the input ends the last name as a line break would.
    QTest::newRow("no final line break") << block << QByteArray("example.com")
                                         << QByteArray("0.0.0.0 example.com\n") << QByteArray();
    QTest::newRow("63-character label")
        << block << QByteArray(label63 + ".com\n") << QByteArray("0.0.0.0 " + label63 + ".com\n")
        << QByteArray();
    QTest::newRow("253-character name") << block << QByteArray(name253 + '\n')
                                        << QByteArray("0.0.0.0 " + name253 + '\n') << QByteArray();
    // Names are compared after lowering, so "A.COM" repeats "a.com". The first appearance decides
    // the place: a.com comes before b.com in the file.
    QTest::newRow("repeats and case variants once")
        << block << QByteArray("a.com\nb.com\nA.COM\na.com\n")
        << QByteArray("0.0.0.0 a.com\n0.0.0.0 b.com\n") << QByteArray();
    // An empty list is a valid one: status 0, no complaint, and a file that stays as it was.
    QTest::newRow("no input") << block << QByteArray() << QByteArray() << QByteArray();

    // Makes a row for a block that must fail, with an empty "added" and a non-empty "complaint";
    // names() tells the two kinds of row apart by the latter. The text is a part of the complaint,
    // not the whole of it.
    const auto refused = [&](const char *tag, const QByteArray &input, const char *complaint) {
        QTest::newRow(tag) << block << input << QByteArray() << QByteArray(complaint);
    };
    refused("empty line", "a.com\n\nb.com\n", "line 2: \"\" is empty");
    refused("space", "exa mple.com\n", "\"exa mple.com\" contains a space");
    refused("two names on a line", "a.com b.com\n", "\"a.com b.com\" contains a space");
    refused("tab", "a.com\tx\n", "\"a.com\\tx\" contains a tab");
    // The length is given because the string would otherwise end at its NUL byte: five characters,
    // the NUL, "x" and the line break make 8. The complaint must show the byte escaped, as an
    // escape or NUL written raw would reach the caller's terminal.
    refused("NUL", QByteArray("a.com\0x\n", 8), "\"a.com\\0x\" contains a NUL byte");
    // A CR is not dropped from the input, although the hosts file itself may have CRLF endings. A
    // list with Windows line ends is refused, not half understood.
    refused("CR of a CRLF line", "a.com\r\n", "\"a.com\\r\" contains a carriage return");
    refused("other control byte", "a\x1b.com\n", "\"a\\x1b.com\" contains a control character");
    refused("non-ASCII", "bücher.de\n", "\"b\\xc3\\xbccher.de\" contains a non-ASCII byte");
    refused("underscore", "under_score.com\n", "\"under_score.com\" contains '_'");
    refused("quote is escaped", "a\".com\n", "\"a\\\".com\" contains '\"'");
    refused("trailing dot", "example.com.\n", "\"example.com.\" ends with a dot");
    refused("leading dot", ".example.com\n", "\".example.com\" starts with a dot");
    refused("empty label", "a..com\n", "\"a..com\" has an empty label");
    refused("hyphen first", "-a.com\n", "\"-a.com\" has a label that starts or ends with a hyphen");
    refused("hyphen last", "a-.com\n", "\"a-.com\" has a label that starts or ends with a hyphen");
    // No name is quoted in the expected text of this row and the next: it pins the reason only.
    refused("64-character label", QByteArray(QByteArray(64, 'a') + ".com\n"),
            "has a label longer than 63 characters");
    refused("254-character name", QByteArray(name253 + "d\n"), "is longer than 253 characters");
    refused("no dot", "example\n", "\"example\" has no dot");
    refused("IPv4 address", "1.2.3.4\n", "\"1.2.3.4\" is an IP address");
    refused("numeric last label", "example.123\n", "\"example.123\" is an IP address");
    // Address parsers of the inet_aton kind read "1.0x1" as a number in parts, so a last label in
    // hex counts as numeric too. Refusing on digits alone would let this one pass.
    refused("address in hex parts", "1.0x1\n", "\"1.0x1\" is an IP address");
    refused("IPv6 address", "::1\n", "\"::1\" contains ':'");
    refused("localhost", "localhost\n", "\"localhost\" is a localhost name");
    refused("under localhost", "app.LocalHost\n", "\"app.LocalHost\" is a localhost name");
    // The line number counts from 1, and one bad name refuses the whole list: the two good ones
    // before it must not be in the file, which names() checks by comparing it with its old
    // content.
    refused("a bad name after good ones", "good.com\nfine.org\nbad_name.com\n",
            "line 3: \"bad_name.com\" contains '_'");
    // kept.example has a line in the file that names() sets up. Were the names applied while they
    // are read, that line would be gone by the time the second one is refused.
    QTest::newRow("unblock refuses too")
        << QStringLiteral("unblock") << QByteArray("kept.example\nbad..example\n") << QByteArray()
        << QByteArray("line 2: \"bad..example\" has an empty label");
}

// One body for accepted and refused rows. An accepted list must leave the old bytes followed by
// the new lines and no word on standard error; a refused one must end with status 65 and one line
// of complaint.
void TestHostsHelper::names()
{
    QFETCH(QString, action);
    QFETCH(QByteArray, input);
    QFETCH(QByteArray, added);
    QFETCH(QByteArray, complaint);
    const QByteArray before = "127.0.0.1 localhost\n0.0.0.0 kept.example\n";
    writeFile(hostsPath_, before);
    // Taken before the run, so that a refused row can show that the file was not even replaced by
    // an identical copy.
    const ino_t inode = statOf(hostsPath_).st_ino;

    const Outcome outcome = run(action, input);

    if (complaint.isEmpty()) {
        QCOMPARE(outcome.status, 0);
        QCOMPARE(outcome.complaint, QByteArray());
        QCOMPARE(readFile(hostsPath_), before + added);
    } else {
        QCOMPARE(outcome.status, 65);
        VERIFY_ONE_LINE(outcome.complaint);
        QVERIFY2(outcome.complaint.contains(complaint), outcome.complaint.constData());
        QCOMPARE(readFile(hostsPath_), before);
        // A rewrite through a new file and a rename would give another inode although the bytes
        // are the same.
        QCOMPARE(statOf(hostsPath_).st_ino, inode);
    }
    // Holds for both kinds of row: neither a finished nor a refused run may leave a lock or a
    // half-written file in the directory.
    QCOMPARE(entries(hostsDir_), QStringList{QStringLiteral("hosts")});
}

// Each bound is tried at its exact value, which must pass, and one step above, which must not. The
// two bounds are kept apart: the rows about size stay below the count of names, and the rows about
// the count stay well below 8 MiB.
void TestHostsHelper::inputBounds_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<int>("lines");
    QTest::addColumn<QByteArray>("complaint");

    // The longest of these lines, "n99999.example" and its break, has 15 bytes, so the list stays
    // under 1.5 MB and only the number of names can be at fault.
    const QByteArray hundredThousand = nameList("n", 100000);
    QTest::newRow("100,000 names") << hundredThousand << 100000 << QByteArray();
    QTest::newRow("100,001 names")
        << QByteArray(hundredThousand + "one.more\n") << 0 << QByteArray("more than 100000 names");

    // 99,864 lines of 84 bytes and one of 32: 8 MiB exactly, fewer than 100,000 names.
    QByteArray eightMiB;
    // One byte more than the bound, as much as the largest row needs.
    eightMiB.reserve(8 * 1024 * 1024 + 1);
    int count = 0;
    for (; count < 99864; ++count)
        eightMiB += nameOfLength(count, 83) + '\n';
    // 99,864 x 84 = 8,388,576, and 31 characters with a line break are the missing 32: 8,388,608
    // bytes. count is 99,864 here, one past the last index used, so this name is distinct and the
    // row has count + 1 = 99,865 lines.
    const QByteArray lastName = nameOfLength(count, 31);
    QTest::newRow("8 MiB") << QByteArray(eightMiB + lastName + '\n') << count + 1 << QByteArray();
    QTest::newRow("8 MiB and a byte")
        << QByteArray(eightMiB + lastName + "x\n") << 0 << QByteArray("more than 8 MiB");
    // The bytes up to the last line break are exactly 8 MiB, and a lone "x" follows. That name has
    // no dot either, but the complaint has to be about the size.
    QTest::newRow("8 MiB and a byte, no line break")
        << QByteArray(eightMiB + lastName + "\nx") << 0 << QByteArray("more than 8 MiB");
}

// Comparing two files of several MiB would print little of use on a failure, so an accepted row is
// checked by its number of lines and its last line.
void TestHostsHelper::inputBounds()
{
    QFETCH(QByteArray, input);
    QFETCH(int, lines);
    QFETCH(QByteArray, complaint);
    const QByteArray before = "127.0.0.1 localhost\n";
    writeFile(hostsPath_, before);

    const Outcome outcome = run(QStringLiteral("block"), input);

    if (complaint.isEmpty()) {
        QCOMPARE(outcome.status, 0);
        const QByteArray after = readFile(hostsPath_);
        // One more than the names given, for the localhost line that was there.
        QCOMPARE(after.count('\n'), lines + 1);
        // The input ends with a line break, so its last name is at lines - 1 and the element after
        // it is empty. Finding it at the very end shows that the list was not cut short.
        QVERIFY(after.endsWith("0.0.0.0 " + input.split('\n').at(lines - 1) + '\n'));
    } else {
        QCOMPARE(outcome.status, 65);
        VERIFY_ONE_LINE(outcome.complaint);
        QVERIFY2(outcome.complaint.contains(complaint), outcome.complaint.constData());
        QCOMPARE(readFile(hostsPath_), before);
    }
}

void TestHostsHelper::usage_data()
{
    QTest::addColumn<QStringList>("arguments");
    const QString file = QStringLiteral("--hosts-file");
    const QString path = QStringLiteral("HOSTS");
    QTest::newRow("nothing") << QStringList();
    QTest::newRow("no action") << QStringList{file, path};
    QTest::newRow("unknown action") << QStringList{QStringLiteral("add"), file, path};
    QTest::newRow("two actions") << QStringList{QStringLiteral("block"), QStringLiteral("unblock"),
                                                file, path};
    QTest::newRow("file without path") << QStringList{QStringLiteral("block"), file};
    QTest::newRow("empty path") << QStringList{QStringLiteral("block"), file, QString()};
    QTest::newRow("file twice") << QStringList{QStringLiteral("block"), file, path, file, path};
    QTest::newRow("extra argument")
        << QStringList{QStringLiteral("unblock"), file, path, QStringLiteral("more")};
    QTest::newRow("state directory without path")
        << QStringList{QStringLiteral("block"), QStringLiteral("--state-dir")};
    QTest::newRow("release with a name")
        << QStringList{QStringLiteral("release"), QStringLiteral("a.com"), file, path};
    QTest::newRow("site as argument")
        << QStringList{QStringLiteral("block"), QStringLiteral("a.com"), file, path};
}

void TestHostsHelper::usage()
{
    QFETCH(QStringList, arguments);
    arguments.replaceInStrings(QStringLiteral("HOSTS"), hostsPath_);
    // Has the very line that the input names. A wrongly accepted unblock would remove it, and a
    // wrongly accepted release might too, so the comparison at the end means something for those
    // rows.
    const QByteArray before = "127.0.0.1 localhost\n0.0.0.0 a.com\n";
    writeFile(hostsPath_, before);

    const Outcome outcome = run(arguments, "a.com\n");

    // 64 is expected for wrong arguments, apart from the 65 for refused names, so that a caller
    // can tell its own mistake from the user's.
    QCOMPARE(outcome.status, 64);
    VERIFY_ONE_LINE(outcome.complaint);
    QCOMPARE(readFile(hostsPath_), before);
}

void TestHostsHelper::pkexecRefusesPaths_data()
{
    QTest::addColumn<QString>("option");
    QTest::newRow("hosts file") << QStringLiteral("--hosts-file");
    QTest::newRow("state directory") << QStringLiteral("--state-dir");
}

// PKEXEC_UID in the environment is what makes the helper take the run for an elevated one. Such a
// run may work on the system's own paths only, since its caller chooses the arguments.
void TestHostsHelper::pkexecRefusesPaths()
{
    QFETCH(QString, option);
    const QByteArray before = "127.0.0.1 localhost\n";
    writeFile(hostsPath_, before);
    QProcessEnvironment environment = helperEnvironment();
    environment.insert(QStringLiteral("PKEXEC_UID"), QStringLiteral("1000"));

    // A refused name as well: a helper that wrongly went on to /etc/hosts stops at it.
    const Outcome outcome =
        run({QStringLiteral("block"), option,
             option == QLatin1String("--hosts-file") ? hostsPath_ : dir_->path()},
            "bad_name.example\n", environment);

    QCOMPARE(outcome.status, 64);
    VERIFY_ONE_LINE(outcome.complaint);
    // The complaint has to name the option that was refused; a complaint about the name in the
    // input would mean that the option got past.
    QVERIFY(outcome.complaint.contains(option.toLatin1()));
    QCOMPARE(readFile(hostsPath_), before);
}

void TestHostsHelper::unwritableTargets_data()
{
    QTest::addColumn<QString>("target");
    QTest::newRow("missing file") << QStringLiteral("missing");
    QTest::newRow("directory") << QStringLiteral("subdir");
    QTest::newRow("dangling link") << QStringLiteral("dangling");
}

void TestHostsHelper::unwritableTargets()
{
    QFETCH(QString, target);
    // Both obstacles are made for every row, so the listing at the end is the same whichever the
    // helper was pointed at.
    QVERIFY(QDir(hostsDir_).mkdir(QStringLiteral("subdir")));
    QVERIFY(QFile::link(QStringLiteral("nowhere"), hostsDir_ + QStringLiteral("/dangling")));

    // "missing" was not created: the helper edits a hosts file and does not make one. The expected
    // listing has no new entry for it, nor for the "nowhere" that the dangling link names.
    const Outcome outcome =
        run({QStringLiteral("block"), QStringLiteral("--hosts-file"), hostsDir_ + '/' + target},
            "a.com\n");

    QCOMPARE(outcome.status, 74);
    VERIFY_ONE_LINE(outcome.complaint);
    QCOMPARE(entries(hostsDir_),
             (QStringList{QStringLiteral("dangling"), QStringLiteral("subdir")}));
}

void TestHostsHelper::edits_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QByteArray>("after");

    const QString block = QStringLiteral("block");
    const QString unblock = QStringLiteral("unblock");
    // Lines that mention x.com but are not its block line: block adds it, unblock keeps them.
    const QByteArray lookalikes = "# 0.0.0.0 x.com\n"
                                  "0.0.0.0 x.com extra\n"
                                  "0.0.0.0  x.com\n"
                                  "0.0.0.0\tx.com\n"
                                  " 0.0.0.0 x.com\n"
                                  "0.0.0.0 notx.com\n"
                                  "0.0.0.0 x.com.au\n"
                                  "127.0.0.1 x.com\n"
                                  "0.0.0.0 x.com\r\r\n";

    // With no line to take the ending from, LF is used.
    QTest::newRow("block into an empty file")
        << block << QByteArray() << QByteArray("a.com\n") << QByteArray("0.0.0.0 a.com\n");
    // The missing break is added first. Otherwise the new text would run on from "localhost" and
    // spoil that line.
    QTest::newRow("block after a last line without break")
        << block << QByteArray("127.0.0.1 localhost") << QByteArray("a.com\n")
        << QByteArray("127.0.0.1 localhost\n0.0.0.0 a.com\n");
    QTest::newRow("block keeps CRLF")
        << block << QByteArray("127.0.0.1 localhost\r\n::1 localhost\r\n")
        << QByteArray("a.com\nb.com\n")
        << QByteArray("127.0.0.1 localhost\r\n::1 localhost\r\n0.0.0.0 a.com\r\n0.0.0.0 b.com\r\n");
    QTest::newRow("block keeps CRLF after a last line without break")
        << block << QByteArray("127.0.0.1 localhost\r\n::1 localhost") << QByteArray("a.com\n")
        << QByteArray("127.0.0.1 localhost\r\n::1 localhost\r\n0.0.0.0 a.com\r\n");
    // A file with mixed endings gets the ending of its first line for what is appended, and the
    // existing lines keep the one they have.
    QTest::newRow("block goes by the first line ending")
        << block << QByteArray("127.0.0.1 localhost\n::1 localhost\r\n") << QByteArray("a.com\n")
        << QByteArray("127.0.0.1 localhost\n::1 localhost\r\n0.0.0.0 a.com\n");
    QTest::newRow("block with the line there")
        << block << QByteArray("0.0.0.0 a.com\n# end\n") << QByteArray("a.com\n")
        << QByteArray("0.0.0.0 a.com\n# end\n");
    QTest::newRow("block with the line there in CRLF")
        << block << QByteArray("0.0.0.0 a.com\r\n") << QByteArray("A.com\n")
        << QByteArray("0.0.0.0 a.com\r\n");
    // Nothing is missing, so not even the absent final break is added: the file stays untouched.
    QTest::newRow("block with the line there, no final break")
        << block << QByteArray("# start\n0.0.0.0 a.com") << QByteArray("a.com\n")
        << QByteArray("# start\n0.0.0.0 a.com");
    // Host names do not depend on case, so a line written as Example.COM already blocks the name.
    // A second line in lower case would do nothing more.
    QTest::newRow("block with the line there in another case")
        << block << QByteArray("0.0.0.0 Example.COM\n") << QByteArray("example.com\n")
        << QByteArray("0.0.0.0 Example.COM\n");
    // The order of the input is kept among the lines added: a.com and then c.com, both after the
    // old b.com line.
    QTest::newRow("block adds only the missing lines")
        << block << QByteArray("0.0.0.0 b.com\n") << QByteArray("a.com\nb.com\nc.com\n")
        << QByteArray("0.0.0.0 b.com\n0.0.0.0 a.com\n0.0.0.0 c.com\n");
    QTest::newRow("block beside lookalikes") << block << lookalikes << QByteArray("x.com\n")
                                             << QByteArray(lookalikes + "0.0.0.0 x.com\n");

    // The line is there twice, before and after the lookalikes. Both go, and everything between
    // them stays byte for byte.
    QTest::newRow("unblock exactly the lines")
        << unblock << QByteArray("0.0.0.0 x.com\n" + lookalikes + "0.0.0.0 x.com\n0.0.0.0 y.com\n")
        << QByteArray("x.com\n") << QByteArray(lookalikes + "0.0.0.0 y.com\n");
    // The CR belongs to the line ending: taking out the text alone would leave a stray "\r\n"
    // behind.
    QTest::newRow("unblock a CRLF line whole")
        << unblock << QByteArray("127.0.0.1 localhost\r\n0.0.0.0 x.com\r\n# end\r\n")
        << QByteArray("x.com\n") << QByteArray("127.0.0.1 localhost\r\n# end\r\n");
    QTest::newRow("unblock a last line without break")
        << unblock << QByteArray("127.0.0.1 localhost\n0.0.0.0 x.com") << QByteArray("x.com\n")
        << QByteArray("127.0.0.1 localhost\n");
    // absent.com has no line, which is no error. The wanted state, no such line, already holds.
    QTest::newRow("unblock several, named in upper case")
        << unblock << QByteArray("0.0.0.0 a.com\n# keep\n0.0.0.0 b.com\n0.0.0.0 c.com\n")
        << QByteArray("C.COM\nA.com\nabsent.com\n") << QByteArray("# keep\n0.0.0.0 b.com\n");
    QTest::newRow("unblock lines in another case")
        << unblock << QByteArray("0.0.0.0 Example.com\n# keep\n0.0.0.0 WWW.EXAMPLE.COM\r\n")
        << QByteArray("example.com\nwww.example.com\n") << QByteArray("# keep\n");
    QTest::newRow("unblock every line") << unblock << QByteArray("0.0.0.0 a.com\n0.0.0.0 b.com\n")
                                        << QByteArray("a.com\nb.com\n") << QByteArray();
    QTest::newRow("unblock with nothing there")
        << unblock << lookalikes << QByteArray("x.com\n") << lookalikes;
}

// Runs one edit and compares the whole file. These runs name no state directory, so an unblock
// here works by the text of the lines and not by who added them.
void TestHostsHelper::edits()
{
    QFETCH(QString, action);
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, input);
    QFETCH(QByteArray, after);
    writeFile(hostsPath_, before);
    // The inode is noted while the old file exists. The new file is made beside it, so the two
    // numbers differ at the moment of the rename and a replaced file cannot be mistaken for the
    // old one.
    const struct stat old = statOf(hostsPath_);

    const Outcome outcome = run(action, input);

    QCOMPARE(outcome.status, 0);
    QCOMPARE(outcome.complaint, QByteArray());
    QCOMPARE(readFile(hostsPath_), after);
    // A change replaces the file whole; no change leaves it alone.
    QCOMPARE(statOf(hostsPath_).st_ino != old.st_ino, before != after);
    QCOMPARE(entries(hostsDir_), QStringList{QStringLiteral("hosts")});
}

// The content alone would not show a needless rewrite with the same bytes. The inode tells of a
// replacement and the modification time, to the nanosecond, of a write in place.
void TestHostsHelper::blockTwiceChangesNothing()
{
    writeFile(hostsPath_, "127.0.0.1 localhost\n");
    const QByteArray names = "a.com\nb.com\n";
    QCOMPARE(run(QStringLiteral("block"), names).status, 0);
    const QByteArray once = readFile(hostsPath_);
    const struct stat first = statOf(hostsPath_);

    QCOMPARE(run(QStringLiteral("block"), names).status, 0);

    QCOMPARE(readFile(hostsPath_), once);
    const struct stat second = statOf(hostsPath_);
    QCOMPARE(second.st_ino, first.st_ino);
    QCOMPARE(second.st_mtim.tv_nsec, first.st_mtim.tv_nsec);
    QCOMPARE(second.st_mtim.tv_sec, first.st_mtim.tv_sec);
}

// The hosts path is a link to ../mid, which is a link to real/hosts.real. The edit has to land in
// the last file of the chain; a rename onto the hosts path itself would turn the link into a plain
// file and leave the target without the line.
void TestHostsHelper::symlinkKeptTargetReplaced()
{
    const QString realDir = dir_->filePath(QStringLiteral("real"));
    QVERIFY(QDir().mkpath(realDir));
    const QString target = realDir + QStringLiteral("/hosts.real");
    writeFile(target, "127.0.0.1 localhost\n");
    // Relative links, one leading to the other.
    const QByteArray mid = QFile::encodeName(dir_->filePath(QStringLiteral("mid")));
    const QByteArray link = QFile::encodeName(hostsPath_);
    QCOMPARE(symlink("real/hosts.real", mid.constData()), 0);
    QCOMPARE(symlink("../mid", link.constData()), 0);

    QCOMPARE(run(QStringLiteral("block"), "a.com\n").status, 0);
    QCOMPARE(readFile(target), QByteArray("127.0.0.1 localhost\n0.0.0.0 a.com\n"));
    QCOMPARE(run(QStringLiteral("unblock"), "a.com\n").status, 0);

    QCOMPARE(readFile(target), QByteArray("127.0.0.1 localhost\n"));
    char text[32] = {};
    // "../mid" has 6 bytes. readlink adds no NUL, so the buffer is zeroed first and one byte less
    // than its size is offered.
    QCOMPARE(readlink(link.constData(), text, sizeof text - 1), ssize_t(6));
    QCOMPARE(QByteArray(text), QByteArray("../mid"));
    QVERIFY(S_ISLNK(statOf(QFile::decodeName(mid)).st_mode));
    QCOMPARE(entries(hostsDir_), QStringList{QStringLiteral("hosts")});
    // The new file is written beside the real target, as a rename has to stay within one file
    // system. This directory could therefore hold leftovers as well as the link's.
    QCOMPARE(entries(realDir), QStringList{QStringLiteral("hosts.real")});
}

// The sign of "owner" packs two ids into one column: 0 is root and group root, 65534 is that user
// and that group, and -65534 is root with the group alone changed.
void TestHostsHelper::ownerModeAndAttributesKept_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("owner");
    QTest::newRow("0644 root") << 0644 << 0;
    QTest::newRow("0640 nobody") << 0640 << nobody;
    QTest::newRow("0600 nobody") << 0600 << nobody;
    QTest::newRow("0664 root, group nobody") << 0664 << -nobody;
}

void TestHostsHelper::ownerModeAndAttributesKept()
{
    QFETCH(int, mode);
    QFETCH(int, owner);
    if (geteuid() != 0)
        QSKIP("giving files away needs root");
    // For -65534 the uid becomes 0 and the gid 65534; for 65534 both are 65534.
    const uid_t uid = owner > 0 ? owner : 0;
    const gid_t gid = owner != 0 ? nobody : 0;
    writeFile(hostsPath_, "127.0.0.1 localhost\n");
    const QByteArray path = QFile::encodeName(hostsPath_);
    QCOMPARE(chown(path.constData(), uid, gid), 0);
    QCOMPARE(chmod(path.constData(), mode), 0);
    const char label[] = "kept";
    // Not every file system takes user attributes. Where this fails, the check at the end is left
    // out and the row still covers owner and mode.
    const bool attributes =
        setxattr(path.constData(), "user.tarnwick-test", label, sizeof label, 0) == 0;
    const ino_t inode = statOf(hostsPath_).st_ino;

    QCOMPARE(run(QStringLiteral("block"), "a.com\n").status, 0);

    const struct stat now = statOf(hostsPath_);
    // Shows that the file was replaced. Without this the rest would hold trivially for a file that
    // was written in place, where owner and mode stay by themselves.
    QVERIFY(now.st_ino != inode);
    QCOMPARE(int(now.st_mode & 07777), mode);
    QCOMPARE(now.st_uid, uid);
    QCOMPARE(now.st_gid, gid);
    if (attributes) {
        char copied[16] = {};
        // The value was stored with its terminating NUL, 5 bytes for "kept", so the size must be 5
        // and the zeroed buffer reads as a string.
        QCOMPARE(getxattr(path.constData(), "user.tarnwick-test", copied, sizeof copied),
                 ssize_t(sizeof label));
        QCOMPARE(QByteArray(copied), QByteArray(label));
    }
}

// The temporary file proves that the first run is inside its edit, with 1.5 s of pause ahead. The
// second has to be still running after 300 ms and must then build on the first one's result: both
// lines in the end, in that order.
void TestHostsHelper::helpersAtOnceWaitForTheLock()
{
    writeFile(hostsPath_, "127.0.0.1 localhost\n");
    QProcess first;
    start(first, QStringLiteral("block"), "first.example\n", 1500);
    QVERIFY(waitForTemporary(hostsDir_));

    // The first holds the lock through its pause: the second must wait, not edit meanwhile.
    QProcess second;
    start(second, QStringLiteral("block"), "second.example\n");
    QVERIFY(!second.waitForFinished(300));
    // The hosts file and the first run's new file. A third entry would mean that the second helper
    // had begun to write without the lock.
    QCOMPARE(entries(hostsDir_).size(), 2);

    QVERIFY(first.waitForFinished());
    QVERIFY(second.waitForFinished());
    QCOMPARE(first.exitCode(), 0);
    QCOMPARE(second.exitCode(), 0);
    QCOMPARE(readFile(hostsPath_),
             QByteArray("127.0.0.1 localhost\n0.0.0.0 first.example\n0.0.0.0 second.example\n"));
}

// Without a lock two runs could read the same old file, and the later rename would undo the
// earlier edit. The 20,000 lines make each read and write take long enough for the ten runs to
// overlap.
void TestHostsHelper::manyHelpersAtOnceLoseNothing()
{
    const QByteArray before = "127.0.0.1 localhost\n" + blockLines(nameList("old", 20000));
    writeFile(hostsPath_, before);
    constexpr int count = 10;
    QProcess helpers[count];
    // Started without waiting in between. Odd numbers add new1, new3 and so on; even numbers take
    // out old0, old2 and so on, which lie near the start so that nearly the whole file moves.
    for (int i = 0; i < count; ++i) {
        // Half add their own line, half remove their own line from the start.
        start(helpers[i], i % 2 ? QStringLiteral("block") : QStringLiteral("unblock"),
              i % 2 ? "new" + QByteArray::number(i) + ".example\n"
                    : "old" + QByteArray::number(i) + ".example\n");
    }
    for (QProcess &helper : helpers) {
        QVERIFY(helper.waitForFinished());
        QCOMPARE(helper.exitCode(), 0);
    }

    // The old lines in order without the removed ones, then the new ones in any order.
    QByteArray kept = before;
    QByteArrayList added;
    for (int i = 0; i < count; ++i) {
        const QByteArray name = QByteArray::number(i) + ".example\n";
        // The line break in front ties the text to the start of a line and is put back by the
        // replacement, since it ends the line before.
        if (i % 2)
            added.append("0.0.0.0 new" + name);
        else
            kept.replace("\n0.0.0.0 old" + name, "\n");
    }
    const QByteArray after = readFile(hostsPath_);
    QVERIFY(after.startsWith(kept));
    // The order in which the runs got the lock is open, so the lines after the old ones are sorted
    // before the comparison. new1 to new9 are one-digit numbers, so the expected list is in sorted
    // order as built.
    QByteArrayList tail = after.mid(kept.size()).split('\n');
    // The piece after the last line break must be empty, which also shows that the file does not
    // end within a line. The breaks lost in the split are added again below.
    QCOMPARE(tail.takeLast(), QByteArray());
    for (QByteArray &line : tail)
        line += '\n';
    std::sort(tail.begin(), tail.end());
    QCOMPARE(tail, added);
    QCOMPARE(entries(hostsDir_), QStringList{QStringLiteral("hosts")});
}

// The promise under test is that the file at the path is at every moment the complete old one or
// the complete new one. A large file makes the writing last, and the kill comes at a random time
// within a normal run's length.
void TestHostsHelper::killedAtRandomMomentsLeavesOldOrNew()
{
    const QByteArray base = "127.0.0.1 localhost\n" + blockLines(nameList("kept", 200000));
    const QByteArray names = nameList("added", 5000);
    const QByteArray added = base + blockLines(names);
    writeFile(hostsPath_, base);

    // A kill while the new file is written leaves it beside the old one; the next run
    // removes it.
    QProcess paused;
    // The 10 s pause is far longer than the test needs to see the file and kill the helper, so
    // this first kill surely falls between writing and rename.
    start(paused, QStringLiteral("block"), names, 10000);
    QVERIFY(waitForTemporary(hostsDir_));
    paused.kill();
    QVERIFY(paused.waitForFinished());
    QCOMPARE(readFile(hostsPath_), base);
    QElapsedTimer clock;
    clock.start();
    QCOMPARE(run(QStringLiteral("block"), names).status, 0);
    // The length of one whole run, taken from the run that also clears the leftover away. It sets
    // the scale for the random delays, so the test adapts to slow machines.
    const qint64 runUs = clock.nsecsElapsed() / 1000;
    QCOMPARE(readFile(hostsPath_), added);
    QCOMPARE(entries(hostsDir_), QStringList{QStringLiteral("hosts")});

    // Block while the lines are missing, unblock while they are there, kill somewhere in
    // between; the file must be whole, one or the other.
    int left[2] = {0, 0};
    int temporaries = 0;
    bool blocked = true;
    // Each round continues from whatever the one before left, with the verb that changes that
    // state: unblock when the lines are there, block when they are not. A run with nothing to do
    // would show nothing.
    for (int round = 0; round < 50; ++round) {
        const QByteArray &current = blocked ? added : base;
        const QByteArray &next = blocked ? base : added;
        QProcess helper;
        start(helper, blocked ? QStringLiteral("unblock") : QStringLiteral("block"), names);
        // Up to 1.2 times the length of a run, so that most kills come during the work and some
        // after the rename. The summary line tells how they fell.
        const quint64 delayUs = QRandomGenerator::global()->bounded(runUs + runUs / 5);
        QThread::usleep(delayUs);
        ::kill(pid_t(helper.processId()), SIGKILL);
        QVERIFY(helper.waitForFinished());

        const QByteArray now = readFile(hostsPath_);
        // Size and delay are printed in place of the content, which has millions of bytes. A size
        // between the two known ones points to a cut file.
        QVERIFY2(now == current || now == next,
                 qPrintable(QStringLiteral("round %1, killed after %2 us: %3 bytes")
                                .arg(round)
                                .arg(delayUs)
                                .arg(now.size())));
        // The comparison is the index: 0 counts the old file, 1 the new one.
        ++left[now == next];
        temporaries += hasTemporary(hostsDir_);
        blocked = now == added;
    }
    qInfo("kills: %d left the old file, %d the new; %d left a temporary file", left[0], left[1],
          temporaries);

    // After the last kill one undisturbed run has to finish the job and remove what is left of any
    // temporary file.
    QCOMPARE(run(blocked ? QStringLiteral("unblock") : QStringLiteral("block"), names).status, 0);
    QCOMPARE(readFile(hostsPath_), blocked ? base : added);
    QCOMPARE(entries(hostsDir_), QStringList{QStringLiteral("hosts")});
}

void TestHostsHelper::fullDiskKeepsOldFile()
{
    if (geteuid() != 0)
        QSKIP("mounting a small file system needs root");
    // 64 KiB: the old file (about 20 KiB) fits, the old and a new one of 60 KiB do not.
    const SmallFileSystem small(hostsDir_, "size=64k,mode=0755");
    if (!small.error.isEmpty())
        QSKIP(qPrintable(small.error));
    const QByteArray before = "127.0.0.1 localhost\n" + blockLines(nameList("old", 900));
    writeFile(hostsPath_, before);

    const Outcome outcome = run(QStringLiteral("block"), nameList("new", 1800));

    // Either status will do, since the point at which space runs out, making the file or filling
    // it, is the file system's affair.
    QVERIFY2(outcome.status == 73 || outcome.status == 74, outcome.complaint.constData());
    VERIFY_ONE_LINE(outcome.complaint);
    QCOMPARE(readFile(hostsPath_), before);
    // The unfinished new file must be gone: it would keep the space taken and make the smaller
    // edit below fail as well.
    QCOMPARE(entries(hostsDir_), QStringList{QStringLiteral("hosts")});

    // The space is back: a smaller edit fits.
    QCOMPARE(run(QStringLiteral("block"), "fits.example\n").status, 0);
    QCOMPARE(readFile(hostsPath_), before + "0.0.0.0 fits.example\n");
}

void TestHostsHelper::outsideEditDuringRunIsKept_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("appended in place") << QStringLiteral("append");
    QTest::newRow("rewritten in place, same size") << QStringLiteral("rewrite");
    QTest::newRow("replaced by rename") << QStringLiteral("rename");
}

// The outside edit falls into the 800 ms between the helper's new file and its rename. Renaming
// regardless would throw that edit away, so the helper has to notice that the file changed and
// start again from what is there now.
void TestHostsHelper::outsideEditDuringRunIsKept()
{
    QFETCH(QString, how);
    const QByteArray before = "# note\n127.0.0.1 localhost\n0.0.0.0 gone.example\n"
                              "0.0.0.0 stays.example\n";
    writeFile(hostsPath_, before);
    QProcess helper;
    start(helper, QStringLiteral("unblock"), "gone.example\n", 800);
    QVERIFY(waitForTemporary(hostsDir_));
    // Past the timestamp granularity of the file system, so a same-size rewrite shows.
    QThread::msleep(30);

    QByteArray outside = before;
    if (how == QLatin1String("append")) {
        QFile file(hostsPath_);
        QVERIFY(file.open(QIODevice::Append));
        file.write("10.1.1.1 outside.example\n");
        outside += "10.1.1.1 outside.example\n";
    } else if (how == QLatin1String("rewrite")) {
        // The same length on purpose: the size stays equal, so the change shows in the timestamps
        // and the content only. The file is opened without truncation and overwritten from its
        // start, which keeps the inode as well.
        outside.replace("# note", "# NOTE");
        QFile file(hostsPath_);
        QVERIFY(file.open(QIODevice::ReadWrite));
        file.write(outside);
    } else {
        outside += "10.1.1.1 outside.example\n";
        const QString other = dir_->filePath(QStringLiteral("outside"));
        writeFile(other, outside);
        // Here the inode changes while the helper may still hold the old file open. Checking the
        // open file alone would show nothing; the path has to be looked up again.
        QVERIFY(::rename(QFile::encodeName(other).constData(),
                         QFile::encodeName(hostsPath_).constData()) == 0);
    }

    QVERIFY(helper.waitForFinished());
    QCOMPARE(helper.exitCode(), 0);
    // Both edits must survive: what the outsider wrote, without the one line the unblock was asked
    // to remove.
    QCOMPARE(readFile(hostsPath_), QByteArray(outside).replace("0.0.0.0 gone.example\n", ""));
    QCOMPARE(entries(hostsDir_), QStringList{QStringLiteral("hosts")});
}

// Elevated runs edit /etc/hosts and flush the DNS caches; shown in a private mount namespace
// where /etc and /usr/sbin are this test's directories, with a stand-in nscd that records
// its arguments.
void TestHostsHelper::systemHostsFileAndCacheFlush()
{
    const QString etc = hostsDir_;
    const QString sbin = dir_->filePath(QStringLiteral("sbin"));
    const QString calls = dir_->filePath(QStringLiteral("calls"));
    QVERIFY(QDir().mkpath(sbin));
    const QByteArray before = "# tarnwick test hosts\n127.0.0.1 localhost\n";
    writeFile(hostsPath_, before);
    // The helper gives the caches' programs a clean environment: the path is written in.
    writeFile(sbin + QStringLiteral("/nscd"),
              "#!/bin/sh\necho \"$*\" >>'" + QFile::encodeName(calls) + "'\n");
    QVERIFY(QFile::setPermissions(sbin + QStringLiteral("/nscd"),
                                  QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));

    // Each run prints its status; its state lives in the namespace's own /run and /var/lib.
    QElapsedTimer clock;
    clock.start();
    // "$4" is the sbin directory. The pause of 20 s is set for both blocks and must have no
    // effect, and the final cat of the record must print nothing, since release leaves no names
    // behind. Should the mount fail, the script ends without output, which the test below takes as
    // a reason to skip.
    const QByteArray output = inNamespace(QStringLiteral(R"(
        mount --bind "$4" /usr/sbin || exit 1
        for run in 1 2; do
            PKEXEC_UID=1000 %1=20000 "$1" block <"$2"
            echo "status $?"
        done
        cat /etc/hosts
        PKEXEC_UID=1000 "$1" release
        echo "status $?"
        cat /var/lib/tarnwick/blocked-names 2>/dev/null
    )")
                                              .arg(QString::fromLatin1(pauseVariable)),
                                          "elevated.example\n", {sbin});
    if (output.isEmpty())
        QSKIP("no private mount namespace here (needs root and unshare)");
    // Well below the pause: elevated runs must not honour it.
    QVERIFY(clock.elapsed() < 15000);

    QCOMPARE(output,
             QByteArray("status 0\nstatus 0\n" + before + "0.0.0.0 elevated.example\nstatus 0\n"));
    // /etc in the namespace was this very directory, so the edits were made here and the release
    // has taken them back. The script's cat in between showed the blocked state.
    QCOMPARE(readFile(hostsPath_), before);
    // Once for the block (the second run changed nothing), once for the release.
    QCOMPARE(readFile(calls), QByteArray("-i hosts\n-i hosts\n"));
    // Beside the file, only the resolver module's list, which the release emptied.
    QCOMPARE(entries(etc), (QStringList{QStringLiteral("hosts"), QStringLiteral("tarnwick")}));
    QCOMPARE(entries(etc + QStringLiteral("/tarnwick")),
             QStringList{QStringLiteral("blocked-domains")});
    QCOMPARE(readFile(etc + QStringLiteral("/tarnwick/blocked-domains")), QByteArray());
}

// What most programs ask, getaddrinfo through the name service switch, answers from the
// file as soon as the run ends (no cache runs here; where one does, the helper flushes it).
void TestHostsHelper::systemResolverFollowsTheFile()
{
    // The first line is the mark that inNamespace() looks for before it lets a script run; a hosts
    // file without it makes the case skip.
    writeFile(hostsPath_, "# tarnwick test hosts\n127.0.0.1 localhost\n");
    writeFile(hostsDir_ + QStringLiteral("/nsswitch.conf"), "hosts: files\n");
    // look() prints the first IPv4 address or nothing. nsswitch.conf names files only, so the
    // answer cannot come from a name server, and the empty results before and after show that the
    // file decides.
    const QByteArray output = inNamespace(QStringLiteral(R"sh(
        look() { getent ahostsv4 blocked.example | head -n 1 | cut -d ' ' -f 1; }
        echo "before: $(look)"
        PKEXEC_UID=1000 "$1" block <"$2" && echo "blocked: $(look)"
        PKEXEC_UID=1000 "$1" unblock <"$2" && echo "unblocked: $(look)"
    )sh"),
                                          "blocked.example\n");
    if (output.isEmpty())
        QSKIP("no private mount namespace here (needs root and unshare)");

    QCOMPARE(output, QByteArray("before: \nblocked: 0.0.0.0\nunblocked: \n"));
}

QByteArray TestHostsHelper::record() const
{
    const QStringList names =
        QDir(stateDir()).entryList({QStringLiteral("blocked-names*")}, QDir::Files | QDir::Hidden);
    return names.isEmpty() ? QByteArray("<none>")
                           : readFile(stateDir() + QLatin1Char('/') + names.first());
}

QByteArray TestHostsHelper::inNamespace(const QString &script, const QByteArray &names,
                                        const QStringList &arguments)
{
    // An empty result means that the case could not be set up, and the callers skip on it. Without
    // root there is no use in trying.
    if (geteuid() != 0)
        return {};
    const QString input = dir_->filePath(QStringLiteral("names"));
    writeFile(input, names);
    // Runs in front of the caller's script in the same shell. The steps are chained, so the first
    // that fails ends the shell with status 0 and without "ready". The grep is the guard that
    // matters: unless /etc/hosts shows the test's own mark, no elevated helper is started, and the
    // machine's real file stays out of reach.
    const QString setUp = QStringLiteral(R"(
        mount --bind "$3" /etc && mount -t tmpfs -o mode=0755 tmpfs /run &&
            mount -t tmpfs -o mode=0755 tmpfs /var/lib && mkdir -m 1777 /run/lock &&
            mount -t tmpfs -o mode=0755 tmpfs /sys/fs/cgroup &&
            grep -q '^# tarnwick test hosts$' /etc/hosts || exit 0
        echo ready
    )");
    QProcess process;
    process.setProcessEnvironment(helperEnvironment());
    // Private propagation keeps these mounts from the machine, and they vanish with the last
    // process in the namespace. After the script come "sh" as $0 and then $1, $2 and $3, so the
    // caller's arguments start at $4.
    process.start(QStringLiteral("unshare"),
                  QStringList{QStringLiteral("--mount"), QStringLiteral("--propagation"),
                              QStringLiteral("private"), QStringLiteral("/bin/sh"),
                              QStringLiteral("-c"), setUp + script, QStringLiteral("sh"),
                              helperPath, input, hostsDir_} +
                      arguments);
    // The text returned on a timeout is not empty, so a script that hangs fails the comparison in
    // the caller and does not count as a skip.
    if (!process.waitForFinished(90000)) {
        process.kill();
        process.waitForFinished();
        return "timed out: " + process.readAllStandardOutput();
    }
    const QByteArray output = process.readAllStandardOutput();
    if (!output.startsWith("ready\n"))
        return {};
    // 6 is the length of "ready" and its line break; the callers compare what follows.
    return output.mid(6);
}

// Only names whose lines this helper added are recorded as ours, and release takes out exactly
// those; a name asked for whose line was there is recorded as not ours.
void TestHostsHelper::recordKeepsExactlyTheAddedNames()
{
    const QByteArray before = "127.0.0.1 localhost\n0.0.0.0 Pre.example\n# 0.0.0.0 new.example\n";
    writeFile(hostsPath_, before);

    QCOMPARE(runWithState(QStringLiteral("block"), "pre.example\nnew.example\nb.example\n").status,
             0);
    // The record is sorted by name. The number is the user the block was made for, 0 in these
    // runs, which set no PKEXEC_UID, and 1000 in the cases that set it to 1000. The commented line
    // for new.example did not count as present, so that name is ours.
    QCOMPARE(record(), QByteArray("b.example 0\nnew.example 0\npre.example 0 not-ours\n"));
    QCOMPARE(runWithState(QStringLiteral("block"), "NEW.example\nc.example\n").status, 0);
    QCOMPARE(record(),
             QByteArray("b.example 0\nc.example 0\nnew.example 0\npre.example 0 not-ours\n"));
    QCOMPARE(runWithState(QStringLiteral("unblock"), "c.example\n").status, 0);
    QCOMPARE(record(), QByteArray("b.example 0\nnew.example 0\npre.example 0 not-ours\n"));
    // c.example came and went with no trace. The line for Pre.example is untouched in its own
    // spelling.
    QCOMPARE(readFile(hostsPath_), before + "0.0.0.0 new.example\n0.0.0.0 b.example\n");
    // Read by hand in another case since: still ours.
    writeFile(hostsPath_, before + "0.0.0.0 NEW.example\n0.0.0.0 b.example\n");

    // Release takes no names: the one on standard input must be ignored and not refused.
    const Outcome released = run({QStringLiteral("release"), QStringLiteral("--hosts-file"),
                                  hostsPath_, QStringLiteral("--state-dir"), stateDir()},
                                 "ignored.example\n");

    QCOMPARE(released.status, 0);
    QCOMPARE(released.complaint, QByteArray());
    QCOMPARE(readFile(hostsPath_), before);
    // Release removes the record file itself, while an unblock of the last name leaves an empty
    // one. The difference counts for adopt, which takes lines over only where no record exists.
    QCOMPARE(record(), QByteArray("<none>"));
    // Nothing recorded any more: a second release changes nothing.
    const ino_t inode = statOf(hostsPath_).st_ino;
    QCOMPARE(run({QStringLiteral("release"), QStringLiteral("--hosts-file"), hostsPath_,
                  QStringLiteral("--state-dir"), stateDir()},
                 {})
                 .status,
             0);
    QCOMPARE(statOf(hostsPath_).st_ino, inode);
    QCOMPARE(entries(hostsDir_), QStringList{QStringLiteral("hosts")});
}

// The bound counts recorded names, not lines in the file. 19,999 of the 20,000 are used up first,
// so two more make 20,001 and are refused together: a list is not blocked up to the bound and cut
// there.
void TestHostsHelper::recordIsBounded()
{
    // A large hosts file of someone else's (an ad-blocking list) counts for nothing.
    const QByteArray before = "127.0.0.1 localhost\n" + blockLines(nameList("ad", 30000));
    writeFile(hostsPath_, before);
    QCOMPARE(runWithState(QStringLiteral("block"), nameList("mine", 19999)).status, 0);
    const QByteArray full = readFile(hostsPath_);

    const Outcome refused = runWithState(QStringLiteral("block"), "two.example\nthree.example\n");

    QCOMPARE(refused.status, 65);
    VERIFY_ONE_LINE(refused.complaint);
    QVERIFY2(refused.complaint.contains("more than the 20000 allowed"),
             refused.complaint.constData());
    QCOMPARE(readFile(hostsPath_), full);
    // Names already ours add nothing: one new name still fits.
    QCOMPARE(runWithState(QStringLiteral("block"), "mine7.example\none.example\n").status, 0);
    QCOMPARE(readFile(hostsPath_), full + "0.0.0.0 one.example\n");
    // A site asked for counts, whoever wrote its line: the resolver module's list names it.
    const Outcome asked = runWithState(QStringLiteral("block"), "ad7.example\n");
    QCOMPARE(asked.status, 65);
    QVERIFY2(asked.complaint.contains("more than the 20000 allowed"), asked.complaint.constData());
    // Unblocking makes room again.
    QCOMPARE(runWithState(QStringLiteral("unblock"), "mine1.example\nmine2.example\n").status, 0);
    QCOMPARE(runWithState(QStringLiteral("block"), "two.example\nthree.example\n").status, 0);
}

// The record tells which user blocked which site: no other user may read it, and a record an
// older version left readable by all is made private by the next run, even one that changes
// nothing.
void TestHostsHelper::recordIsPrivate()
{
    writeFile(hostsPath_, "# tarnwick test hosts\n127.0.0.1 localhost\n0.0.0.0 old.example\n");
    // The record is planted with mode 0644 and read back as 600 after a run that had nothing to
    // do. Its 17 bytes, "old.example 1000" and a line break, show that this run did not alter the
    // content. The cat as another user has to fail, and only then is the last line printed.
    const QByteArray output = inNamespace(QStringLiteral(R"(
        record=/var/lib/tarnwick/blocked-names
        mkdir -m 0755 /var/lib/tarnwick && echo 'old.example 1000' >$record && chmod 0644 $record
        echo old.example | PKEXEC_UID=1000 "$1" block; echo "idle $?"
        stat -c '%a %s' $record
        echo new.example | PKEXEC_UID=1000 "$1" block; echo "block $?"
        stat -c '%a' $record
        setpriv --reuid=65534 --regid=65534 --clear-groups cat $record 2>/dev/null ||
            echo "unreadable to others"
    )"),
                                          {});
    if (output.isEmpty())
        QSKIP("no private mount namespace here (needs root, unshare and setpriv)");
    QCOMPARE(output, QByteArray("idle 0\n600 17\nblock 0\n600\nunreadable to others\n"));
}

// Each row is a state directory that someone other than the caller could change or redirect.
// Believing a record from there would let that person decide which lines get removed.
void TestHostsHelper::stateDirectoryMustBePrivate_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("writable by others") << QStringLiteral("mode");
    QTest::newRow("a symbolic link") << QStringLiteral("link");
    QTest::newRow("a file") << QStringLiteral("file");
    QTest::newRow("someone else's") << QStringLiteral("owner");
}

void TestHostsHelper::stateDirectoryMustBePrivate()
{
    QFETCH(QString, how);
    const QByteArray before = "127.0.0.1 localhost\n";
    writeFile(hostsPath_, before);
    const QByteArray state = QFile::encodeName(stateDir());
    if (how == QLatin1String("mode")) {
        QCOMPARE(mkdir(state.constData(), 0700), 0);
        // chmod sets the mode exactly, where the mode given to mkdir is cut down by the umask. The
        // sticky bit does not help: others could still create files there.
        QCOMPARE(chmod(state.constData(), 01777), 0);
    } else if (how == QLatin1String("link")) {
        // The link leads to a real directory, so the refusal can only be because of the link.
        QVERIFY(QDir().mkpath(dir_->filePath(QStringLiteral("elsewhere"))));
        QCOMPARE(symlink("elsewhere", state.constData()), 0);
    } else if (how == QLatin1String("file")) {
        writeFile(stateDir(), "");
    } else {
        if (geteuid() != 0)
            QSKIP("giving a directory away needs root");
        QCOMPARE(mkdir(state.constData(), 0700), 0);
        // A group of -1 is left as it is; the owner alone decides this row.
        QCOMPARE(chown(state.constData(), nobody, -1), 0);
    }

    const Outcome outcome = runWithState(QStringLiteral("block"), "a.example\n");

    // 73 is the status for a state directory or lock that the helper will not use, and the
    // complaint must name the path so that the user knows what to mend.
    QCOMPARE(outcome.status, 73);
    VERIFY_ONE_LINE(outcome.complaint);
    QVERIFY2(outcome.complaint.contains(state), outcome.complaint.constData());
    QCOMPARE(readFile(hostsPath_), before);
}

void TestHostsHelper::rewrittenInPlace_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("other hard links") << QStringLiteral("link");
    QTest::newRow("a mount point") << QStringLiteral("mount");
}

// Containers bind-mount their hosts file; some systems link it elsewhere. A rename cannot
// replace the first and would split the second off, so both are rewritten where they are.
void TestHostsHelper::rewrittenInPlace()
{
    QFETCH(QString, how);
    // The old line is this helper's own, so that the unblock takes it out.
    const QByteArray before = "# tarnwick test hosts\n127.0.0.1 localhost\n";
    const QByteArray after = "# tarnwick test hosts\n127.0.0.1 localhost\n0.0.0.0 new.example\n";
    const QString other = dir_->filePath(QStringLiteral("other"));
    const QByteArray names = "new.example\n";
    QByteArray output;
    QByteArray complaint;
    if (how == QLatin1String("link")) {
        writeFile(other, before);
        QCOMPARE(
            link(QFile::encodeName(other).constData(), QFile::encodeName(hostsPath_).constData()),
            0);
        QCOMPARE(runWithState(QStringLiteral("block"), "old.example\n").status, 0);
        QCOMPARE(runWithState(QStringLiteral("unblock"), "old.example\n").status, 0);
        // Two runs come before the one that is checked, so that the kept copy has an earlier
        // version to replace. The old name is blocked and unblocked again, and the file is back to
        // its first content.
        const Outcome outcome = runWithState(QStringLiteral("block"), names);
        output = "status " + QByteArray::number(outcome.status) + '\n';
        complaint = outcome.complaint;
    } else {
        writeFile(other, before);
        // inNamespace() binds this directory to /etc and looks for the mark there before the
        // script mounts the other file over it. The mount ends with the namespace, which is why
        // the result is read from "other".
        writeFile(hostsPath_, "# tarnwick test hosts\n");
        // The bind mount stands on the hosts file for these two runs alone.
        output = inNamespace(QStringLiteral(R"(
            mount --bind "$4" "$5" || exit 1
            echo old.example | "$1" block --hosts-file "$5" --state-dir "$6" 2>/dev/null
            echo old.example | "$1" unblock --hosts-file "$5" --state-dir "$6" 2>/dev/null
            "$1" block --hosts-file "$5" --state-dir "$6" <"$2" 2>"$6.err"
            echo "status $?"
        )"),
                             names, {other, hostsPath_, stateDir()});
        if (output.isEmpty())
            QSKIP("no private mount namespace here (needs root and unshare)");
        // The script sends the last run's standard error into a file beside the state directory,
        // so that its output is the status alone and both rows can be compared the same way.
        complaint = readFile(stateDir() + QStringLiteral(".err"));
    }

    QCOMPARE(output, QByteArray("status 0\n"));
    QCOMPARE(readFile(other), after);
    VERIFY_ONE_LINE(complaint);
    // An edit in place can be cut short, unlike a rename, so the run has to tell the user about it
    // even though it succeeded.
    QVERIFY2(complaint.contains("warning: ") && complaint.contains("rewritten in place"),
             complaint.constData());
    // The copy holds what the block run found: the unblock's result.
    const QStringList copies =
        QDir(stateDir()).entryList({QStringLiteral("hosts*.saved")}, QDir::Files);
    // One copy for three runs: each run in place replaces the one before, so the copies cannot
    // pile up.
    QCOMPARE(copies.size(), 1);
    QCOMPARE(readFile(stateDir() + QLatin1Char('/') + copies.first()),
             QByteArray("# tarnwick test hosts\n127.0.0.1 localhost\n"));
    QCOMPARE(record(), QByteArray("new.example 0\n"));
}

void TestHostsHelper::failedDirectorySyncIsAWarning()
{
    writeFile(hostsPath_, "127.0.0.1 localhost\n");
    QProcessEnvironment environment = helperEnvironment();
    // The macro gives the path of a small library, built with the tests, that is loaded ahead of
    // the C library and makes syncing a directory fail. No privilege is needed for that, as the
    // helper here is an ordinary child process.
    environment.insert(QStringLiteral("LD_PRELOAD"),
                       QStringLiteral(TARNWICK_FAILING_DIRECTORY_SYNC));

    const Outcome outcome =
        run({QStringLiteral("block"), QStringLiteral("--hosts-file"), hostsPath_}, "a.example\n",
            environment);

    // The rename is made: the run succeeded, and says that it may not survive a crash.
    QCOMPARE(outcome.status, 0);
    QCOMPARE(readFile(hostsPath_), QByteArray("127.0.0.1 localhost\n0.0.0.0 a.example\n"));
    VERIFY_ONE_LINE(outcome.complaint);
    QVERIFY2(outcome.complaint.contains("warning: replaced") &&
                 outcome.complaint.contains("cannot sync"),
             outcome.complaint.constData());
}

// Another program may replace a hard-linked file between our read and our in-place write:
// the helper reads again instead of writing the old edit over the new file.
void TestHostsHelper::fileReplacedBeforeAnInPlaceRewriteIsReadAgain()
{
    const QByteArray before = "127.0.0.1 localhost\n0.0.0.0 gone.example\n";
    const QString other = dir_->filePath(QStringLiteral("other"));
    // The line is this helper's own: the unblock takes out recorded lines only.
    writeFile(hostsPath_, "127.0.0.1 localhost\n");
    // This run finds a file with one name and replaces it by rename. The second link is made only
    // afterwards, so the copy that the test waits for further down can only come from the unblock.
    QCOMPARE(runWithState(QStringLiteral("block"), "gone.example\n").status, 0);
    QCOMPARE(readFile(hostsPath_), before);
    QCOMPARE(link(QFile::encodeName(hostsPath_).constData(), QFile::encodeName(other).constData()),
             0);
    const QString input = dir_->filePath(QStringLiteral("input"));
    writeFile(input, "gone.example\n");
    QProcess helper;
    helper.setProcessEnvironment(helperEnvironment(800));
    helper.setStandardInputFile(input);
    helper.start(helperPath, {QStringLiteral("unblock"), QStringLiteral("--hosts-file"), hostsPath_,
                              QStringLiteral("--state-dir"), stateDir()});
    QVERIFY(helper.waitForStarted());
    // The copy is kept before the pause: then the file at the path is replaced.
    QTRY_VERIFY(
        !QDir(stateDir()).entryList({QStringLiteral("hosts*.saved")}, QDir::Files).isEmpty());
    const QByteArray outside = before + "10.1.1.1 outside.example\n";
    const QString replacement = dir_->filePath(QStringLiteral("replacement"));
    writeFile(replacement, outside);
    // The path now names a file with a single link, and the old inode lives on under "other". A
    // write through the descriptor already open would go to the wrong file.
    QVERIFY(::rename(QFile::encodeName(replacement).constData(),
                     QFile::encodeName(hostsPath_).constData()) == 0);

    QVERIFY(helper.waitForFinished());
    QCOMPARE(helper.exitCode(), 0);
    QCOMPARE(readFile(hostsPath_), QByteArray(outside).replace("0.0.0.0 gone.example\n", ""));
    // The other link still names the file as it was: nothing was written into it.
    QCOMPARE(readFile(other), before);
}

// A caller cannot stop the helper from its terminal while it holds the lock for everyone.
void TestHostsHelper::terminalStopsDoNotHoldTheLock()
{
    writeFile(hostsPath_, "127.0.0.1 localhost\n");
    QProcess helper;
    start(helper, QStringLiteral("block"), "stopped.example\n", 500);
    QVERIFY(waitForTemporary(hostsDir_));
    // These are the stop signals a terminal sends, and unlike SIGSTOP they can be ignored. A
    // helper stopped by one would never end by itself, and the wait below would run out.
    for (const int stop : {SIGTSTP, SIGTTIN, SIGTTOU})
        ::kill(pid_t(helper.processId()), stop);

    QVERIFY(helper.waitForFinished(10000));
    QCOMPARE(helper.exitCode(), 0);
    QCOMPARE(readFile(hostsPath_), QByteArray("127.0.0.1 localhost\n0.0.0.0 stopped.example\n"));
}

// What a killed run left in the state directory goes with the next run.
void TestHostsHelper::staleStateFilesAreRemoved()
{
    writeFile(hostsPath_, "127.0.0.1 localhost\n");
    QCOMPARE(runWithState(QStringLiteral("block"), "a.example\n").status, 0);
    const QStringList records =
        QDir(stateDir()).entryList({QStringLiteral("blocked-names*")}, QDir::Files);
    QCOMPARE(records.size(), 1);
    // Built from the real record's name, with a dot before it and six characters after it, the
    // form of a temporary file that a killed run leaves. Only files of that form may be cleared
    // away, so the name has to fit.
    const QString stale =
        stateDir() + QStringLiteral("/.") + records.first() + QStringLiteral(".Ab3dE9");
    writeFile(stale, "half a record");

    QCOMPARE(runWithState(QStringLiteral("block"), "b.example\n").status, 0);

    QVERIFY(!QFileInfo::exists(stale));
    QCOMPARE(record(), QByteArray("a.example 0\nb.example 0\n"));
}

// Root's lock and record live where only root can write: an unprivileged user holding,
// planting or linking the old shared lock paths changes nothing and delays nothing.
void TestHostsHelper::squatterCannotStallOrRedirect()
{
    const QByteArray before = "# tarnwick test hosts\n127.0.0.1 localhost\n";
    writeFile(hostsPath_, before);
    // squat runs a command as uid 65534. It takes a lock in the world-writable /run/lock, plants a
    // FIFO and a link there, and tries to create root's directories before root does. A line
    // beginning with "squatter" would appear in the output if one of its attempts on root's paths
    // worked, and the comparison would fail.
    const QByteArray output = inNamespace(QStringLiteral(R"(
        squat() { setpriv --reuid=65534 --regid=65534 --clear-groups "$@"; }
        squat flock /run/lock/tarnwick-hosts.lock sleep 60 </dev/null >/dev/null 2>&1 &
        holder=$!
        squat mkfifo /run/lock/tarnwick-hosts-fifo.lock
        squat ln -s /run/tarnwick /run/lock/tarnwick-hosts-link.lock
        squat mkdir /run/tarnwick 2>/dev/null && echo "squatter made /run/tarnwick"
        squat mkdir /var/lib/tarnwick 2>/dev/null && echo "squatter made /var/lib/tarnwick"
        while ! [ -e /run/lock/tarnwick-hosts.lock ]; do sleep 0.05; done
        PKEXEC_UID=1000 "$1" block <"$2"
        echo "status $?"
        squat sh -c 'echo > /run/tarnwick/hosts.lock' 2>/dev/null && echo "squatter wrote the lock"
        squat flock -n /run/tarnwick/hosts.lock true 2>/dev/null && echo "squatter locked"
        stat -c '%n %u %a %F' /run/tarnwick /run/tarnwick/hosts.lock /var/lib/tarnwick \
            /var/lib/tarnwick/blocked-names
        cat /var/lib/tarnwick/blocked-names
        pkill -KILL -P $holder; kill $holder
    )"),
                                          "held.example\n");
    if (output.isEmpty())
        QSKIP("no private mount namespace here (needs root, unshare and setpriv)");

    // The mode of the lock, 600, matters as much as its owner: a user who can open a file can also
    // lock it and so hold up everyone else.
    QCOMPARE(output, QByteArray("status 0\n"
                                "/run/tarnwick 0 755 directory\n"
                                "/run/tarnwick/hosts.lock 0 600 regular empty file\n"
                                "/var/lib/tarnwick 0 755 directory\n"
                                "/var/lib/tarnwick/blocked-names 0 600 regular file\n"
                                "held.example 1000\n"));
    QCOMPARE(readFile(hostsPath_), before + "0.0.0.0 held.example\n");
}

// Each row plants one thing under a path that root's run uses. The FIFO has mode 600 and the right
// owner, so it is refused for its type: opening one can block for as long as nobody opens the
// other end.
void TestHostsHelper::rootStateRefusedWhenOthersCouldChangeIt_data()
{
    QTest::addColumn<QString>("setUp");
    QTest::newRow("lock directory of another user")
        << QStringLiteral("mkdir /run/tarnwick && chown 65534 /run/tarnwick");
    QTest::newRow("lock directory writable by all")
        << QStringLiteral("mkdir /run/tarnwick && chmod 1777 /run/tarnwick");
    QTest::newRow("lock file is a FIFO")
        << QStringLiteral("mkdir /run/tarnwick && mkfifo -m 600 /run/tarnwick/hosts.lock");
    QTest::newRow("lock file of another user")
        << QStringLiteral("mkdir /run/tarnwick && install -m 600 -o 65534 /dev/null "
                          "/run/tarnwick/hosts.lock");
    QTest::newRow("record directory is a link")
        << QStringLiteral("mkdir /tmp/elsewhere-$$ && ln -s /tmp/elsewhere-$$ /var/lib/tarnwick");
}

void TestHostsHelper::rootStateRefusedWhenOthersCouldChangeIt()
{
    QFETCH(QString, setUp);
    const QByteArray before = "# tarnwick test hosts\n127.0.0.1 localhost\n";
    writeFile(hostsPath_, before);
    // Standard error is joined to the output, so exactly two lines are expected: the complaint,
    // beginning with the path at fault, and the status. The planted state comes from the row,
    // ahead of the helper's run in the same shell.
    const QByteArray output = inNamespace(setUp + QStringLiteral(R"(
        PKEXEC_UID=1000 "$1" block <"$2" 2>&1
        echo "status $?"
    )"),
                                          "a.example\n");
    if (output.isEmpty())
        QSKIP("no private mount namespace here (needs root and unshare)");

    QVERIFY2(output.endsWith("status 73\n") && output.count('\n') == 2 &&
                 (output.startsWith("tarnwick-hosts-helper: /run/tarnwick") ||
                  output.startsWith("tarnwick-hosts-helper: /var/lib/tarnwick")),
             output.constData());
    QCOMPARE(readFile(hostsPath_), before);
}

// The names of the "0.0.0.0" lines of `hosts` that `base` does not hold, and the names of a
// record, sorted: the record must hold every line the helper added.
QByteArrayList addedNames(const QByteArray &hosts, const QByteArray &base)
{
    QByteArrayList names;
    const QByteArrayList before = base.split('\n');
    for (const QByteArray &line : hosts.split('\n')) {
        if (line.startsWith("0.0.0.0 ") && !before.contains(line))
            names += line.mid(8);
    }
    std::sort(names.begin(), names.end());
    return names;
}

QByteArrayList recordedNames(const QByteArray &record)
{
    QByteArrayList names;
    for (const QByteArray &line : record.split('\n')) {
        // The marker of record() for a missing file is skipped, so that no record and an empty one
        // both give an empty list. What follows the name, the user and "not-ours", is dropped.
        if (!line.isEmpty() && line != "<none>")
            names += line.left(line.indexOf(' '));
    }
    std::sort(names.begin(), names.end());
    return names;
}

void TestHostsHelper::stopsNeverLeaveTheRecordBehind_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("step");
    QTest::addColumn<int>("signal");
    const QList<QPair<const char *, int>> signals_ = {
        {"INT", SIGINT}, {"QUIT", SIGQUIT}, {"HUP", SIGHUP}, {"TERM", SIGTERM}, {"KILL", SIGKILL}};
    // The names of the steps are the helper's own, sent to it in the environment. Block saves its
    // record before the file changes, so it has a "recorded" step; with five signals this makes 4
    // x 5 + 3 x 5 = 35 rows.
    const QList<QPair<const char *, QStringList>> steps = {
        {"block", {"locked", "recorded", "before-replace", "replaced"}},
        {"unblock", {"locked", "before-replace", "replaced"}},
    };
    for (const auto &[action, stepsOfAction] : steps) {
        for (const QString &step : stepsOfAction) {
            for (const auto &[name, number] : signals_)
                QTest::addRow("%s, %s at %s", action, name, qPrintable(step))
                    << QString::fromLatin1(action) << step << number;
        }
    }
}

// The caller's terminal (INT, QUIT, HUP, TERM) cannot end a run that holds the lock, and a
// SIGKILL at any step leaves a record that names every line the helper added; the next run
// makes record and file agree.
void TestHostsHelper::stopsNeverLeaveTheRecordBehind()
{
    QFETCH(QString, action);
    QFETCH(QString, step);
    QFETCH(int, signal);
    const QByteArray base = "127.0.0.1 localhost\n0.0.0.0 admin.example\n";
    const QByteArray blocked = base + "0.0.0.0 a.example\n0.0.0.0 b.example\n";
    const QByteArray names = "a.example\nb.example\nadmin.example\n";
    writeFile(hostsPath_, base);
    const bool blocking = action == QLatin1String("block");
    // An unblock row needs something to take out, so the lines and their record are first made by
    // a run that is not disturbed.
    if (!blocking)
        QCOMPARE(runWithState(QStringLiteral("block"), names).status, 0);
    const QByteArray done = blocking ? blocked : base;
    // admin.example's line was there: asked for, not ours. An emptied record stays, empty.
    const QByteArray doneRecord =
        blocking ? "a.example 0\nadmin.example 0 not-ours\nb.example 0\n" : "";

    const QString input = dir_->filePath(QStringLiteral("stop-input"));
    writeFile(input, names);
    QProcessEnvironment environment = helperEnvironment();
    environment.insert(QStringLiteral("TARNWICK_HELPER_TEST_STOP_AT"), step);
    // The helper stays at the step for 400 ms, which is the time the test has to read the message
    // and send its signal.
    environment.insert(QStringLiteral("TARNWICK_HELPER_TEST_STOP_MS"), QStringLiteral("400"));
    QProcess helper;
    helper.setProcessEnvironment(environment);
    helper.setStandardInputFile(input);
    helper.setReadChannel(QProcess::StandardError);
    helper.start(helperPath, {action, QStringLiteral("--hosts-file"), hostsPath_,
                              QStringLiteral("--state-dir"), stateDir()});
    QVERIFY(helper.waitForStarted());
    QByteArray said;
    // Output can arrive in pieces, so it is collected until the whole message is there. The loop
    // also ends when nothing comes for 10 s or the helper exits, and the check below then shows
    // what was said.
    while (!said.contains("stopped at " + step.toLatin1()) && helper.waitForReadyRead(10000))
        said += helper.readAll();
    QVERIFY2(said.contains("stopped at"), said.constData());
    ::kill(pid_t(helper.processId()), signal);
    QVERIFY(helper.waitForFinished(15000));

    // The four catchable signals must have no effect at all: a normal exit with status 0 and the
    // edit complete, not merely a tidy stop.
    if (signal != SIGKILL) {
        QCOMPARE(helper.exitStatus(), QProcess::NormalExit);
        QCOMPARE(helper.exitCode(), 0);
        QCOMPARE(readFile(hostsPath_), done);
        QCOMPARE(record(), doneRecord);
        return;
    }
    const QByteArray left = readFile(hostsPath_);
    // Whatever the step, the file is one of the two complete versions, since it is changed by a
    // rename.
    QVERIFY2(left == base || left == blocked, left.constData());
    const QByteArrayList inFile = addedNames(left, base);
    const QByteArrayList recorded = recordedNames(record());
    // The check goes one way only. A recorded name without a line is harmless, as the next run
    // drops it, but a line without a record would be taken for someone else's and stay for good.
    for (const QByteArray &name : inFile)
        QVERIFY2(recorded.contains(name),
                 qPrintable(QStringLiteral("%1 is not recorded").arg(QString::fromLatin1(name))));

    // The same request once more has to reach the end state from whichever version was left, and
    // to clear away a temporary file of the killed run.
    QCOMPARE(runWithState(action, names).status, 0);
    QCOMPARE(readFile(hostsPath_), done);
    QCOMPARE(record(), doneRecord);
    QCOMPARE(entries(hostsDir_), QStringList{QStringLiteral("hosts")});
}

void TestHostsHelper::callerLimitsDoNotReachTheRun_data()
{
    QTest::addColumn<QStringList>("command");
    QTest::addColumn<bool>("hardLinked");
    QTest::addColumn<bool>("hardLimit");
    const auto limit = [](const char *option) {
        // The wrapper sets the limit on itself and then executes what follows "--". A value of the
        // form "soft:hard" leaves the hard limit high, and a single number sets both.
        return QStringList{QStringLiteral("prlimit"), QString::fromLatin1(option),
                           QStringLiteral("--")};
    };
    // Soft limits: the helper raises them to the hard ones.
    QTest::newRow("data 16 MiB") << limit("--data=16777216:unlimited") << false << false;
    QTest::newRow("address space 25 MiB") << limit("--as=26214400:unlimited") << false << false;
    QTest::newRow("file size 1 KiB") << limit("--fsize=1024:unlimited") << false << false;
    // With a second link the file is written in place, so a limit on file size would strike in the
    // middle of the user's own file and not in a temporary one.
    QTest::newRow("file size 1 KiB, hard-linked file")
        << limit("--fsize=1024:unlimited") << true << false;
    QTest::newRow("6 open files") << limit("--nofile=6:4096") << false << false;
    QTest::newRow("CPU 1 s, nice 19")
        << QStringList{QStringLiteral("nice"), QStringLiteral("-n"), QStringLiteral("19")} +
               limit("--cpu=1:unlimited")
        << false << false;
    // Hard limits too, as `ulimit` sets them: root raises them (CAP_SYS_RESOURCE).
    QTest::newRow("hard data 16 MiB") << limit("--data=16777216") << false << true;
    QTest::newRow("hard file size 1 KiB, hard-linked file")
        << limit("--fsize=1024") << true << true;
    QTest::newRow("hard 6 open files") << limit("--nofile=6") << false << true;
}

// CAP_SYS_RESOURCE, which root has under pkexec, though not in every container.
bool canRaiseHardLimits()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return false;
    for (const QByteArray &line : status.readAll().split('\n')) {
        // The value is a mask in hexadecimal and bit 24 is CAP_SYS_RESOURCE. For 00000000a80425fb
        // the shift leaves a8, whose lowest bit is 0: not held. For 000001ffffffffff it leaves
        // 1ffff, whose lowest bit is 1: held.
        if (line.startsWith("CapEff:"))
            return (line.mid(7).trimmed().toULongLong(nullptr, 16) >> 24) & 1;
    }
    return false;
}

// Limits the caller sets (pkexec passes them on) reach neither the file nor the record:
// the run does all of its work, as the helper sets its own limits first. Where a hard limit
// cannot be raised, the run may fail, but only with the file and record as they were.
void TestHostsHelper::callerLimitsDoNotReachTheRun()
{
    QFETCH(QStringList, command);
    QFETCH(bool, hardLinked);
    QFETCH(bool, hardLimit);
    // 8 MiB of someone else's lines: more than the limits leave room for.
    const QByteArray base = "127.0.0.1 localhost\n" + blockLines(nameList("ad", 200000));
    writeFile(hostsPath_, base);
    if (hardLinked)
        QCOMPARE(link(QFile::encodeName(hostsPath_).constData(),
                      QFile::encodeName(dir_->filePath(QStringLiteral("other"))).constData()),
                 0);
    const QByteArray names = nameList("limited", 2000);
    const QString input = dir_->filePath(QStringLiteral("limited-input"));
    writeFile(input, names);
    QProcess helper;
    helper.setProcessEnvironment(helperEnvironment());
    helper.setStandardInputFile(input);
    // takeFirst() removes the wrapper's name from the list, so that what remains is the beginning
    // of its arguments and the helper's command line goes behind it.
    helper.start(command.takeFirst(),
                 command + QStringList{helperPath, QStringLiteral("block"),
                                       QStringLiteral("--hosts-file"), hostsPath_,
                                       QStringLiteral("--state-dir"), stateDir()});
    QVERIFY(helper.waitForFinished(60000));
    const QByteArray complaint = helper.readAllStandardError();
    // A limit that did reach the run would often end it by a signal, SIGXFSZ or SIGXCPU, which
    // shows up as a crash exit.
    QCOMPARE(helper.exitStatus(), QProcess::NormalExit);

    // Skipping is allowed only where this process is shown to lack the capability and the helper
    // did fail. Before that, the file must be as it was and no record may have been made.
    if (hardLimit && !canRaiseHardLimits() && helper.exitCode() != 0) {
        VERIFY_ONE_LINE(complaint);
        QCOMPARE(readFile(hostsPath_), base);
        QCOMPARE(record(), QByteArray("<none>"));
        QSKIP("this root cannot raise hard limits (no CAP_SYS_RESOURCE); nothing changed");
    }
    QVERIFY2(helper.exitCode() == 0, complaint.constData());
    // Other warnings are fine: the hard-linked rows say that the file was rewritten in place.
    QVERIFY2(!complaint.contains("nothing changed"), complaint.constData());
    QCOMPARE(readFile(hostsPath_), base + blockLines(names));
    QCOMPARE(recordedNames(record()).size(), 2000);
}

// A record that cannot be saved stops the block before the file changes.
void TestHostsHelper::fullRecordDirectoryChangesNothing()
{
    if (geteuid() != 0)
        QSKIP("mounting a small file system needs root");
    QVERIFY(QDir().mkpath(stateDir()));
    // Mode 0700, as the helper refuses a state directory that others may write.
    const SmallFileSystem small(stateDir(), "size=64k,mode=0700");
    if (!small.error.isEmpty())
        QSKIP(qPrintable(small.error));
    const QByteArray before = "127.0.0.1 localhost\n";
    writeFile(hostsPath_, before);
    // These two names are recorded while there is room, so that there is an old record to be
    // preserved in what follows.
    QCOMPARE(runWithState(QStringLiteral("block"), "first.example\nsecond.example\n").status, 0);
    const QString filler = stateDir() + QStringLiteral("/filler");
    {
        QFile file(filler);
        QVERIFY(file.open(QIODevice::WriteOnly));
        const QByteArray chunk(4096, 'x');
        // QFile buffers its writes, so the flush is what shows that the disk is full. The loop
        // stops at the first chunk that does not fit whole.
        while (file.write(chunk) == chunk.size() && file.flush()) {
        }
    }

    // Done twice to show that the first failure left nothing behind that would change how the
    // second one goes.
    for (int round = 0; round < 2; ++round) {
        const Outcome outcome = runWithState(QStringLiteral("block"), nameList("full", 500));
        QVERIFY2(outcome.status == 73 || outcome.status == 74, outcome.complaint.constData());
        VERIFY_ONE_LINE(outcome.complaint);
        QVERIFY2(outcome.complaint.contains("nothing changed"), outcome.complaint.constData());
        QCOMPARE(readFile(hostsPath_), before + "0.0.0.0 first.example\n0.0.0.0 second.example\n");
        // The old record is still complete: the new one is written beside it and would have
        // replaced it only once it was whole.
        QCOMPARE(record(), QByteArray("first.example 0\nsecond.example 0\n"));
        QCOMPARE(entries(hostsDir_), QStringList{QStringLiteral("hosts")});
    }

    // An unblock changes the file first: a record it cannot save is a warning beside the
    // change, and it only names a line that is gone.
    const Outcome unblocked = runWithState(QStringLiteral("unblock"), "first.example\n");
    QCOMPARE(unblocked.status, 0);
    VERIFY_ONE_LINE(unblocked.complaint);
    QVERIFY2(unblocked.complaint.contains("warning: ") &&
                 !unblocked.complaint.contains("nothing changed"),
             unblocked.complaint.constData());
    QCOMPARE(readFile(hostsPath_), before + "0.0.0.0 second.example\n");
    QCOMPARE(record(), QByteArray("first.example 0\nsecond.example 0\n"));

    QVERIFY(QFile::remove(filler));
    QCOMPARE(runWithState(QStringLiteral("block"), "fits.example\n").status, 0);
    // The next run that can save sets the record right: first.example, whose line has been gone
    // since the unblock, is dropped and the new name added.
    QCOMPARE(record(), QByteArray("fits.example 0\nsecond.example 0\n"));
}

// Lines this helper did not add stay through unblock, block and release: one that was there
// before, and one added for a blocked name after the block (the same text or another case).
void TestHostsHelper::linesOfOthersStay()
{
    const QByteArray before = "127.0.0.1 localhost\n0.0.0.0 admin.example\n";
    writeFile(hostsPath_, before);
    QCOMPARE(
        runWithState(QStringLiteral("block"), "admin.example\nmine.example\nour.example\n").status,
        0);
    QCOMPARE(record(), QByteArray("admin.example 0 not-ours\nmine.example 0\nour.example 0\n"));
    // Someone else blocks the same names by hand after us.
    const QByteArray others = "0.0.0.0 Mine.example\n0.0.0.0 our.example\n";
    // After this the file holds our.example twice with the same text and mine.example in two
    // spellings. The record has one entry for each, which stands for one line.
    writeFile(hostsPath_, readFile(hostsPath_) + others);

    QCOMPARE(runWithState(QStringLiteral("unblock"), "admin.example\n").status, 0);
    // admin.example was asked for, so it leaves the record, but the line was there before us and
    // remains.
    QCOMPARE(readFile(hostsPath_), before + "0.0.0.0 mine.example\n0.0.0.0 our.example\n" + others);
    QCOMPARE(record(), QByteArray("mine.example 0\nour.example 0\n"));
    QCOMPARE(runWithState(QStringLiteral("block"), "admin.example\n").status, 0);
    QCOMPARE(record(), QByteArray("admin.example 0 not-ours\nmine.example 0\nour.example 0\n"));

    const Outcome released = run({QStringLiteral("release"), QStringLiteral("--hosts-file"),
                                  hostsPath_, QStringLiteral("--state-dir"), stateDir()},
                                 {});
    QCOMPARE(released.status, 0);
    // One line per recorded name is taken out. For our.example the two lines are equal, so either
    // may go and the result reads the same.
    QCOMPARE(readFile(hostsPath_), before + others);
    QCOMPARE(record(), QByteArray("<none>"));
    // Nothing of ours is left: another release or unblock takes nothing.
    QCOMPARE(runWithState(QStringLiteral("unblock"), "mine.example\nour.example\n").status, 0);
    QCOMPARE(readFile(hostsPath_), before + others);
}

// A sandbox root with package sources of every form, a proxy and a mirror list; apt reads
// its configuration from there alone.
void writeSystemNames(const QString &root)
{
    QVERIFY(QDir().mkpath(root + QStringLiteral("/etc/apt/sources.list.d")));
    QVERIFY(QDir().mkpath(root + QStringLiteral("/etc/apt/apt.conf.d")));
    QVERIFY(QDir().mkpath(root + QStringLiteral("/run")));
    QVERIFY(QDir().mkpath(root + QStringLiteral("/var/lib")));
    // A short name without a dot. The full names box.lan and box.home.example are found through
    // the hosts file that systemNamesNeedAnAdministrator() writes.
    writeFile(root + QStringLiteral("/etc/hostname"), "box\n");
    // Has a plain source, a commented one and two mirror lists. The hosts in a mirror list are one
    // step further away: the source line only gives the path of the file that names them.
    writeFile(root + QStringLiteral("/etc/apt/sources.list"),
              "deb http://deb.debian.org/debian bookworm main\n"
              "# deb http://old.example.org/debian bookworm main\n"
              "deb mirror+file:/etc/apt/mirrors.txt bookworm main\n"
              "deb mirror+file:/srv/others/mirrors.txt bookworm main\n");
    // A list someone else may write is no word of the machine's.
    QVERIFY(QDir().mkpath(root + QStringLiteral("/srv/others")));
    const QString others = root + QStringLiteral("/srv/others/mirrors.txt");
    writeFile(others, "http://planted.example/debian/\n");
    QVERIFY(QFile::setPermissions(others, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther |
                                              QFile::WriteOther));
    // The address is followed by a tab and an option, so the host must be cut out of the middle of
    // a line.
    writeFile(root + QStringLiteral("/etc/apt/mirrors.txt"),
              "# the nearest first\nhttp://ftp.mirror.example/debian/\tpriority:1\n");
    writeFile(root + QStringLiteral("/etc/apt/sources.list.d/extra.list"),
              "deb-src [ arch=amd64 signed-by=/usr/share/keyrings/x.gpg ] "
              "https://src.example.org/debian bookworm main\n");
    // The second entry continues its URIs on an indented line, with a user name and a port around
    // the host. "X-Old-URIs" ends like the wanted field but is another one, so gone.example.org
    // must not count.
    writeFile(root + QStringLiteral("/etc/apt/sources.list.d/debian.sources"),
              "Types: deb\nURIs: http://deb.debian.org/debian\nSuites: bookworm\n\n"
              "Types: deb\nURIs: https://security.debian.org/debian-security\n"
              " http://user@mirror.example.net:8080/debian\nSuites: bookworm-security\n"
              "X-Old-URIs: http://gone.example.org/debian\n");
    // The second option has a host name within the option's own name, and its value is none. The
    // last one moves the main source list to a path relative to etc/apt, which a reader of the
    // usual path alone would miss.
    writeFile(root + QStringLiteral("/etc/apt/apt.conf.d/50proxy"),
              "Acquire::http::Proxy \"http://proxy.corp.example:3128/\";\n"
              "Acquire::https::Proxy::repo.vendor.example \"DIRECT\";\n"
              "// Acquire::ftp::Proxy \"http://commented.example/\";\n"
              "Dir::Etc::sourcelist \"local/sources.list\";\n");
    QVERIFY(QDir().mkpath(root + QStringLiteral("/etc/apt/local")));
    writeFile(root + QStringLiteral("/etc/apt/local/sources.list"),
              "deb http://local.example.org/debian bookworm main\n");
}

void TestHostsHelper::systemNamesNeedAnAdministrator_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QByteArray>("why"); // empty: anyone may block it
    QTest::addColumn<bool>("adminMay");
    // An empty "why" means that an ordinary block succeeds and the test stops there. adminMay is
    // false where the name is no valid site at all, so that an administrator's request is refused
    // too.
    const auto row = [](const char *tag, const char *name, const char *why, bool adminMay = true) {
        QTest::newRow(tag) << QByteArray(name) << QByteArray(why) << adminMay;
    };
    // Still found in the usual sources.list although the configuration names another list: both
    // files are read.
    row("one-line source", "deb.debian.org", "a host of the package sources in");
    row("one-line source with options, deb-src", "src.example.org", "sources.list.d/extra.list");
    row("deb822 source, continued line", "security.debian.org", "sources.list.d/debian.sources");
    row("source with user and port", "mirror.example.net", "sources.list.d/debian.sources");
    row("own host name from the hosts file", "box.lan", "own name");
    row("parent of the machine's own name", "home.example",
        "is a parent of box.home.example, this machine's own name");
    row("parent of a source host", "debian.org",
        "is a parent of deb.debian.org, a host of the package sources in");
    row("parent, upper case", "Debian.ORG", "is a parent of deb.debian.org");
    row("grandparent of a source host", "example.net", "is a parent of mirror.example.net");
    // A top-level domain fails the rule that a name has a dot, before the question of who may
    // block it comes up.
    row("top-level domain", "org", "has no dot", false);
    row("public suffix", "co.uk", "is a public suffix");
    row("public suffix of a wildcard rule", "anything.ck", "is a public suffix");
    row("private-section suffix", "github.io", "is a public suffix");
    row("proxy host", "proxy.corp.example",
        "is a host in apt's configuration (Acquire::http::Proxy)");
    row("parent of a proxy host", "corp.example", "is a parent of proxy.corp.example");
    row("host a per-host option is for", "repo.vendor.example",
        "Acquire::https::Proxy::repo.vendor.example");
    row("source where apt's configuration puts the list", "local.example.org",
        "etc/apt/local/sources.list");
    row("mirror-list host", "ftp.mirror.example", "a host of the mirror list");
    row("parent of a mirror-list host", "mirror.example", "is a parent of ftp.mirror.example");
    // The file is writable by others, so anyone could have put the name there. Honouring it would
    // let one user keep others from blocking a site of his choice.
    row("host of a mirror list others may write", "planted.example", "");
    row("name under a public suffix", "example.co.uk", "");
    row("name under a private-section suffix", "someone.github.io", "");
    row("sibling of a source host", "www.debian.org", "");
    row("below a source host", "cdn.deb.debian.org", "");
    // "ebian.org" is the end of "debian.org" as text, but a parent has to begin at a label, right
    // after a dot.
    row("ends like a parent, not at a label", "ebian.org", "");
    row("commented-out source", "old.example.org", "");
    row("disabled deb822 field", "gone.example.org", "");
    row("commented-out apt option", "commented.example", "");
}

// A password-less block leaves alone what the machine needs, and every parent of it (the
// resolver module blocks every name under a listed site); an administrator's may block it.
void TestHostsHelper::systemNamesNeedAnAdministrator()
{
    // With --root the helper takes its paths below that directory, and hostsPath_ is etc/hosts
    // there, so the file read back is the one it edited.
    QFETCH(QByteArray, name);
    QFETCH(QByteArray, why);
    QFETCH(bool, adminMay);
    const QString root = dir_->path();
    writeSystemNames(root);
    // Two full names for the host "box" on two lines: each of them, with its parents, is the
    // machine's own.
    const QByteArray before =
        "127.0.0.1 localhost\n127.0.1.1 box.lan box\n192.0.2.7 box.home.example box\n";
    writeFile(hostsPath_, before);
    const QStringList where = {QStringLiteral("--root"), root};
    const QByteArray line = "0.0.0.0 " + name.toLower() + '\n';

    const Outcome user = run(QStringList{QStringLiteral("block")} + where, name + '\n');
    if (why.isEmpty()) {
        QCOMPARE(user.status, 0);
        QCOMPARE(user.complaint, QByteArray());
        QCOMPARE(readFile(hostsPath_), before + line);
        return;
    }
    QCOMPARE(user.status, 65);
    VERIFY_ONE_LINE(user.complaint);
    QVERIFY2(user.complaint.contains(why), user.complaint.constData());
    // For a name that nobody may block, the advice to ask an administrator would be wrong, so it
    // is not asked for there.
    QVERIFY2(!adminMay || user.complaint.contains("only an administrator may block it"),
             user.complaint.constData());
    QCOMPARE(readFile(hostsPath_), before);

    // The refused run has changed nothing, so the administrator's starts from the same file with
    // the same name.
    const Outcome admin = run(QStringList{QStringLiteral("admin-block")} + where, name + '\n');
    QCOMPARE(admin.status, adminMay ? 0 : 65);
    QCOMPARE(readFile(hostsPath_), adminMay ? before + line : before);
}

// One needed name in a list leaves it out alone: the others are blocked, and a warning in
// one fixed form names each one left out. Only a list of nothing but such names is refused.
void TestHostsHelper::neededNamesLeaveTheRestOfAListBlocked()
{
    const QString root = dir_->path();
    writeSystemNames(root);
    const QByteArray before = "127.0.0.1 localhost\n";
    writeFile(hostsPath_, before);
    const QStringList block = {QStringLiteral("block"), QStringLiteral("--root"), root};

    const Outcome mixed = run(block, "a.example\ndebian.org\nwww.debian.org\nco.uk\nb.example\n");
    QCOMPARE(mixed.status, 0);
    QCOMPARE(readFile(hostsPath_),
             before + "0.0.0.0 a.example\n0.0.0.0 www.debian.org\n0.0.0.0 b.example\n");
    QCOMPARE(mixed.complaint,
             QByteArray("tarnwick-hosts-helper: warning: not blocked: \"debian.org\" is a parent "
                        "of deb.debian.org, a host of the package sources in ") +
                 QFile::encodeName(root) +
                 "/etc/apt/sources.list; only an administrator may block it (admin-block)\n"
                 "tarnwick-hosts-helper: warning: not blocked: \"co.uk\" is a public suffix: "
                 "the names under it are many owners' sites; only an administrator may block "
                 "it (admin-block)\n");
    // The resolver module's list has the blocked sites only.
    QCOMPARE(readFile(root + QStringLiteral("/etc/tarnwick/blocked-domains")),
             QByteArray("a.example\nb.example\nwww.debian.org\n"));
    // Already blocked but for the needed name: nothing to do, and still the word.
    const Outcome again = run(block, "a.example\ndebian.org\n");
    QCOMPARE(again.status, 0);
    QVERIFY2(again.complaint.startsWith("tarnwick-hosts-helper: warning: not blocked: "
                                        "\"debian.org\"") &&
                 again.complaint.count('\n') == 1,
             again.complaint.constData());

    const QByteArray blocked = readFile(hostsPath_);
    // Nothing of the list remains, so it is an error and not a success with warnings. The
    // complaint gives the first name in full and the others as a number.
    const Outcome none = run(block, "debian.org\nproxy.corp.example\ngithub.io\n");
    QCOMPARE(none.status, 65);
    VERIFY_ONE_LINE(none.complaint);
    QVERIFY2(none.complaint.contains("line 1: \"debian.org\" is a parent of deb.debian.org") &&
                 none.complaint.endsWith(
                     "(admin-block) (nor the 2 other names given). Nothing changed\n"),
             none.complaint.constData());
    QCOMPARE(readFile(hostsPath_), blocked);
}

void TestHostsHelper::aptConfigurationIsTheSystemsOwn_data()
{
    QTest::addColumn<QString>("setUp"); // shell run in the namespace before the blocks
    QTest::addColumn<QByteArray>("expected");
    // The text starts with the status that the script prints before the complaint. Its second line
    // comes from a separate block of debian.org, which must be refused whatever has become of
    // apt-config.
    const QByteArray refused =
        "65 line 1: \"corp.example\" is a parent of proxy.corp.example, a host in apt's "
        "configuration (Acquire::http::Proxy); only an administrator may block it "
        "(admin-block). Nothing changed\nsources refused\n";
    // The caller points apt elsewhere, with a file of its own: apt still reads the system's.
    QTest::newRow("caller's APT_CONFIG") << QString::fromLatin1(R"(
        nobody sh -c 'printf "Dir \"/nonexistent/\";\n" >/tmp/evil.conf'
        export APT_CONFIG=/tmp/evil.conf
    )") << refused;
    QTest::newRow("caller's PATH with its own apt-config") << QString::fromLatin1(R"(
        nobody sh -c 'mkdir /tmp/bin && printf "#!/bin/sh\n" >/tmp/bin/apt-config &&
            chmod 755 /tmp/bin/apt-config'
        export PATH=/tmp/bin:$PATH
    )") << refused;
    // apt-config that never ends or says too much: bounded, the block goes on with a
    // warning, and the package sources' hosts are still refused.
    QTest::newRow("apt-config hangs")
        << QString::fromLatin1(R"(
        printf '#!/bin/sh\nexec sleep 60\n' >/tmp/apt-config && chmod 755 /tmp/apt-config &&
            mount --bind /tmp/apt-config /usr/bin/apt-config
    )")
        << QByteArray("0 warning: /usr/bin/apt-config took too long; the hosts of apt's "
                      "configuration were not checked\nsources refused\n");
    // Closing the output gives the reader its end of file at once while the process lives on for a
    // minute. The bound therefore has to cover the wait for the exit as well as the reading.
    QTest::newRow("apt-config closes its output and goes on")
        << QString::fromLatin1(R"(
        printf '#!/bin/sh\nexec 1<&-\nexec sleep 60\n' >/tmp/apt-config &&
            chmod 755 /tmp/apt-config && mount --bind /tmp/apt-config /usr/bin/apt-config
    )")
        << QByteArray("0 warning: /usr/bin/apt-config took too long; the hosts of apt's "
                      "configuration were not checked\nsources refused\n");
    // What it says would make corp.example a parent of a proxy host, yet the block is expected to
    // succeed: an answer that is too long is dropped as a whole and not used as far as it was
    // read.
    QTest::newRow("apt-config says too much")
        << QString::fromLatin1(R"(
        printf '#!/bin/sh\nexec yes "Acquire::http::Proxy \\"http://corp.example/\\";"\n' \
            >/tmp/apt-config && chmod 755 /tmp/apt-config &&
            mount --bind /tmp/apt-config /usr/bin/apt-config
    )")
        << QByteArray("0 warning: /usr/bin/apt-config said more than 1 MiB; the hosts of apt's "
                      "configuration were not checked\nsources refused\n");
}

// apt's configuration is the machine's, read by a run of apt-config that nothing of the
// caller's reaches, and that cannot hold the block.
void TestHostsHelper::aptConfigurationIsTheSystemsOwn()
{
    QFETCH(QString, setUp);
    QFETCH(QByteArray, expected);
    // /etc in the namespace is the hosts file's directory: the sandbox root's etc.
    writeSystemNames(dir_->path());
    writeFile(hostsPath_, "# tarnwick test hosts\n127.0.0.1 localhost\n");
    // The rows call nobody(), so it is defined ahead of them. The helper is copied before /tmp is
    // covered and "set --" makes the copy the new $1. The ending "exit 1" gives no output, which
    // becomes a skip. The two blocks with a 60 s sleeper in each could not both finish within the
    // 90 s of inNamespace() if the helper waited for it.
    const QByteArray output = inNamespace(QStringLiteral(R"(
        nobody() { setpriv --reuid=65534 --regid=65534 --clear-groups "$@"; }
        # A /tmp of the namespace's own, for the rows' files: the helper under test may lie in
        # the machine's /tmp, so it is copied out first.
        cp "$1" /run/tarnwick-hosts-helper && set -- /run/tarnwick-hosts-helper "$2" "$3" &&
            mount -t tmpfs -o mode=1777 tmpfs /tmp || exit 1
    )") + setUp + QStringLiteral(R"(
        out=$(echo corp.example | PKEXEC_UID=65534 "$1" block 2>&1)
        echo "$? ${out#tarnwick-hosts-helper: }"
        echo debian.org | PKEXEC_UID=65534 "$1" block 2>/dev/null || echo "sources refused"
    )"),
                                          {});
    if (output.isEmpty())
        QSKIP("no private mount namespace here (needs root, unshare and setpriv)");
    QCOMPARE(output, expected);
}

// Each user's blocks count against that user's bound only, and the record says whose each is.
void TestHostsHelper::boundIsPerUser()
{
    writeFile(hostsPath_, "# tarnwick test hosts\n127.0.0.1 localhost\n");
    // seq and sed produce u1.example to u20000.example, which fills the bound of user 1000
    // exactly. One more is refused for this user while user 1001 may go on, and u1.example again
    // adds nothing to the count.
    const QByteArray output = inNamespace(QStringLiteral(R"(
        seq 20000 | sed 's/.*/u&.example/' | PKEXEC_UID=1000 "$1" block; echo "filled $?"
        echo one.example | PKEXEC_UID=1000 "$1" block 2>/dev/null; echo "one more $?"
        echo other.example | PKEXEC_UID=1001 "$1" block; echo "other user $?"
        echo u1.example | PKEXEC_UID=1000 "$1" block; echo "already blocked $?"
        grep -c ' 1000$' /var/lib/tarnwick/blocked-names
        grep ' 1001$' /var/lib/tarnwick/blocked-names
    )"),
                                          {});
    if (output.isEmpty())
        QSKIP("no private mount namespace here (needs root and unshare)");

    QCOMPARE(output, QByteArray("filled 0\none more 65\nother user 0\nalready blocked 0\n20000\n"
                                "other.example 1001\n"));
}

// All users together keep at most what the resolver module reads: two users at their own
// bound with names of the longest kind fill it exactly, and a third user's block is refused
// before the lock, naming the bound, with nothing changed.
void TestHostsHelper::boundIsMachineWide()
{
    writeFile(hostsPath_, "# tarnwick test hosts\n127.0.0.1 localhost\n");
    QByteArray first;
    QByteArray second;
    // The indices of the second list start at 100,000, so the two share no name: 20,000 and 20,000
    // make 40,000 different ones.
    for (int i = 0; i < 20000; ++i) {
        first += nameOfLength(i, TARNWICK_LIST_NAME_MAX_BYTES) + '\n';
        second += nameOfLength(100000 + i, TARNWICK_LIST_NAME_MAX_BYTES) + '\n';
    }
    const QString secondPath = dir_->filePath(QStringLiteral("second"));
    writeFile(secondPath, second);
    // "$2" is the first user's list and "$4" the second's. The checksum, taken before the refused
    // block, shows that /etc/hosts did not change. Unblocking one of the first user's names brings
    // the total to 39,999, and the third user's one name then fits.
    const QByteArray output = inNamespace(QStringLiteral(R"sh(
        PKEXEC_UID=1000 "$1" block <"$2"; echo "first user $?"
        PKEXEC_UID=1001 "$1" block <"$4"; echo "second user $?"
        before=$(md5sum </etc/hosts)
        echo third.example | PKEXEC_UID=1002 "$1" block 2>&1; echo "third user $?"
        [ "$(md5sum </etc/hosts)" = "$before" ] && echo "hosts unchanged"
        wc -l </var/lib/tarnwick/blocked-names
        stat -c %s /etc/tarnwick/blocked-domains
        head -n 1 "$2" | PKEXEC_UID=1000 "$1" unblock; echo "unblocked $?"
        echo third.example | PKEXEC_UID=1002 "$1" block; echo "third user again $?"
    )sh"),
                                          first, {secondPath});
    if (output.isEmpty())
        QSKIP("no private mount namespace here (needs root and unshare)");

    // The list's size is compared with the header's constant to the byte. It is the size of 40,000
    // names of the greatest length with their line breaks, so the constant and the bounds have to
    // be changed together.
    QCOMPARE(output, "first user 0\nsecond user 0\n"
                     "tarnwick-hosts-helper: blocking 1 more name would keep 40001 names blocked "
                     "in /etc/hosts for all users together, more than the 40000 the machine "
                     "allows; unblock some first. Nothing changed\n"
                     "third user 65\nhosts unchanged\n40000\n" +
                         QByteArray::number(TARNWICK_LIST_MAX_BYTES) +
                         "\nunblocked 0\nthird user again 0\n");
}

// An older version let every user keep 20,000 names: a record past the machine's bound is
// listed only as far as the module reads (a longer list would turn it off for every
// name), with a warning, and takes no more names until enough are unblocked.
void TestHostsHelper::recordPastTheBoundIsListedWithinIt()
{
    QByteArray names;
    QByteArray record;
    for (int i = 0; i < 40500; ++i) {
        const QByteArray name = nameOfLength(i, TARNWICK_LIST_NAME_MAX_BYTES);
        names += name + '\n';
        // Spread over the users 1000, 1001 and 1002, which gives 13,500 names for each. All are
        // below their own bound, so only the one for the machine is exceeded.
        record += name + ' ' + QByteArray::number(1000 + i % 3) + '\n';
    }
    writeFile(hostsPath_, "# tarnwick test hosts\n127.0.0.1 localhost\n" + blockLines(names));
    const QString recordPath = dir_->filePath(QStringLiteral("old-record"));
    writeFile(recordPath, record);
    const QByteArray output =
        inNamespace(QStringLiteral(R"sh(
        mkdir -m 0755 /var/lib/tarnwick && cp "$4" /var/lib/tarnwick/blocked-names
        head -n 1 "$4" | cut -d ' ' -f 1 | PKEXEC_UID=1000 "$1" unblock 2>&1; echo "unblock $?"
        wc -l </etc/tarnwick/blocked-domains
        [ "$(stat -c %s /etc/tarnwick/blocked-domains)" -le "$5" ] && echo "within what the module reads"
        grep -c '^0.0.0.0 ' /etc/hosts
        said=$(echo new.example | PKEXEC_UID=1003 "$1" block 2>&1); echo "block $?"
        echo "$said" | grep -o 'for all users together'
    )sh"),
                    {}, {recordPath, QString::number(TARNWICK_LIST_MAX_BYTES)});
    if (output.isEmpty())
        QSKIP("no private mount namespace here (needs root and unshare)");

    QCOMPARE(output, QByteArray("tarnwick-hosts-helper: warning: the record names 40499 sites, "
                                "more than the resolver module reads: 499 of them are left off "
                                "its list, though their lines stay; unblock some\n"
                                "unblock 0\n40000\nwithin what the module reads\n40499\n"
                                "block 65\nfor all users together\n"));
}

void TestHostsHelper::adoptTakesOverListedLines_data()
{
    QTest::addColumn<QByteArray>("recordBefore"); // "<none>": no record file
    QTest::addColumn<QByteArray>("recordAfter");
    QTest::addColumn<QByteArray>("keptAfterRelease");
    // Release removes what adopt took over, so nothing but the two lines from before remains.
    // missing.example is on the list given to adopt but has no line, so it is not recorded in any
    // row.
    QTest::newRow("no record (0.1.0): the listed lines are taken over")
        << QByteArray("<none>") << QByteArray("a.example 0\nb.example 0\n") << QByteArray();
    // What a record of any version left out was never ours.
    QTest::newRow("an empty record: nothing is taken")
        << QByteArray() << QByteArray() << QByteArray("0.0.0.0 a.example\n0.0.0.0 b.example\n");
    QTest::newRow("a record of the older form, a name alone: nothing more is taken")
        << QByteArray("b.example\n") << QByteArray("b.example\n")
        << QByteArray("0.0.0.0 a.example\n");
    QTest::newRow("a record with an owner: nothing more is taken")
        << QByteArray("b.example 1000\n") << QByteArray("b.example 1000\n")
        << QByteArray("0.0.0.0 a.example\n");
}

// The first run after an upgrade from the version that kept no record takes over the lines of
// the user's list, so that removal takes them out; a line for a name not listed stays. Where
// a record exists, adopt takes nothing: a line it left out is someone else's.
void TestHostsHelper::adoptTakesOverListedLines()
{
    QFETCH(QByteArray, recordBefore);
    QFETCH(QByteArray, recordAfter);
    QFETCH(QByteArray, keptAfterRelease);
    const QByteArray before = "127.0.0.1 localhost\n0.0.0.0 admin.example\n";
    const QByteArray old = before + "0.0.0.0 a.example\n0.0.0.0 b.example\n";
    writeFile(hostsPath_, old);
    if (recordBefore != "<none>") {
        // A block and its unblock leave this version's record, empty; then its content.
        QCOMPARE(runWithState(QStringLiteral("block"), "x.example\n").status, 0);
        QCOMPARE(runWithState(QStringLiteral("unblock"), "x.example\n").status, 0);
        QCOMPARE(readFile(hostsPath_), old);
        // The helper chooses the name of its record, so the test lets it make the file and then
        // overwrites the content. x.example comes and goes in the two runs and leaves the hosts
        // file as it was.
        const QStringList names = QDir(stateDir()).entryList({QStringLiteral("blocked-names*")});
        QCOMPARE(names.size(), 1);
        writeFile(stateDir() + QLatin1Char('/') + names.first(), recordBefore);
    }

    QCOMPARE(
        runWithState(QStringLiteral("adopt"), "a.example\nb.example\nmissing.example\n").status, 0);
    // Adopt writes the record only; the lines it takes over are already in the file.
    QCOMPARE(readFile(hostsPath_), old);
    QCOMPARE(record(), recordAfter);
    QCOMPARE(run({QStringLiteral("release"), QStringLiteral("--hosts-file"), hostsPath_,
                  QStringLiteral("--state-dir"), stateDir()},
                 {})
                 .status,
             0);
    QCOMPARE(readFile(hostsPath_), before + keptAfterRelease);
}

// Adopt looks each name up once: 100,000 names whose lines the file holds are refused by the
// bound at once, and a list within it is taken over whole.
void TestHostsHelper::adoptOfManyNamesCompletes()
{
    // A search through the whole file for each name would mean 100,000 x 100,000 comparisons and
    // run past the 120 s that run() allows.
    const QByteArray names = nameList("old", 100000);
    const QByteArray old = "127.0.0.1 localhost\n" + blockLines(names);
    writeFile(hostsPath_, old);

    const Outcome refused = runWithState(QStringLiteral("adopt"), names);
    QCOMPARE(refused.status, 65);
    VERIFY_ONE_LINE(refused.complaint);
    QVERIFY2(refused.complaint.contains("more than the 20000 allowed"),
             refused.complaint.constData());
    // A refusal must not leave even an empty record, as the adopt that follows works only where
    // there is none.
    QCOMPARE(record(), QByteArray("<none>"));

    QCOMPARE(runWithState(QStringLiteral("adopt"), nameList("old", 20000)).status, 0);
    QCOMPARE(recordedNames(record()).size(), 20000);
    QCOMPARE(readFile(hostsPath_), old);
}

// Shell functions for the resolver module's list, in a private mount namespace (see
// inNamespace): `run ACTION [NAME...]` runs an elevated helper on the names given (none for
// release) and prints "ACTION <status>" after what it printed; `list` prints the list's
// owner, mode and content.
const QString listFunctions = QStringLiteral(R"sh(
    run() {
        verb=$1; shift
        printf '%s\n' "$@" | grep . | PKEXEC_UID=1000 "$H" "$verb" 2>&1
        echo "$verb $?"
    }
    list() {
        stat -c '%n %u %a %F' /etc/tarnwick /etc/tarnwick/blocked-domains
        sed 's/^/  /' /etc/tarnwick/blocked-domains
    }
    H=$1
)sh");

void TestHostsHelper::domainListFollowsTheRecord_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<QByteArray>("output");
    const QByteArray listed = "/etc/tarnwick 0 755 directory\n"
                              "/etc/tarnwick/blocked-domains 0 644 regular file\n";
    const QByteArray empty = "/etc/tarnwick 0 755 directory\n"
                             "/etc/tarnwick/blocked-domains 0 644 regular empty file\n";

    // Upper case is lowered, the repeated b.example is dropped, and the order is by name and not
    // that of the input.
    QTest::newRow("block: the sites, sorted, once each")
        << QStringLiteral("run block b.example A.example www.a.example b.example; list")
        << "block 0\n" + listed + "  a.example\n  b.example\n  www.a.example\n";
    QTest::newRow("unblock takes out only its sites")
        << QStringLiteral("run block a.example b.example; run unblock a.example; list")
        << "block 0\nunblock 0\n" + listed + "  b.example\n";
    QTest::newRow("unblock of all empties it")
        << QStringLiteral("run block a.example b.example; run unblock a.example b.example; list")
        << "block 0\nunblock 0\n" + empty;
    QTest::newRow("release empties it")
        << QStringLiteral("run block a.example b.example; run release; list")
        << "block 0\nrelease 0\n" + empty;
    // The record still names b.example, but its line is gone. The helper compares record and file
    // on each run, so this name goes although the run was about another one.
    QTest::newRow("a site whose line another program removed leaves it on the next run")
        << QStringLiteral("run block a.example b.example; sed -i '/ b.example$/d' /etc/hosts; "
                          "run block c.example; list")
        << "block 0\nblock 0\n" + listed + "  a.example\n  c.example\n";
    // The hosts file needs no change here, so a helper that returned early at that point would
    // leave the wrong list as it is.
    QTest::newRow("a block with every line there still mends the list")
        << QStringLiteral("run block a.example; echo stale.example >/etc/tarnwick/blocked-domains; "
                          "run block a.example; list")
        << "block 0\nblock 0\n" + listed + "  a.example\n";
    // A site whose line someone else wrote first is listed while asked for, in any case of
    // that line; unblock and release take it off the list and leave the line.
    QTest::newRow("a site whose line was there is listed, and its line stays")
        << QStringLiteral("echo '0.0.0.0 News.example' >>/etc/hosts; "
                          "run block news.example www.news.example; list; "
                          "run unblock news.example www.news.example; "
                          "grep -c '^0.0.0.0 News.example$' /etc/hosts; list")
        << "block 0\n" + listed + "  news.example\n  www.news.example\nunblock 0\n1\n" + empty;
    QTest::newRow("release leaves a line that was there")
        << QStringLiteral("echo '0.0.0.0 news.example' >>/etc/hosts; run block news.example; "
                          "run release; grep -c '^0.0.0.0 news.example$' /etc/hosts; list")
        << "block 0\nrelease 0\n1\n" + empty;
    QTest::newRow("a site whose line its writer took out leaves the list")
        << QStringLiteral("echo '0.0.0.0 news.example' >>/etc/hosts; "
                          "run block news.example a.example; "
                          "sed -i '/ news.example$/d' /etc/hosts; run block a.example; list")
        << "block 0\nblock 0\n" + listed + "  a.example\n";
    QTest::newRow("adopted lines are listed")
        << QStringLiteral("echo 0.0.0.0 old.example >>/etc/hosts; run adopt old.example; list")
        << "adopt 0\n" + listed + "  old.example\n";
    // A full file system under the list (a nearly full /etc): a block or unblock that would
    // change the list changes nothing; a block with every line there, which only mends the
    // list, keeps the lines and warns.
    QTest::newRow("list unwritable: block and unblock refuse, a repair warns")
        << QStringLiteral(R"sh(
            mkdir /etc/tarnwick && mount -t tmpfs -o size=4k,mode=0755 tmpfs /etc/tarnwick
            run block a.example b.example
            (yes > /etc/tarnwick/fill) 2>/dev/null
            run block c.example
            grep -c '^0.0.0.0' /etc/hosts
            run unblock a.example
            grep -c '^0.0.0.0' /etc/hosts
            sed 's/^/  /' /etc/tarnwick/blocked-domains
            : >/etc/tarnwick/blocked-domains; (yes >> /etc/tarnwick/fill) 2>/dev/null
            run block a.example
            grep -c '^0.0.0.0' /etc/hosts
            umount /etc/tarnwick
        )sh")
        << QByteArray("block 0\n"
                      "tarnwick-hosts-helper: cannot write /etc/tarnwick/blocked-domains: No "
                      "space left on device; nothing changed\n"
                      "block 74\n2\n"
                      "tarnwick-hosts-helper: cannot write /etc/tarnwick/blocked-domains: No "
                      "space left on device; nothing changed\n"
                      "unblock 74\n2\n  a.example\n  b.example\n"
                      "tarnwick-hosts-helper: warning: cannot write "
                      "/etc/tarnwick/blocked-domains: No space left on device; the sites' lines "
                      "are in place, but names under them resolve until a later run writes it\n"
                      "block 0\n2\n");
}

// The resolver module's list names exactly the sites whose lines the record holds, after
// every run of every verb, root's and readable by all.
void TestHostsHelper::domainListFollowsTheRecord()
{
    // The script runs behind the shell functions, which are in front so that the rows can use
    // them.
    QFETCH(QString, script);
    QFETCH(QByteArray, output);
    writeFile(hostsPath_, "# tarnwick test hosts\n127.0.0.1 localhost\n");
    const QByteArray got = inNamespace(listFunctions + script, {});
    if (got.isEmpty())
        QSKIP("no private mount namespace here (needs root and unshare)");
    QCOMPARE(got, output);
}

void TestHostsHelper::domainListNeverOutlivesItsLines_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("step");
    QTest::addColumn<QByteArray>("done");
    // Block has its record saved before the file is replaced; unblock and release shorten the list
    // first, at the step "listed". In both directions a kill between two steps leaves at most a
    // name that the same request deals with again.
    const QList<QPair<const char *, QStringList>> steps = {
        {"block", {"locked", "recorded", "before-replace", "replaced"}},
        {"unblock", {"locked", "listed", "before-replace", "replaced"}},
        {"release", {"locked", "listed", "before-replace", "replaced"}},
    };
    for (const auto &[action, stepsOfAction] : steps) {
        // What the list holds once the same action has been run again: c.example is blocked
        // beforehand in every row and survives unless release takes it.
        const QByteArray done = action == QByteArrayView("block")
                                    ? "  a.example\n  b.example\n  c.example\n"
                                : action == QByteArrayView("unblock") ? "  c.example\n"
                                                                      : "";
        for (const QString &step : stepsOfAction)
            QTest::addRow("%s killed at %s", action, qPrintable(step))
                << QString::fromLatin1(action) << step << done;
    }
}

// A run killed at any step leaves no listed site without its hosts line (the module would
// go on refusing a site that was unblocked), but for the sites a block is adding, which it
// lists before their lines; the next run completes the list.
void TestHostsHelper::domainListNeverOutlivesItsLines()
{
    QFETCH(QString, action);
    QFETCH(QString, step);
    QFETCH(QByteArray, done);
    writeFile(hostsPath_, "# tarnwick test hosts\n127.0.0.1 localhost\n");
    // The helper is started in the background with its messages in a file, which is searched up to
    // 500 times at 20 ms, about 10 s, before it is killed. The loop then checks each listed site
    // for its line; for a block it lets the names pass that were being added. A clean run prints
    // only what the second attempt gives.
    const QByteArray output = inNamespace(listFunctions + QStringLiteral(R"sh(
        action=$4 step=$5
        names=/run/names
        if [ "$action" = block ]; then
            run block c.example >/dev/null
            printf 'a.example\nb.example\n' >$names
        else
            run block a.example b.example c.example >/dev/null
            if [ "$action" = unblock ]; then printf 'a.example\nb.example\n' >$names
            else : >$names; fi
        fi
        # Run as root itself: pkexec's runs honour no test stop.
        TARNWICK_HELPER_TEST_STOP_AT=$step "$H" "$action" <$names 2>/run/said &
        pid=$!
        tries=0
        until grep -q "stopped at $step" /run/said; do
            tries=$((tries + 1))
            [ $tries -lt 500 ] || { echo "never stopped: $(cat /run/said)"; break; }
            sleep 0.02
        done
        kill -KILL $pid; wait $pid
        while read -r site; do
            grep -qx "0.0.0.0 $site" /etc/hosts && continue
            [ "$action" = block ] && grep -qx "$site" $names && continue
            echo "listed without its line: $site"
        done </etc/tarnwick/blocked-domains
        "$H" "$action" <$names; echo "again $?"
        sed 's/^/  /' /etc/tarnwick/blocked-domains
    )sh"),
                                          {}, {action, step});
    if (output.isEmpty())
        QSKIP("no private mount namespace here (needs root and unshare)");
    QCOMPARE(output, "again 0\n" + done);
}

void TestHostsHelper::domainListRefusesOthersPaths_data()
{
    QTest::addColumn<QString>("setUp");
    QTest::addColumn<QByteArray>("output");
    // The expected end of a refused row: the script compares the hosts file with its earlier
    // content and the victim file with the one word in it.
    const QByteArray refused = "hosts unchanged\nvictim intact\n";
    // An /etc others may write is a broken machine, but shows what an attacker could plant.
    QTest::newRow("directory an attacker made")
        << QStringLiteral("chmod 1777 /etc; squat mkdir /etc/tarnwick")
        << "tarnwick-hosts-helper: /etc/tarnwick must be a directory owned by uid 0 that no one "
           "else may write; remove it or fix it\nblock 73\n" +
               refused;
    QTest::newRow("attacker's link in place of the directory")
        << QStringLiteral("chmod 1777 /etc; squat mkdir /run/open/d; "
                          "squat ln -s /run/open/d /etc/tarnwick")
        << "tarnwick-hosts-helper: /etc/tarnwick is not a directory that can be opened: it is a "
           "link or a file\nblock 73\n" +
               refused;
    QTest::newRow("directory others may write")
        << QStringLiteral("mkdir -m 1777 /etc/tarnwick")
        << "tarnwick-hosts-helper: /etc/tarnwick must be a directory owned by uid 0 that no one "
           "else may write; remove it or fix it\nblock 73\n" +
               refused;
    // Left from a time the directory was not root's alone: replaced, never followed.
    QTest::newRow("link in place of the list")
        << QStringLiteral("mkdir /etc/tarnwick; ln -s /run/open/victim "
                          "/etc/tarnwick/blocked-domains")
        << QByteArray("block 0\n/etc/tarnwick/blocked-domains 0 644 regular file\n"
                      "  a.example\nvictim intact\n");
    // Opening a FIFO for writing waits for a reader. The run can end only if the list is made as a
    // new file and renamed over it.
    QTest::newRow("FIFO in place of the list")
        << QStringLiteral("mkdir /etc/tarnwick; mkfifo /etc/tarnwick/blocked-domains")
        << QByteArray("block 0\n/etc/tarnwick/blocked-domains 0 644 regular file\n"
                      "  a.example\nvictim intact\n");
}

// What the module trusts is root's alone: a directory or link another user planted where
// the list goes is refused before anything changes, and a link in the list's place is
// replaced, not written through.
void TestHostsHelper::domainListRefusesOthersPaths()
{
    QFETCH(QString, setUp);
    QFETCH(QByteArray, output);
    const QByteArray before = "# tarnwick test hosts\n127.0.0.1 localhost\n";
    writeFile(hostsPath_, before);
    // The row's set-up comes between the two parts, after the copy of the old content was taken.
    // The last line restores the mode of /etc, because that is the case's own temporary directory
    // and the change would outlast the namespace.
    const QByteArray got = inNamespace(listFunctions + QStringLiteral(R"sh(
        squat() { setpriv --reuid=65534 --regid=65534 --clear-groups "$@"; }
        mkdir -m 1777 /run/open && echo precious >/run/open/victim && chmod 666 /run/open/victim
        before=$(cat /etc/hosts)
    )sh") + setUp + QStringLiteral(R"sh(
        run block a.example
        if [ "$(cat /etc/hosts)" = "$before" ]; then echo "hosts unchanged"
        else stat -c '%n %u %a %F' /etc/tarnwick/blocked-domains
            sed 's/^/  /' /etc/tarnwick/blocked-domains; fi
        [ "$(cat /run/open/victim)" = precious ] && echo "victim intact"
        chmod 755 /etc
    )sh"),
                                       {});
    if (got.isEmpty())
        QSKIP("no private mount namespace here (needs root, unshare and setpriv)");
    QCOMPARE(got, output);
}

bool TestHostsHelper::startStopped(QProcess &process, const QStringList &command,
                                   const QByteArray &input, const QProcessEnvironment &environment,
                                   const QString &step)
{
    // Like start(), but it returns only when the helper has reported the step, so the caller knows
    // that it is standing there, for instance with the lock held. How long it stands is for the
    // caller to set in the environment; the step is added to a copy, so the caller can use its own
    // environment again for an ordinary run.
    const QString inputPath = dir_->filePath(QStringLiteral("input%1").arg(inputs_++));
    writeFile(inputPath, input);
    QProcessEnvironment stopping = environment;
    stopping.insert(QStringLiteral("TARNWICK_HELPER_TEST_STOP_AT"), step);
    process.setProcessEnvironment(stopping);
    process.setStandardInputFile(inputPath);
    process.setReadChannel(QProcess::StandardError);
    process.start(command.first(), command.mid(1));
    if (!process.waitForStarted())
        return false;
    QByteArray said;
    // What is read here is used up: a later readAllStandardError() gives only what the helper says
    // after this point.
    while (!said.contains("stopped at " + step.toLatin1()) && process.waitForReadyRead(10000))
        said += process.readAll();
    return said.contains("stopped at");
}

namespace {

// What /proc says of `pid`: the value of `field` in its status, or a whole file.
QByteArray procOf(qint64 pid, const QString &file, const QByteArray &field = {})
{
    // A process that has ended gives the marker text of readFile(), which matches none of the
    // expected values.
    const QByteArray content = readFile(QStringLiteral("/proc/%1/%2").arg(pid).arg(file));
    if (field.isEmpty())
        return content.trimmed();
    for (const QByteArray &line : content.split('\n')) {
        // The colon is part of the comparison, so that asking for "Cpus_allowed" would not find
        // the line of "Cpus_allowed_list".
        if (line.startsWith(field + ':'))
            return line.mid(field.size() + 1).trimmed();
    }
    return {};
}

// A control group of this test's own, under the cgroup v2 hierarchy, removed with what it
// holds once no process is left in it; `error` says why there is none.
struct TestControlGroup
{
    TestControlGroup()
    {
        // Looks first where a pure v2 system mounts the hierarchy and then where a mixed one does.
        // The type of the file system decides, as a directory of that name may exist with
        // something else in it. The process id keeps two test programs apart.
        for (const char *root : {"/sys/fs/cgroup", "/sys/fs/cgroup/unified"}) {
            struct statfs fs;
            if (statfs(root, &fs) == 0 && fs.f_type == 0x63677270) {
                path = QStringLiteral("%1/tst-hostshelper-%2")
                           .arg(QString::fromLatin1(root))
                           .arg(getpid());
                break;
            }
        }
        if (geteuid() != 0 || path.isEmpty())
            error = QStringLiteral("no cgroup v2 hierarchy that root may change here");
        else if (mkdir(QFile::encodeName(path).constData(), 0755) != 0)
            error = QStringLiteral("cannot make a control group: %1")
                        .arg(QString::fromLocal8Bit(strerror(errno)));
    }
    // A control group can be removed only when it has no process and no group below it. All groups
    // are thawed first, so that processes in them can end, and then removed from the bottom up.
    ~TestControlGroup()
    {
        if (!error.isEmpty())
            return;
        // Deepest first; a group still frozen would keep its processes.
        QStringList groups;
        QDirIterator walk(path, QDir::Dirs | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
        while (walk.hasNext())
            groups.append(walk.next());
        groups.append(path);
        // A path below another is longer than it, so sorting by length, longest first, puts the
        // children before their parents.
        std::sort(groups.begin(), groups.end(),
                  [](const QString &a, const QString &b) { return a.size() > b.size(); });
        for (const QString &group : groups) {
            QFile freeze(group + QStringLiteral("/cgroup.freeze"));
            if (freeze.open(QIODevice::WriteOnly))
                freeze.write("0");
        }
        for (const QString &group : groups) {
            for (int attempt = 0; attempt < 100; ++attempt) {
                // EBUSY can mean that a process is still on its way out, so it is tried again for
                // up to 2 s. Any other error would not go away by waiting.
                if (rmdir(QFile::encodeName(group).constData()) == 0 || errno != EBUSY)
                    break;
                QThread::msleep(20);
            }
        }
    }
    // A group in this one that `uid` owns as systemd delegates one to a user.
    QString delegated(const QString &name, uid_t uid) const
    {
        // The user gets the directory and the three files needed to make groups below it and to
        // move processes within. The other files stay root's, so the user has no say over this
        // group as a whole. An empty path means failure.
        const QString group = path + QLatin1Char('/') + name;
        if (mkdir(QFile::encodeName(group).constData(), 0755) != 0)
            return {};
        for (const char *file :
             {"", "/cgroup.procs", "/cgroup.threads", "/cgroup.subtree_control"}) {
            if (chown(QFile::encodeName(group + QLatin1String(file)).constData(), uid, uid) != 0)
                return {};
        }
        return group;
    }
    QString path;
    QString error;
};

// The beginning of a shell command, with spaces, so it can be used inside "sh -c" text only and
// not as the name of a program.
const QString asNobody = QStringLiteral("setpriv --reuid=65534 --regid=65534 --clear-groups");

// Runs `command` in the group at `group`, then execs the rest.
QStringList inGroup(const QString &group, const QStringList &rest)
{
    // The group's path is $0 of the small script and the rest is "$@". The shell moves itself into
    // the group and is then replaced by the command, which keeps the process id, so the QProcess
    // still refers to the helper.
    return QStringList{QStringLiteral("sh"), QStringLiteral("-c"),
                       QStringLiteral("echo $$ >\"$0/cgroup.procs\" && exec \"$@\""), group} +
           rest;
}

} // namespace

void TestHostsHelper::callerContextDoesNotReachTheRun_data()
{
    QTest::addColumn<QStringList>("wrapper");
    QTest::addColumn<QString>("file");     // of /proc/PID, read while the run holds the lock
    QTest::addColumn<QByteArray>("field"); // of that file, or empty for all of it
    QTest::addColumn<QByteArray>("expected");
    // Perl sets the timer on itself and then executes the rest of the arguments. Interval timers
    // survive an exec, so the helper begins with one running, and the default action of its signal
    // is to end the process.
    const auto timer = [](const char *which, const char *seconds) {
        return QStringList{QStringLiteral("perl"),
                           QStringLiteral("-MTime::HiRes=setitimer,%1").arg(QLatin1String(which)),
                           QStringLiteral("-e"),
                           QStringLiteral("setitimer(%1, %2, %2); exec @ARGV or die")
                               .arg(QLatin1String(which), QLatin1String(seconds))};
    };
    // The CPUs this test may use are what the helper should get back; they are read at run time as
    // they differ from machine to machine.
    const QByteArray allCpus = procOf(getpid(), QStringLiteral("status"), "Cpus_allowed_list");
    QTest::newRow("pinned to one CPU")
        << QStringList{QStringLiteral("taskset"), QStringLiteral("-c"), QStringLiteral("0")}
        << QStringLiteral("status") << QByteArray("Cpus_allowed_list") << allCpus;
    QTest::newRow("OOM score 1000")
        << QStringList{QStringLiteral("choom"), QStringLiteral("-n"), QStringLiteral("1000"),
                       QStringLiteral("--")}
        << QStringLiteral("oom_score_adj") << QByteArray() << QByteArray("0");
    // setsid starts a new session, which gets an autogroup of its own, so that the value of 19
    // does not touch the one the test runs in.
    QTest::newRow("autogroup nice 19")
        << QStringList{QStringLiteral("setsid"), QStringLiteral("sh"), QStringLiteral("-c"),
                       QStringLiteral("echo 19 >/proc/self/autogroup && exec \"$@\""),
                       QStringLiteral("sh")}
        << QStringLiteral("autogroup") << QByteArray() << QByteArray("nice 0");
    // These fire while the run reads its input, and again while it works under the lock.
    QTest::newRow("ITIMER_PROF every 20 ms")
        << timer("ITIMER_PROF", "0.02") << QString() << QByteArray() << QByteArray();
    QTest::newRow("ITIMER_VIRTUAL every 20 ms")
        << timer("ITIMER_VIRTUAL", "0.02") << QString() << QByteArray() << QByteArray();
    QTest::newRow("ITIMER_REAL every 15 ms")
        << timer("ITIMER_REAL", "0.015") << QString() << QByteArray() << QByteArray();
}

// The caller's CPUs, OOM score, autogroup and interval timers, which pkexec passes on, are
// not the run's: as root it takes its own before the lock, and no timer of the caller's
// ends it.
void TestHostsHelper::callerContextDoesNotReachTheRun()
{
    QFETCH(QStringList, wrapper);
    QFETCH(QString, file);
    QFETCH(QByteArray, field);
    QFETCH(QByteArray, expected);
    if (geteuid() != 0)
        QSKIP("the helper takes its own context as root only");
    // A list such as "0-7" or "0,2" names several CPUs. With a single one the pinned process and
    // the free one look alike, and the row could not fail.
    if (field == "Cpus_allowed_list" && !expected.contains('-') && !expected.contains(','))
        QSKIP("this test runs on one CPU only");
    // Long work before the lock and in it: a hosts file of 100,000 lines of 60-byte names to
    // read, before the lock and under it. Only the new name is asked for: the others would be
    // the caller's too, past its bound.
    QByteArray names;
    // 99,999 names and the localhost line make the 100,000 lines. Each name has 60 bytes: 7 + 45 +
    // 8.
    for (int i = 0; i < 99999; ++i)
        names += nameOfLength(i, 60) + '\n';
    const QByteArray base = "127.0.0.1 localhost\n" + blockLines(names);
    writeFile(hostsPath_, base);
    QProcessEnvironment environment = helperEnvironment();
    environment.insert(QStringLiteral("TARNWICK_HELPER_TEST_STOP_MS"), QStringLiteral("300"));
    QProcess helper;
    QVERIFY(startStopped(helper,
                         wrapper + QStringList{helperPath, QStringLiteral("block"),
                                               QStringLiteral("--hosts-file"), hostsPath_,
                                               QStringLiteral("--state-dir"), stateDir()},
                         "timed.example\n", environment, QStringLiteral("locked")));
    // The autogroup's line starts with its name.
    const QByteArray value = procOf(helper.processId(), file, field);
    // Status and score have to be equal to the expected text. The autogroup file gives the group's
    // name first, as in "/autogroup-12 nice 0", so there the end of the line is compared.
    QVERIFY2(file.isEmpty() || value == expected || value.endsWith(' ' + expected),
             value.constData());

    QVERIFY(helper.waitForFinished(30000));
    QCOMPARE(helper.exitStatus(), QProcess::NormalExit);
    QVERIFY2(helper.exitCode() == 0, helper.readAllStandardError().constData());
    QCOMPARE(readFile(hostsPath_), base + "0.0.0.0 timed.example\n");
}

// A caller in a control group of its own (as systemd gives every user) freezes it while its
// run holds the lock: the run has left that group, so the other users' runs go on.
void TestHostsHelper::frozenCallerHoldsNoOne()
{
    // Declared before the processes, so it is destroyed after them and finds its groups empty.
    const TestControlGroup groups;
    if (!groups.error.isEmpty())
        QSKIP(qPrintable(groups.error));
    const QString user = groups.delegated(QStringLiteral("user-65534"), nobody);
    QVERIFY(!user.isEmpty());
    // Made by the user itself within the delegated group, so the file that freezes it belongs to
    // that user too. This is the freedom a user has over the processes of its own session.
    const QString caller = user + QStringLiteral("/caller");
    QCOMPARE(QProcess::execute(
                 QStringLiteral("sh"),
                 {QStringLiteral("-c"), asNobody + QStringLiteral(" mkdir \"$0\""), caller}),
             0);
    writeFile(hostsPath_, "127.0.0.1 localhost\n");
    QProcessEnvironment environment = helperEnvironment();
    environment.insert(QStringLiteral("TARNWICK_HELPER_TEST_CGROUP"), groups.path);
    environment.insert(QStringLiteral("TARNWICK_HELPER_TEST_STOP_MS"), QStringLiteral("1000"));
    QProcess frozen;
    // The helper starts inside the caller's group, and the step "locked" comes after it should
    // have moved. For the 1 s it stands there the group is frozen.
    QVERIFY(startStopped(
        frozen,
        inGroup(caller, {helperPath, QStringLiteral("block"), QStringLiteral("--hosts-file"),
                         hostsPath_, QStringLiteral("--state-dir"), stateDir()}),
        "frozen.example\n", environment, QStringLiteral("locked")));
    QCOMPARE(QProcess::execute(QStringLiteral("sh"),
                               {QStringLiteral("-c"),
                                asNobody + QStringLiteral(" sh -c 'echo 1 >\"$0/cgroup.freeze\"' "
                                                          "\"$0\""),
                                caller}),
             0);
    // The v2 hierarchy is the line that begins with "0::", and it is taken from the end of the
    // file, behind those of other hierarchies on a mixed system. The helper's group lies directly
    // in the one that the test's variable names.
    QCOMPARE(procOf(frozen.processId(), QStringLiteral("cgroup")).split('\n').last(),
             "0::/" + QFileInfo(groups.path).fileName().toLatin1() + "/tarnwick-hosts-helper");

    // The second run must not stand still itself. The name of the step is not in this environment,
    // as startStopped() put it into its own copy.
    environment.remove(QStringLiteral("TARNWICK_HELPER_TEST_STOP_MS"));
    const Outcome other = run({QStringLiteral("block"), QStringLiteral("--hosts-file"), hostsPath_,
                               QStringLiteral("--state-dir"), stateDir()},
                              "other.example\n", environment);
    QVERIFY2(other.status == 0, other.complaint.constData());
    // Had the helper remained in the frozen group, it would neither finish here nor have let the
    // other run have the lock.
    QVERIFY(frozen.waitForFinished(10000));
    QCOMPARE(frozen.exitCode(), 0);
    QCOMPARE(readFile(hostsPath_),
             QByteArray("127.0.0.1 localhost\n0.0.0.0 frozen.example\n0.0.0.0 other.example\n"));
}

void TestHostsHelper::elevatedRunsFindRootsHierarchy_data()
{
    QTest::addColumn<QString>("layout");
    QTest::newRow("unified: /sys/fs/cgroup") << QStringLiteral("unified");
    QTest::newRow("hybrid: /sys/fs/cgroup/unified") << QStringLiteral("hybrid");
}

// Through pkexec the group is made where the system's hierarchy is, root's own, and the
// caller's environment cannot point the run at a group of the caller's.
void TestHostsHelper::elevatedRunsFindRootsHierarchy()
{
    QFETCH(QString, layout);
    const TestControlGroup groups;
    if (!groups.error.isEmpty())
        QSKIP(qPrintable(groups.error));
    const QString caller = groups.delegated(QStringLiteral("user-65534"), nobody);
    QVERIFY(!caller.isEmpty());
    writeFile(hostsPath_, "# tarnwick test hosts\n127.0.0.1 localhost\n");
    // "$4" is the name of the test's group, "$5" the layout and "$6" the caller's group. The
    // set-up has hidden the control groups, so the hierarchy is mounted anew and the test's group
    // is shown as its top. The variable that frozenCallerHoldsNoOne() uses points to the caller's
    // group here, and an elevated run has to ignore it.
    const QByteArray output = inNamespace(
        QStringLiteral(R"sh(
        # The hierarchy itself, which the set-up hid, for this test's group in it.
        mkdir /run/hierarchy && mount -t cgroup2 none /run/hierarchy || exit 1
        top=/run/hierarchy/$4 caller=/run/hierarchy/$4/$6
        if [ "$5" = unified ]; then mount --bind "$top" /sys/fs/cgroup
        else mkdir /sys/fs/cgroup/unified && mount --bind "$top" /sys/fs/cgroup/unified; fi
        TARNWICK_HELPER_TEST_CGROUP=$caller PKEXEC_UID=1000 "$1" block <"$2" 2>&1
        echo "status $?"
        stat -c '%u %a' "$top/tarnwick-hosts-helper"
        [ -e "$caller/tarnwick-hosts-helper" ] && echo "made in the group of the caller"
    )sh"),
        "a.example\n", {QFileInfo(groups.path).fileName(), layout, QFileInfo(caller).fileName()});
    if (output.isEmpty())
        QSKIP("no private mount namespace here (needs root and unshare)");
    // "0 755" is owner and mode of the group the helper made. The line about the caller's group
    // must be absent.
    QCOMPARE(output, QByteArray("status 0\n0 755\n"));
}

void TestHostsHelper::othersControlGroupsAreNotEntered_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("the hierarchy's top is another user's") << QStringLiteral("top");
    QTest::newRow("the group is another user's") << QStringLiteral("group");
}

// Where the helper's own group would be one that another user could freeze, it stays where
// it is and says so; the run still completes.
void TestHostsHelper::othersControlGroupsAreNotEntered()
{
    QFETCH(QString, how);
    const TestControlGroup groups;
    if (!groups.error.isEmpty())
        QSKIP(qPrintable(groups.error));
    // In the first row root would make its group below one that the other user owns; in the second
    // the name is already taken by a group of that user. Owning either is enough to freeze what is
    // inside.
    QString top = groups.path;
    if (how == QLatin1String("top")) {
        top = groups.delegated(QStringLiteral("user-65534"), nobody);
    } else {
        QVERIFY(!groups.delegated(QStringLiteral("tarnwick-hosts-helper"), nobody).isEmpty());
    }
    writeFile(hostsPath_, "127.0.0.1 localhost\n");
    QProcessEnvironment environment = helperEnvironment();
    environment.insert(QStringLiteral("TARNWICK_HELPER_TEST_CGROUP"), top);
    environment.insert(QStringLiteral("TARNWICK_HELPER_TEST_STOP_MS"), QStringLiteral("200"));
    QProcess helper;
    QVERIFY(startStopped(helper,
                         {helperPath, QStringLiteral("block"), QStringLiteral("--hosts-file"),
                          hostsPath_, QStringLiteral("--state-dir"), stateDir()},
                         "a.example\n", environment, QStringLiteral("locked")));
    // Read while the helper stands at its step, since the file is gone once the process has ended.
    const QByteArray group = procOf(helper.processId(), QStringLiteral("cgroup"));
    QVERIFY(helper.waitForFinished(10000));
    const QByteArray complaint = helper.readAllStandardError();

    QCOMPARE(helper.exitCode(), 0);
    // The helper is in neither place: not below the other user's group and not in one with its own
    // name.
    QVERIFY2(!group.contains("user-65534") && !group.endsWith("/tarnwick-hosts-helper"),
             group.constData());
    // startStopped() has already taken the message about the step, so the warning is the one line
    // left.
    VERIFY_ONE_LINE(complaint);
    QVERIFY2(complaint.contains("warning: cannot leave the caller's control group"),
             complaint.constData());
    QCOMPARE(readFile(hostsPath_), QByteArray("127.0.0.1 localhost\n0.0.0.0 a.example\n"));
}

// A holder that makes no progress (here, stopped for 10 s) makes the other runs fail within
// the bound, each with one clear line and nothing changed, not wait for it.
void TestHostsHelper::stalledHolderDelaysOthersBriefly()
{
    const QByteArray before = "127.0.0.1 localhost\n";
    writeFile(hostsPath_, before);
    QProcessEnvironment environment = helperEnvironment();
    environment.insert(QStringLiteral("TARNWICK_HELPER_TEST_STOP_MS"), QStringLiteral("10000"));
    QProcess stalled;
    QVERIFY(startStopped(stalled,
                         {helperPath, QStringLiteral("block"), QStringLiteral("--hosts-file"),
                          hostsPath_, QStringLiteral("--state-dir"), stateDir()},
                         "stalled.example\n", environment, QStringLiteral("locked")));

    const Outcome other = runWithState(QStringLiteral("block"), "other.example\n");

    QCOMPARE(other.status, 74);
    VERIFY_ONE_LINE(other.complaint);
    QVERIFY2(other.complaint.contains("for longer than 3 s") &&
                 other.complaint.contains("nothing changed"),
             other.complaint.constData());
    // The holder is still there, so the other run gave up by itself and was not let through by the
    // lock becoming free.
    QCOMPARE(stalled.state(), QProcess::Running);
    QCOMPARE(readFile(hostsPath_), before);
    stalled.kill();
    QVERIFY(stalled.waitForFinished());
}

void TestHostsHelper::cutInPlaceRewriteLeavesWholeLines_data()
{
    QTest::addColumn<QString>("action");
    QTest::newRow("block appends") << QStringLiteral("block");
    QTest::newRow("unblock moves the lines after") << QStringLiteral("unblock");
}

// A bind-mounted hosts file is rewritten where it is. Killed after any number of bytes of
// that rewrite (each 4 KiB boundary, every byte of the first ones, and many more), it holds
// only whole lines: old ones, comments, and lines of names the record holds; never the
// start of a longer name ("0.0.0.0 deb.debian.org" of "deb.debian.org.x"), which nothing
// would ever take out again.
void TestHostsHelper::cutInPlaceRewriteLeavesWholeLines()
{
    QFETCH(QString, action);
    if (geteuid() != 0)
        QSKIP("bind mounts need root");
    const QByteArray crafted = "deb.debian.org.x\nsecurity.debian.org.example\n"
                               "deb.debian.org.xn--p1ai\n";
    const QByteArray gone = nameList("gone", 40);
    const QByteArray added = crafted + nameList("added", 200);
    // An administrator's last line without a line break, which must stay whole.
    const QByteArray base = "# tarnwick test hosts\n127.0.0.1 localhost\n" +
                            blockLines(nameList("kept", 60)) + "10.1.1.1 admin.example";
    const QString other = dir_->filePath(QStringLiteral("other"));
    writeFile(other, base);
    writeFile(hostsPath_, {});
    QCOMPARE(mount(QFile::encodeName(other).constData(), QFile::encodeName(hostsPath_).constData(),
                   nullptr, MS_BIND, nullptr),
             0);
    // The mount has to go before cleanup() deletes the directory, also when a check in between
    // ends the test early.
    const auto unmount = qScopeGuard([&] { umount2(QFile::encodeName(hostsPath_), MNT_DETACH); });

    const bool blocking = action == QLatin1String("block");
    const QByteArray names = blocking ? added : gone;
    // Unblock takes the first lines out, so that every line after them moves.
    if (!blocking) {
        // With gone and added blocked into a nearly empty file, those lines come first and the
        // record knows them all. The rest of the base follows behind them; 22 is the length of its
        // first line with the break, which the file already has.
        writeFile(hostsPath_, "# tarnwick test hosts\n");
        QCOMPARE(runWithState(QStringLiteral("block"), gone + added).status, 0);
        writeFile(hostsPath_, readFile(hostsPath_) + base.mid(22));
    }
    const QByteArray start = readFile(hostsPath_);
    const QStringList recordNames =
        QDir(stateDir()).entryList({QStringLiteral("blocked-names*")}, QDir::Files);
    // For a block the state directory does not exist at this point, so there is nothing to save:
    // each of its turns starts with no record.
    const QByteArray startRecord = blocking ? QByteArray() : record();
    const QByteArrayList oldLines = start.split('\n');
    const QString input = dir_->filePath(QStringLiteral("cut-input"));
    writeFile(input, names);
    // A block first ends the last line.
    const QByteArray done = blocking ? start + '\n' + blockLines(added)
                                     : QByteArray(start).replace(blockLines(gone), "");

    int cuts = 0;
    // after is the number of bytes the helper may write before it is killed. It grows until the
    // rewrite is complete before the limit is reached; that run ends normally, is compared whole
    // and ends the loop.
    for (qint64 after = 0;; ++cuts) {
        writeFile(hostsPath_, start);
        // Removes the record, the kept copy and the lock of the turn before, so that each cut
        // starts from the same state. An unblock then gets its record back, as without it the
        // lines would not count as ours.
        for (const QString &name : QDir(stateDir()).entryList(QDir::Files | QDir::Hidden))
            QFile::remove(stateDir() + QLatin1Char('/') + name);
        if (!blocking)
            writeFile(stateDir() + QLatin1Char('/') + recordNames.first(), startRecord);
        QProcessEnvironment environment = helperEnvironment();
        environment.insert(QStringLiteral("TARNWICK_HELPER_TEST_CUT_AFTER_BYTES"),
                           QString::number(after));
        QProcess helper;
        helper.setProcessEnvironment(environment);
        helper.setStandardInputFile(input);
        helper.start(helperPath, {action, QStringLiteral("--hosts-file"), hostsPath_,
                                  QStringLiteral("--state-dir"), stateDir()});
        QVERIFY(helper.waitForFinished(30000));
        // The cut shows as the death of the process by a signal. An ordinary exit must be a
        // successful one.
        const bool killed = helper.exitStatus() == QProcess::CrashExit;
        QVERIFY2(killed || helper.exitCode() == 0, helper.readAllStandardError().constData());

        const QByteArray now = readFile(hostsPath_);
        const QByteArrayList recorded = recordedNames(record());
        for (const QByteArray &line : now.split('\n')) {
            // A line may be empty, a comment, one that the file had at the start, or one whose
            // whole name is recorded. The record is therefore read after the cut: it has to be
            // saved before the first byte of the rewrite.
            const bool whole = line.isEmpty() || line.startsWith('#') || oldLines.contains(line) ||
                               (line.startsWith("0.0.0.0 ") && recorded.contains(line.mid(8)));
            QVERIFY2(whole, qPrintable(QStringLiteral("cut after %1 bytes: \"%2\"")
                                           .arg(after)
                                           .arg(QString::fromLatin1(line))));
        }
        if (!killed) {
            // Uncut: exactly the edit.
            QCOMPARE(now, done);
            break;
        }
        // The next run after a cut completes the edit: the live lines are the edit's, each
        // once, also where the cut left some twice (an unblock would take out one only).
        QByteArrayList liveNow;
        for (const QByteArray &line : now.split('\n')) {
            if (!line.startsWith('#') && !line.isEmpty())
                liveNow.append(line);
        }
        // The set drops repeats, so a smaller number means that some line is there twice. That
        // happens when lines have been written at their new place and not yet removed from the old
        // one.
        const qsizetype distinct = QSet<QByteArray>(liveNow.begin(), liveNow.end()).size();
        // Completing the edit after each of the cuts would take a second run every time. It is
        // done at multiples of 4 KiB and wherever lines are doubled, the cases where the next run
        // has most to mend.
        if (after % 4096 == 0 || distinct != liveNow.size()) {
            QCOMPARE(runWithState(action, names).status, 0);
            QByteArrayList live;
            for (const QByteArray &line : readFile(hostsPath_).split('\n')) {
                if (!line.startsWith('#') && !line.isEmpty())
                    live.append(line);
            }
            QByteArrayList expected;
            for (const QByteArray &line : done.split('\n')) {
                if (!line.startsWith('#') && !line.isEmpty())
                    expected.append(line);
            }
            // Comments and empty lines are left out on both sides, so a remnant of the cut rewrite
            // in one of these forms is allowed; the lines that take effect must agree in number
            // and order.
            QCOMPARE(live, expected);
        }
        // Every byte at first and around each 4 KiB boundary, every 13th elsewhere.
        qint64 next = after + (after < 1200 || (after + 2) % 4096 < 5 ? 1 : 13);
        const qint64 boundary = (after / 4096 + 1) * 4096;
        // A step of 13 could jump over the close look at a boundary. From 4090 it would lead to
        // 4103; it is shortened to 4094, from where single steps go on.
        if (after < boundary - 2 && next > boundary - 2)
            next = boundary - 2;
        after = next;
    }
    qInfo("%d cuts", cuts);
    // If the helper took no notice of the variable, the first turn would end uncut and the loop
    // would pass without having tested anything.
    QVERIFY2(cuts > 100, "the rewrite was hardly ever cut");
}

QTEST_GUILESS_MAIN(TestHostsHelper)
#include "tst_hostshelper.moc"
