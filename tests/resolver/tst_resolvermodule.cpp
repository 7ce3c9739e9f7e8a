// SPDX-FileCopyrightText: 2026 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

// The built libnss_tarnwick.so.2 as programs meet it: in a private mount namespace whose
// /etc holds a test nsswitch.conf, hosts file and list, and whose library folder shows the
// module beside glibc's own, programs resolve through getaddrinfo, gethostbyname and getent.

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Both paths are fixed at build time, so the tests run the build tree's module and probe and not
// an installed copy.
const QString modulePath = QStringLiteral(TARNWICK_RESOLVER_MODULE);
const QString probePath = QStringLiteral(TARNWICK_RESOLVER_PROBE);
// Used as a number in chown, so no account of that name has to exist.
constexpr int nobody = 65534;

// The module first, so that a name it does not answer visibly reaches the hosts file.
const QByteArray moduleFirst = "hosts: tarnwick files\n";
const QByteArray testHosts = "127.0.0.1 localhost\n"
                             "127.0.0.7 notreddit.com\n"
                             "127.0.0.8 unlisted.example\n"
                             "127.0.0.9 m.reddit.com\n";
// The international site is listed in its A-label form, so a name typed with "ü" matches only
// after conversion.
const QByteArray testList = "# written by tarnwick-hosts-helper\n"
                            "reddit.com\n"
                            "xn--bcher-kva.de\n";

// The mode is set by chmod after writing because the umask has a say in the mode of a new file. A
// failed check leaves only this helper; it marks the test as failed, but the caller goes on.
void writeFile(const QString &path, const QByteArray &content, mode_t mode = 0644)
{
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly | QIODevice::Truncate), qPrintable(path));
    QCOMPARE(file.write(content), content.size());
    file.close();
    QCOMPARE(chmod(QFile::encodeName(path).constData(), mode), 0);
}

// The probe's whole line for a blocked name. One final dot is missing from the canonical name
// only: "np.reddit.com." gives canon=np.reddit.com. Upper case stays as it was typed.
QString blocked(const QString &name)
{
    QString canon = name;
    if (canon.endsWith(QLatin1Char('.')))
        canon.chop(1);
    return QStringLiteral("%1: unspec=0.0.0.0,:: inet=0.0.0.0 canon=%2 inet6=:: canon=%2 "
                          "byname=0.0.0.0")
        .arg(name, canon);
}

// The line for a name that only the hosts file knows. testHosts has IPv4 addresses alone, so the
// IPv6 question ends in "none" with no canonical name.
QString fromHosts(const QString &name, const QString &address)
{
    return QStringLiteral("%1: unspec=%2 inet=%2 canon=%1 inet6=none canon=- byname=%2")
        .arg(name, address);
}

// The line for a name that neither the module nor the hosts file answers; with moduleFirst there
// is no further service to ask.
QString nowhere(const QString &name)
{
    return QStringLiteral("%1: unspec=none inet=none canon=- inet6=none canon=- byname=none")
        .arg(name);
}

} // namespace

// The resolving tests follow one path: init() builds a fresh tree, the test may alter it,
// inNamespace() runs a script on it, and the output is compared. Empty output means that the
// namespace could not be made, and the test is skipped.
class TestResolverModule : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls this before every test function and again before each data row, so a row that
    // spoils the list does not affect the next one.
    void init();
    void namesUnderAListedSiteAreBlocked_data();
    void namesUnderAListedSiteAreBlocked();
    void getentAnswersWithTheInstalledLine();
    void listThatCannotBeTrustedBlocksNothing_data();
    void listThatCannotBeTrustedBlocksNothing();
    void bufferTooSmallAsksForALargerOne();
    void listReplacedWhileThreadsResolve();
    void moduleExportsOnlyItsEntryPointsAndNeedsOnlyLibc();

