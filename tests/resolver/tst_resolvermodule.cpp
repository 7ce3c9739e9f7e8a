// SPDX-FileCopyrightText: 2026 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

// The built libnss_tarnwick.so.2 as programs meet it: in a private mount namespace whose
// /etc holds a test nsswitch.conf, hosts file and list, and whose library folder shows the
// module beside glibc's own, programs resolve through getaddrinfo, gethostbyname and getent.

#include "BlockedListLimits.h"
#include "blocking/ResolverModuleStatus.h"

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
// As the helper writes it: sorted, one name a line.
const QByteArray testList = "reddit.com\n"
                            "xn--and-6ma2c.example\n"
                            "xn--bcher-kva.de\n"
                            "xn--egbpdaj6bu4bxfgehfvwxn.example\n"
                            "xn--r8jz45g.xn--zckzah\n";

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

class TestResolverModule : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void namesUnderAListedSiteAreBlocked_data();
    void namesUnderAListedSiteAreBlocked();
    void getentAnswersWithTheInstalledLine();
    void namesNotYetConvertedAreBlocked_data();
    void namesNotYetConvertedAreBlocked();
    void statusSaysWhatTheModuleDoesWithTheList_data();
    void statusSaysWhatTheModuleDoesWithTheList();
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
    const auto row = [](const char *what, const QString &name, const QString &answer) {
        QTest::newRow(what) << name << answer;
    };
    row("the site", QStringLiteral("reddit.com"), blocked(QStringLiteral("reddit.com")));
    row("www.", QStringLiteral("www.reddit.com"), blocked(QStringLiteral("www.reddit.com")));
    // Listed in the hosts file too, after the module: the module answers first.
    row("m.", QStringLiteral("m.reddit.com"), blocked(QStringLiteral("m.reddit.com")));
    row("deep name", QStringLiteral("a.b.old.reddit.com"),
        blocked(QStringLiteral("a.b.old.reddit.com")));
    row("upper case", QStringLiteral("Old.REDDIT.Com"), blocked(QStringLiteral("Old.REDDIT.Com")));
    row("trailing dot", QStringLiteral("np.reddit.com."),
        blocked(QStringLiteral("np.reddit.com.")));
    row("IDN site, A-label", QStringLiteral("shop.xn--bcher-kva.de"),
        blocked(QStringLiteral("shop.xn--bcher-kva.de")));
    // getaddrinfo with AI_IDN converts it; gethostbyname passes the bytes on as they are,
    // and the module converts them.
    row("IDN site, typed", QStringLiteral("www.bücher.de"),
        QStringLiteral("www.bücher.de: unspec=0.0.0.0,:: inet=0.0.0.0 canon=www.xn--bcher-kva.de "
                       "inet6=:: canon=www.xn--bcher-kva.de byname=0.0.0.0"));
    row("not at a label boundary", QStringLiteral("notreddit.com"),
        fromHosts(QStringLiteral("notreddit.com"), QStringLiteral("127.0.0.7")));
    row("unlisted name", QStringLiteral("unlisted.example"),
        fromHosts(QStringLiteral("unlisted.example"), QStringLiteral("127.0.0.8")));
    row("the site's parent", QStringLiteral("com"), nowhere(QStringLiteral("com")));
    row("the site as a label elsewhere", QStringLiteral("reddit.com.example"),
        nowhere(QStringLiteral("reddit.com.example")));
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

// Names as Java and Go hand them over under systemd-resolved: raw UTF-8, which the module
// converts label by label (RFC 3492) before it searches. gethostbyname passes the bytes on
// untouched, so its answer is the module's.
void TestResolverModule::namesNotYetConvertedAreBlocked_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("answer");
    const QString blocked = QStringLiteral("0.0.0.0");
    const QString none = QStringLiteral("none");
    QTest::newRow("under the site") << QStringLiteral("m.b\\303\\274cher.de") << blocked;
    QTest::newRow("the site, ASCII letters in capitals")
        << QStringLiteral("WWW.B\\303\\274CHER.De") << blocked;
    QTest::newRow("two labels converted")
        << QStringLiteral(
               "shop.\\344\\276\\213\\343\\201\\210.\\343\\203\\206\\343\\202\\271\\343\\203\\210")
        << blocked;
    QTest::newRow("several code points above the first (RFC 3492 7.1 A)")
        << QStringLiteral("a."
                          "\\331\\204\\331\\212\\331\\207\\331\\205\\330\\247\\330\\250\\330\\252\\"
                          "331\\203\\331\\204\\331\\205\\331\\210\\330\\264\\330\\271\\330\\261\\33"
                          "0\\250\\331\\212\\330\\237.example")
        << blocked;
    QTest::newRow("letters around two code points")
        << QStringLiteral("\\303\\261and\\303\\272.example") << blocked;
    QTest::newRow("one letter other") << QStringLiteral("\\303\\261andu.example") << none;
    // Not UTF-8 (Latin-1, an overlong form, a surrogate): no listed label.
    QTest::newRow("Latin-1") << QStringLiteral("m.b\\374cher.de") << none;
    QTest::newRow("an overlong form") << QStringLiteral("m.b\\301\\274cher.de") << none;
    QTest::newRow("a surrogate") << QStringLiteral("m.b\\355\\240\\200cher.de") << none;
    QTest::newRow("cut short") << QStringLiteral("m.b\\303") << none;
    // What stands left of a listed site does not matter: it is under the site.
    QTest::newRow("not UTF-8 under a listed site")
        << QStringLiteral("\\377.b\\303\\274cher.de") << blocked;
    QTest::newRow("a label too long once converted, under a listed site")
        << QStringLiteral("%1.reddit.com").arg(QStringLiteral("\\303\\274").repeated(62))
        << blocked;
    QTest::newRow("a label too long once converted")
        << QStringLiteral("%1.example").arg(QStringLiteral("\\303\\274").repeated(62)) << none;
}

void TestResolverModule::namesNotYetConvertedAreBlocked()
{
    QFETCH(QString, name);
    QFETCH(QString, answer);
    const QByteArray output = inNamespace(
        QStringLiteral(R"sh("$1" lookups "$(printf "$2")" | LC_ALL=C sed 's/.* byname=//')sh"),
        {probePath, name});
    if (output.isEmpty())
        QSKIP("no private mount namespace with an overlay here (needs root, unshare, overlayfs)");
    QCOMPARE(QString::fromUtf8(output).trimmed(), answer);
}

// Whatever is wrong with the list, the module stands aside (the name reaches the hosts
// file, which says 127.0.0.9) and never blocks on the word of a file root did not write;
// for root and for any other user alike. The application's status says the same of it.
void TestResolverModule::statusSaysWhatTheModuleDoesWithTheList_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<QString>("address");
    QTest::addColumn<ResolverModuleStatus::State>("state");
    using State = ResolverModuleStatus::State;
    QTest::newRow("the list as written")
        << QString() << QStringLiteral("0.0.0.0") << State::Covered;
    QTest::newRow("missing") << QStringLiteral("rm \"$L\"") << QStringLiteral("127.0.0.9")
                             << State::ListMissing;
    QTest::newRow("no folder") << QStringLiteral("rm -r \"${L%/*}\"") << QStringLiteral("127.0.0.9")
                               << State::ListMissing;
    QTest::newRow("empty") << QStringLiteral(": >\"$L\"") << QStringLiteral("127.0.0.9")
                           << State::Covered;
    QTest::newRow("group-writable") << QStringLiteral("chmod 664 \"$L\"")
                                    << QStringLiteral("127.0.0.9") << State::ListUntrusted;
    QTest::newRow("writable by others") << QStringLiteral("chmod 646 \"$L\"")
                                        << QStringLiteral("127.0.0.9") << State::ListUntrusted;
    QTest::newRow("not root's") << QStringLiteral("chown %1 \"$L\"").arg(nobody)
                                << QStringLiteral("127.0.0.9") << State::ListUntrusted;
    QTest::newRow("folder not root's") << QStringLiteral("chown %1 \"${L%/*}\"").arg(nobody)
                                       << QStringLiteral("127.0.0.9") << State::ListUntrusted;
    QTest::newRow("folder group-writable") << QStringLiteral("chmod 775 \"${L%/*}\"")
                                           << QStringLiteral("127.0.0.9") << State::ListUntrusted;
    QTest::newRow("symbolic link to a good list")
        << QStringLiteral("mv \"$L\" \"$L.real\" && ln -s \"$L.real\" \"$L\"")
        << QStringLiteral("127.0.0.9") << State::ListUntrusted;
    QTest::newRow("its folder a symbolic link")
        << QStringLiteral(
               "mv /etc/tarnwick /etc/tarnwick.real && ln -s tarnwick.real /etc/tarnwick")
        << QStringLiteral("127.0.0.9") << State::ListUntrusted;
    QTest::newRow("a folder") << QStringLiteral("rm \"$L\" && mkdir \"$L\"")
                              << QStringLiteral("127.0.0.9") << State::ListUntrusted;
    QTest::newRow("a FIFO") << QStringLiteral("rm \"$L\" && mkfifo -m 644 \"$L\"")
                            << QStringLiteral("127.0.0.9") << State::ListUntrusted;
    QTest::newRow("over the size limit")
        << QStringLiteral("truncate -s %1 \"$L\"").arg(TARNWICK_LIST_MAX_BYTES + 1)
        << QStringLiteral("127.0.0.9") << State::ListTooLarge;
    // Other users' programs cannot read it, so root's refuse it too.
    QTest::newRow("0600") << QStringLiteral("chmod 600 \"$L\"") << QStringLiteral("127.0.0.9")
                          << State::ListNotShared;
    QTest::newRow("0640") << QStringLiteral("chmod 640 \"$L\"") << QStringLiteral("127.0.0.9")
                          << State::ListNotShared;
    QTest::newRow("folder 0750") << QStringLiteral("chmod 750 \"${L%/*}\"")
                                 << QStringLiteral("127.0.0.9") << State::ListNotShared;

    // Out of the helper's format: the module's search passes the site by, or stops at a line
    // it meets (as each fault stands here) that no name could be. It does not read every
    // line at every lookup; the status check does.
    QTest::newRow("a line no host name has")
        << QStringLiteral(
               "{ head -c 300 /dev/zero | tr '\\0' a; echo; cat \"$L\"; } >\"$L.new\" && "
               "mv \"$L.new\" \"$L\"")
        << QStringLiteral("127.0.0.9") << State::ListMalformed;
    QTest::newRow("out of order") << QStringLiteral(
                                         "printf 'xn--bcher-kva.de\\nreddit.com\\n' >\"$L\"")
                                  << QStringLiteral("127.0.0.9") << State::ListMalformed;
    QTest::newRow("a comment line")
        << QStringLiteral("printf '# blocked by hand on the first of May\\nreddit.com\\n' >\"$L\"")
        << QStringLiteral("127.0.0.9") << State::ListMalformed;
    QTest::newRow("a comment after the site")
        << QStringLiteral("printf 'reddit.com # mine\\n' >\"$L\"") << QStringLiteral("127.0.0.9")
        << State::ListMalformed;
    QTest::newRow("upper case") << QStringLiteral("printf 'Reddit.com\\n' >\"$L\"")
                                << QStringLiteral("127.0.0.9") << State::ListMalformed;
    QTest::newRow("a carriage return") << QStringLiteral("printf 'reddit.com\\r\\n' >\"$L\"")
                                       << QStringLiteral("127.0.0.9") << State::ListMalformed;
    QTest::newRow("blank lines")
        << QStringLiteral(
               "printf 'a.example\\n\\n\\n\\n\\n\\n\\n\\n\\n\\n\\n\\nreddit.com\\n' >\"$L\"")
        << QStringLiteral("127.0.0.9") << State::ListMalformed;
    QTest::newRow("no final line break") << QStringLiteral("printf 'reddit.com' >\"$L\"")
                                         << QStringLiteral("127.0.0.9") << State::ListMalformed;
    QTest::newRow("the site twice") << QStringLiteral("printf 'reddit.com\\nreddit.com\\n' >\"$L\"")
                                    << QStringLiteral("0.0.0.0") << State::Covered;
    // Many pages mapped, the site amid them.
    QTest::newRow("near the size limit, the site amid")
        << QStringLiteral("{ seq -f 'a%06g.example' 1 280000; echo reddit.com; "
                          "seq -f 'zz%06g.example' 1 280000; } >\"$L\"")
        << QStringLiteral("0.0.0.0") << State::Covered;
}