private:
    QString etc() const { return dir_->filePath(QStringLiteral("etc")); }
    QString list() const { return etc() + QStringLiteral("/tarnwick/blocked-domains"); }
    // Runs the script as root in a private mount namespace with the test's /etc and the
    // module findable; empty when this machine cannot make one.
    QByteArray inNamespace(const QString &script, const QStringList &arguments = {});

    // Replaced in each init(), which also deletes the tree of the run before.
    std::unique_ptr<QTemporaryDir> dir_;
};

void TestResolverModule::init()
{
    if (geteuid() != 0)
        QSKIP("a private mount namespace needs root");
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
    // The folders as the package makes them: root's, written by no one else.
    QVERIFY(QDir().mkpath(etc() + QStringLiteral("/tarnwick")));
    // The modes are set outright because QTemporaryDir keeps its folder to the owner and mkpath
    // follows the umask. A group-writable /etc/tarnwick would make the module ignore the list.
    QCOMPARE(chmod(QFile::encodeName(dir_->path()).constData(), 0755), 0);
    QCOMPARE(chmod(QFile::encodeName(etc()).constData(), 0755), 0);
    QCOMPARE(chmod(QFile::encodeName(etc() + QStringLiteral("/tarnwick")).constData(), 0755), 0);
    writeFile(etc() + QStringLiteral("/nsswitch.conf"), moduleFirst);
    writeFile(etc() + QStringLiteral("/hosts"), testHosts);
    // Nothing listens there: a name that reaches dns is not found at once.
    writeFile(etc() + QStringLiteral("/resolv.conf"),
              "nameserver 127.0.0.1\noptions timeout:1 attempts:1\n");
    writeFile(list(), testList);
    // glibc loads libnss_<service>.so.2 from its own library folder; an overlay shows the
    // build tree's module there, in this namespace only.
    const QString modules = dir_->filePath(QStringLiteral("modules"));
    QVERIFY(QDir().mkpath(modules));
    // The link carries the name glibc derives from the service "tarnwick" in nsswitch.conf; under
    // another name the module would not be found.
    QVERIFY(QFile::link(modulePath, modules + QStringLiteral("/libnss_tarnwick.so.2")));
}

// Returns what the script printed after "ready", or nothing when the set-up failed. The set-up
// takes the temporary folder as $1 and shifts it away, so in the script $1 is the first of
// arguments.
QByteArray TestResolverModule::inNamespace(const QString &script, const QStringList &arguments)
{
    // The library folder is looked up before /etc is covered, as ldconfig reads its cache from
    // there. In the overlay the folder named first wins, so the module appears beside glibc's
    // files; with no upper folder it is read-only. If a step fails the shell leaves without
    // printing "ready".
    const QString setUp = QStringLiteral(R"sh(
        files=$(ldconfig -p | awk '$1 == "libnss_files.so.2" { print $NF; exit }')
        libdir=$(dirname "$(readlink -f "$files")")
        [ -n "$files" ] && mount --bind "$1/etc" /etc &&
            mount -t overlay tarnwick-test -o "lowerdir=$1/modules:$libdir" "$libdir" || exit 0
        echo ready
        shift
    )sh");
    QProcess process;
    // Private propagation keeps both mounts out of the machine's own mount table, and they vanish
    // with the last process in the namespace. The lone "sh" fills $0, so that the folder becomes
    // $1.
    process.start(QStringLiteral("unshare"),
                  QStringList{QStringLiteral("--mount"), QStringLiteral("--propagation"),
                              QStringLiteral("private"), QStringLiteral("/bin/sh"),
                              QStringLiteral("-c"), setUp + script, QStringLiteral("sh"),
                              dir_->path()} +
                      arguments);
    // A script that hangs returns a non-empty text, so the caller's comparison fails instead of
    // the test being skipped.
    if (!process.waitForFinished(120000)) {
        process.kill();
        process.waitForFinished();
        return "timed out: " + process.readAllStandardOutput();
    }
    const QByteArray output = process.readAllStandardOutput();
    // The marker tells a set-up that failed from a script that ran. Its 6 bytes, "ready" and the
    // line break, are cut off below.
    if (!output.startsWith("ready\n")) {
        qWarning("no private mount namespace: %s", process.readAllStandardError().constData());
        return {};
    }
    return output.mid(6);
}