void TestResolverModule::statusSaysWhatTheModuleDoesWithTheList()
{
    QFETCH(QString, change);
    QFETCH(QString, address);
    QFETCH(ResolverModuleStatus::State, state);
    const QByteArray output = inNamespace(QStringLiteral(R"sh(L=/etc/tarnwick/blocked-domains; %1
            "$1" lookups m.reddit.com
            setpriv --reuid=%2 --regid=%2 --clear-groups "$1" lookups m.reddit.com)sh")
                                              .arg(change.isEmpty() ? QStringLiteral(":") : change)
                                              .arg(nobody),
                                          {probePath});
    if (output.isEmpty())
        QSKIP("no private mount namespace with an overlay here (needs root, unshare, overlayfs)");
    const QList<QByteArray> lines = output.trimmed().split('\n');
    QCOMPARE(lines.size(), 2);
    for (const QByteArray &line : lines)
        QVERIFY2(line.contains(" inet=" + address.toLatin1() + " "), output.constData());

    // The same files, as the application sees them outside the namespace.
    ResolverModuleStatus::Setup setup;
    setup.root = dir_->path();
    setup.moduleFolders = {QStringLiteral("/modules")};
    setup.listOwner = 0;
    const ResolverModuleStatus status(setup);
    QVERIFY2(status.state() == state, qPrintable(status.reason()));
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