void TestResolverModule::namesUnderAListedSiteAreBlocked_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("answer");
    // Keeps each row to a label, the name to ask for and the probe's full line expected for it.
    const auto row = [](const char *what, const QString &name, const QString &answer) {
        QTest::newRow(what) << name << answer;
    };
    row("the site", QStringLiteral("reddit.com"), blocked(QStringLiteral("reddit.com")));
    row("www.", QStringLiteral("www.reddit.com"), blocked(QStringLiteral("www.reddit.com")));
    // Listed in the hosts file too, after the module: the module answers first.
    row("m.", QStringLiteral("m.reddit.com"), blocked(QStringLiteral("m.reddit.com")));
    // The match has to work at any depth below the site, not just one label down.
    row("deep name", QStringLiteral("a.b.old.reddit.com"),
        blocked(QStringLiteral("a.b.old.reddit.com")));
    // The comparison ignores case, while the canonical name repeats the name as it was asked.
    row("upper case", QStringLiteral("Old.REDDIT.Com"), blocked(QStringLiteral("Old.REDDIT.Com")));
    row("trailing dot", QStringLiteral("np.reddit.com."),
        blocked(QStringLiteral("np.reddit.com.")));
    row("IDN site, A-label", QStringLiteral("shop.xn--bcher-kva.de"),
        blocked(QStringLiteral("shop.xn--bcher-kva.de")));
    // getaddrinfo with AI_IDN converts it; gethostbyname passes the bytes on as they are.
    row("IDN site, typed", QStringLiteral("www.bücher.de"),
        QStringLiteral("www.bücher.de: unspec=0.0.0.0,:: inet=0.0.0.0 canon=www.xn--bcher-kva.de "
                       "inet6=:: canon=www.xn--bcher-kva.de byname=none"));
    row("not at a label boundary", QStringLiteral("notreddit.com"),
        fromHosts(QStringLiteral("notreddit.com"), QStringLiteral("127.0.0.7")));
    row("unlisted name", QStringLiteral("unlisted.example"),
        fromHosts(QStringLiteral("unlisted.example"), QStringLiteral("127.0.0.8")));
    // Listing a site says nothing about the names above it.
    row("the site's parent", QStringLiteral("com"), nowhere(QStringLiteral("com")));
    // The site counts only at the end of a name, not in front of other labels.
    row("the site as a label elsewhere", QStringLiteral("reddit.com.example"),
        nowhere(QStringLiteral("reddit.com.example")));
    // One final dot is the ordinary way to write a full name. With two, an empty label remains,
    // and the name matches nothing.
    row("two trailing dots", QStringLiteral("reddit.com.."),
        nowhere(QStringLiteral("reddit.com..")));
}

void TestResolverModule::namesUnderAListedSiteAreBlocked()
{
    QFETCH(QString, name);
    QFETCH(QString, answer);
    // The name travels as an argument and is quoted in the script, so the shell hands it to the
    // probe as one unchanged word.
    const QByteArray output =
        inNamespace(QStringLiteral(R"sh("$1" lookups "$2")sh"), {probePath, name});
    if (output.isEmpty())
        QSKIP("no private mount namespace with an overlay here (needs root, unshare, overlayfs)");
    // Decoded as UTF-8 because the probe repeats the name as typed, "ü" included.
    QCOMPARE(QString::fromUtf8(output).trimmed(), answer);
}

// The line the package writes, with dns after the module; and getent, as an administrator
// would check it.
void TestResolverModule::getentAnswersWithTheInstalledLine()
{
    // Replaces the file from init(). With files in front the hosts file now wins, so the blocked
    // names asked for below are ones it does not hold.
    writeFile(etc() + QStringLiteral("/nsswitch.conf"),
              "hosts:          files tarnwick mdns4_minimal [NOTFOUND=return] dns myhostname\n");
    // After a pipe $? is the status of sort or head; only the two "hosts" lines show that of
    // getent. Sorting in the C locale fixes the order of the ahosts lines.
    const QByteArray output = inNamespace(QStringLiteral(R"sh(
        getent hosts old.reddit.com; echo "hosts $?"
        getent ahosts OLD.reddit.com. | LC_ALL=C sort; echo "ahosts $?"
        getent ahostsv4 notreddit.com | head -n 1; echo "ahostsv4 $?"
        getent hosts unlisted.example; echo "hosts $?"
    )sh"));
    if (output.isEmpty())
        QSKIP("no private mount namespace with an overlay here (needs root, unshare, overlayfs)");
    // getent hosts tries IPv6 first, so a blocked name shows "::" and unlisted.example, which has
    // no IPv6 address, its IPv4 one. In ahosts the canonical name stands on the first result only,
    // which sorting moves to third place, and it has lost its final dot.
    QCOMPARE(output, QByteArray("::              old.reddit.com\n"
                                "hosts 0\n"
                                "0.0.0.0         DGRAM  \n"
                                "0.0.0.0         RAW    \n"
                                "0.0.0.0         STREAM OLD.reddit.com\n"
                                "::              DGRAM  \n"
                                "::              RAW    \n"
                                "::              STREAM \n"
                                "ahosts 0\n"
                                "127.0.0.7       STREAM notreddit.com\n"
                                "ahostsv4 0\n"
                                "127.0.0.8       unlisted.example\n"
                                "hosts 0\n"));
}

// Whatever is wrong with the list, the module stands aside (the name reaches the hosts
// file, which says 127.0.0.9) and never blocks on the word of a file root did not write.
void TestResolverModule::listThatCannotBeTrustedBlocksNothing_data()
{
    // change is shell text that finds the list's path in $L; address is what m.reddit.com must
    // then resolve to.
    QTest::addColumn<QString>("change");
    QTest::addColumn<QString>("address");
    // The control row: with nothing changed the name is blocked. Without it, a module that never
    // loads would pass every row that expects 127.0.0.9.
    QTest::newRow("the list as written") << QString() << QStringLiteral("0.0.0.0");
    QTest::newRow("missing") << QStringLiteral("rm \"$L\"") << QStringLiteral("127.0.0.9");
    // The expansion cuts the last part off the path, so this removes /etc/tarnwick with everything
    // in it.
    QTest::newRow("no folder") << QStringLiteral("rm -r \"${L%/*}\"")
                               << QStringLiteral("127.0.0.9");
    QTest::newRow("empty") << QStringLiteral(": >\"$L\"") << QStringLiteral("127.0.0.9");
    QTest::newRow("group-writable")
        << QStringLiteral("chmod 664 \"$L\"") << QStringLiteral("127.0.0.9");
    // Here the group can only read, so the write bit for others is tested by itself, as the
    // group's is in the row above.
    QTest::newRow("writable by others")
        << QStringLiteral("chmod 646 \"$L\"") << QStringLiteral("127.0.0.9");
    QTest::newRow("not root's") << QStringLiteral("chown %1 \"$L\"").arg(nobody)
                                << QStringLiteral("127.0.0.9");
    // Whoever can write the folder can put another file in the list's place, so its owner and mode
    // count as much as the list's own.
    QTest::newRow("folder not root's")
        << QStringLiteral("chown %1 \"${L%/*}\"").arg(nobody) << QStringLiteral("127.0.0.9");
    QTest::newRow("folder group-writable")
        << QStringLiteral("chmod 775 \"${L%/*}\"") << QStringLiteral("127.0.0.9");
    // The target is still root's and has its old mode and content, so only the link itself can be
    // the reason to refuse it.
    QTest::newRow("symbolic link to a good list")
        << QStringLiteral("mv \"$L\" \"$L.real\" && ln -s \"$L.real\" \"$L\"")
        << QStringLiteral("127.0.0.9");
    QTest::newRow("its folder a symbolic link")
        << QStringLiteral(
               "mv /etc/tarnwick /etc/tarnwick.real && ln -s tarnwick.real /etc/tarnwick")
        << QStringLiteral("127.0.0.9");
    QTest::newRow("a folder") << QStringLiteral("rm \"$L\" && mkdir \"$L\"")
                              << QStringLiteral("127.0.0.9");
    // Opening a FIFO to read normally waits for a writer, and there is none here. A module that
    // waited would run into the time limit of inNamespace().
    QTest::newRow("a FIFO") << QStringLiteral("rm \"$L\" && mkfifo -m 644 \"$L\"")
                            << QStringLiteral("127.0.0.9");
    // The 63 bytes of testList plus 4,194,304 line breaks exceed the limit. The site still stands
    // near the start, so the whole list must be refused and not just its tail.
    QTest::newRow("over 4 MiB") << QStringLiteral(
                                       "head -c 4194304 /dev/zero | tr '\\0' '\\n' >>\"$L\"")
                                << QStringLiteral("127.0.0.9");
    // The first line is 300 letters long, more than a host name can have. The good list follows
    // it, so one such line has to discredit the entire file.
    QTest::newRow("a line no host name has")
        << QStringLiteral(
               "{ head -c 300 /dev/zero | tr '\\0' a; echo; cat \"$L\"; } >\"$L.new\" && "
               "mv \"$L.new\" \"$L\"")
        << QStringLiteral("127.0.0.9");
    // What stands where may change nothing: reading across many reads, no final line break.
    QTest::newRow("near 4 MiB, the site last, no final line break")
        << QStringLiteral("seq -f 'site-%g.example' 1 190000 >\"$L\" && "
                          "printf ' Reddit.COM. \\r' >>\"$L\"")
        << QStringLiteral("0.0.0.0");
}

void TestResolverModule::listThatCannotBeTrustedBlocksNothing()
{
    QFETCH(QString, change);
    QFETCH(QString, address);
    // The change runs after /etc has been covered, so it alters the test's files and not the
    // machine's. ":" does nothing and stands in for an empty change.
    const QByteArray output = inNamespace(QStringLiteral(R"sh(L=/etc/tarnwick/blocked-domains; %1
            "$1" lookups m.reddit.com)sh")
                                              .arg(change.isEmpty() ? QStringLiteral(":") : change),
                                          {probePath});
    if (output.isEmpty())
        QSKIP("no private mount namespace with an overlay here (needs root, unshare, overlayfs)");
    // The space and "=" around inet keep inet6 from matching, and the space at the end makes it
    // the full address.
    QVERIFY2(output.contains(" inet=" + address.toLatin1() + " "), output.constData());
}

void TestResolverModule::bufferTooSmallAsksForALargerOne()
{
    // The name has to be a blocked one, since small_buffers() expects success from every entry
    // point once the buffer is large enough.
    const QByteArray output =
        inNamespace(QStringLiteral(R"sh("$1" small m.reddit.com)sh"), {probePath});
    if (output.isEmpty())
        QSKIP("no private mount namespace with an overlay here (needs root, unshare, overlayfs)");
    QCOMPARE(output, QByteArray("ok\n"));
}

// 10,000 lookups in four threads while the list is renamed over again and again: each
// answer is the blocked one or the hosts file's, never a failure.
void TestResolverModule::listReplacedWhileThreadsResolve()
{
    const QByteArray output = inNamespace(
        QStringLiteral(
            R"sh("$1" replaced unlisted.example /etc/tarnwick/blocked-domains unlisted.example)sh"),
        {probePath});
    if (output.isEmpty())
        QSKIP("no private mount namespace with an overlay here (needs root, unshare, overlayfs)");
    QCOMPARE(output, QByteArray("answers 10000, other 0, swaps mixed\n"));
}

// Inspects the built file with command line tools, without a namespace. A tool that cannot be
// started fails the test, except hardening-check, which is looked for first.
void TestResolverModule::moduleExportsOnlyItsEntryPointsAndNeedsOnlyLibc()
{
    QProcess nm;
    nm.start(QStringLiteral("nm"), {QStringLiteral("-D"), QStringLiteral("--defined-only"),
                                    QStringLiteral("--format=just-symbols"), modulePath});
    QVERIFY(nm.waitForFinished());
    QStringList symbols = QString::fromLatin1(nm.readAllStandardOutput())
                              .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // In this order "2" comes before "_", which is why the plain gethostbyname_r stands last.
    symbols.sort();
    QCOMPARE(symbols, (QStringList{QStringLiteral("_nss_tarnwick_gethostbyname2_r"),
                                   QStringLiteral("_nss_tarnwick_gethostbyname3_r"),
                                   QStringLiteral("_nss_tarnwick_gethostbyname4_r"),
                                   QStringLiteral("_nss_tarnwick_gethostbyname_r")}));

    QProcess readelf;
    readelf.start(QStringLiteral("readelf"),
                  {QStringLiteral("--dynamic"), QStringLiteral("--program-headers"),
                   QStringLiteral("--wide"), modulePath});
    QVERIFY(readelf.waitForFinished());
    const QString elf = QString::fromLatin1(readelf.readAllStandardOutput());
    QStringList needed;
    for (const QString &line : elf.split(QLatin1Char('\n'))) {
        // The library's name is what stands between the brackets: "[libc.so.6]" gives libc.so.6.
        if (line.contains(QLatin1String("(NEEDED)")))
            needed += line.section(QLatin1Char('['), 1).section(QLatin1Char(']'), 0, 0);
    }
    // An NSS module is loaded into whatever program resolves a name, so each further library would
    // be pulled into those programs too.
    QCOMPARE(needed, QStringList{QStringLiteral("libc.so.6")});
    QVERIFY2(elf.contains(QLatin1String("(SONAME)")) &&
                 elf.contains(QLatin1String("[libnss_tarnwick.so.2]")),
             qPrintable(elf));
    // No run path (an empty entry would mean the working folder), full RELRO, no
    // executable stack.
    QVERIFY(!elf.contains(QLatin1String("(RPATH)")) && !elf.contains(QLatin1String("(RUNPATH)")));
    // GNU_RELRO alone would be partial: with BIND_NOW the function addresses are resolved at load
    // time, so their table can become read-only as well.
    QVERIFY(elf.contains(QLatin1String("GNU_RELRO")));
    QVERIFY(elf.contains(QLatin1String("BIND_NOW")));
    QVERIFY(!elf.contains(QRegularExpression(QStringLiteral("GNU_STACK.* RWE "))));

    QProcess ldd;
    // ldd follows the libraries of libraries, while the NEEDED entries above name the direct ones
    // only.
    ldd.start(QStringLiteral("ldd"), {modulePath});
    QVERIFY(ldd.waitForFinished());
    QStringList libraries;
    for (const QString &line : QString::fromLatin1(ldd.readAllStandardOutput())
                                   .split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        // The first word of a line such as "libc.so.6 => ..." is the name. The loader and the
        // kernel's vdso are left out, as ldd lists them besides the C library.
        const QString library = line.trimmed().section(QLatin1Char(' '), 0, 0);
        if (!library.startsWith(QLatin1String("linux-vdso")) &&
            !library.contains(QLatin1String("ld-linux")))
            libraries += library;
    }
    QCOMPARE(libraries, QStringList{QStringLiteral("libc.so.6")});

    // The skip comes after the checks above, so those have already passed when it is reported.
    if (QStandardPaths::findExecutable(QStringLiteral("hardening-check")).isEmpty())
        QSKIP("hardening-check is not installed (devscripts)");
    // Its only calls that fortification could check (read, into a buffer of a size fixed
    // at compile time) need no check, so hardening-check finds none protected.
    QProcess check;
    check.start(QStringLiteral("hardening-check"),
                {QStringLiteral("--nocfprotection"), QStringLiteral("--nofortify"), modulePath});
    QVERIFY(check.waitForFinished());
    QVERIFY2(check.exitCode() == 0, check.readAllStandardOutput().constData());
}

// Runs the tests with a QCoreApplication, so no display is needed. The moc file is included below
// because the Q_OBJECT class is declared in this source file.
QTEST_GUILESS_MAIN(TestResolverModule)
#include "tst_resolvermodule.moc"
