// SPDX-FileCopyrightText: 2026 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

// Runs the real tarnwick-hosts-helper's `browsers on|off` against a sandbox root that holds
// the browsers' installation and policy directories, and checks the policy files it writes
// against each browser's documented policy schema, and that `off` puts back the tree.

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

#include <memory>

namespace {

// Each test lays out files under a fresh temporary root, runs the helper as a separate process
// through run(), and judges it by exit status, standard error and the files left behind. The round
// trips take a tree() snapshot after the setup and before `on`, then expect an equal one after
// `off`. That snapshot leaves out the helper's own state, so tests that care about it look for its
// directory separately. Expected Firefox content comes from withOurFirefoxSettings(), applied to
// whatever the test started with. The helper's path is fixed at build time by a macro that must be
// a string literal.
const QString helperPath = QStringLiteral(TARNWICK_HOSTS_HELPER);

struct Outcome
{
    // Exit statuses are never negative, so this default can't match one a test expects: a run that
    // gave no answer fails the first status check.
    int status = -1;
    QByteArray complaint;
};

// The marker for a failed open keeps a missing file distinct from an empty one, so comparing two
// contents can't pass just because a file is gone. Directories can't be opened for reading either
// and give the same marker, which tree() relies on.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// Creates the parent directories too, so a test can name a path deep in an empty sandbox. A failed
// QVERIFY returns from this function only: the test is marked as failed, but its caller goes on.
void writeFile(const QString &path, const QByteArray &content)
{
    QVERIFY(QDir().mkpath(QFileInfo(path).path()));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(content), content.size());
}

// Parses for comparison by meaning, so key order and indentation don't matter. Malformed text
// gives a warning and an empty object, as does a document whose top level is an array; a
// comparison with non-empty expected settings then fails.
QJsonObject objectOf(const QByteArray &json)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError)
        qWarning("not JSON: %s", json.constData());
    return document.object();
}

// These are paths as the installed system would have them. Pass them through path() before
// touching the disk, or the test would reach the real /etc and /usr.
const QString chromium = QStringLiteral("/etc/chromium/policies/managed/tarnwick.json");
const QString chrome = QStringLiteral("/etc/opt/chrome/policies/managed/tarnwick.json");
const QString brave = QStringLiteral("/etc/brave/policies/managed/tarnwick.json");
const QString firefox = QStringLiteral("/etc/firefox/policies/policies.json");
const QString distribution = QStringLiteral("/usr/lib/firefox-esr/distribution/policies.json");

// Other policies, numbers and escapes as a person writes them, which `off` gives back.
const QByteArray firefoxPolicies =
    "{\n"
    "    \"policies\": {\"DisableAppUpdate\": true,\n"
    "        \"Homepage\": {\"URL\": \"http://caf\\u00e9.example/\", \"Locked\": false, "
    "\"StartPage\": \"homepage\"},\n"
    "        \"DNSOverHTTPS\": {\"Enabled\": true, \"ProviderURL\": "
    "\"https://dns.example/dns-query\"}},\n"
    "    \"comment\": [1, 2.50, 1e3, null]\n"
    "}\n";

// `document` with what `on` sets in Firefox's policies: secure DNS off and locked, the
// preferences that would skip the hosts file locked at their defaults, and its own HTTPS
// record queries locked off.
QJsonObject withOurFirefoxSettings(QJsonObject document)
{
    // QJsonObject is a value type: each nested object read here is a copy, and changes to it count
    // only once it is inserted back into its parent.
    QJsonObject policies = document.value(QStringLiteral("policies")).toObject();
    // The insert replaces the whole object instead of merging. With firefoxPolicies as input, the
    // old ProviderURL is therefore expected to be gone while `on` is in force.
    policies.insert(QStringLiteral("DNSOverHTTPS"), QJsonObject{{QStringLiteral("Enabled"), false},
                                                                {QStringLiteral("Locked"), true}});
    // Starts from the preferences already there, so unrelated ones are expected to survive. A
    // missing key gives an empty object, which covers files with no Preferences at all.
    QJsonObject preferences = policies.value(QStringLiteral("Preferences")).toObject();
    preferences.insert(QStringLiteral("network.trr.exclude-etc-hosts"),
                       QJsonObject{{QStringLiteral("Value"), true},
                                   {QStringLiteral("Status"), QStringLiteral("locked")}});
    preferences.insert(QStringLiteral("network.dns.forceResolve"),
                       QJsonObject{{QStringLiteral("Value"), QString()},
                                   {QStringLiteral("Status"), QStringLiteral("locked")}});
    preferences.insert(QStringLiteral("network.dns.native_https_query"),
                       QJsonObject{{QStringLiteral("Value"), false},
                                   {QStringLiteral("Status"), QStringLiteral("locked")}});
    policies.insert(QStringLiteral("Preferences"), preferences);
    // Written back last, when both inner objects are complete. Other top-level keys, such as
    // "comment" in firefoxPolicies, stay in the expected document.
    document.insert(QStringLiteral("policies"), policies);
    return document;
}

} // namespace

// Qt Test calls init() and cleanup() around each test function, and around each row of one that
// has data, so no row sees files or helper state left by another. A function ending in _data
// supplies the rows for the test of the same name.
class TestBrowserPolicies : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void onAndOffRoundTrip_data();
    void onAndOffRoundTrip();
    void firefoxStartsFromTheDistributionFile();
    void malformedFirefoxFileLeftAlone();
    void onTwiceKeepsWhatWasThereFirst();
    void refusedUnderPkexec();
    void doubtfulFirefoxFilesLeftAlone_data();
    void doubtfulFirefoxFilesLeftAlone();
    void oneBrowserFailingLeavesTheOthersDone_data();
    void oneBrowserFailingLeavesTheOthersDone();
    void offGoesOnPastOneBrowser();
    void symlinkedFirefoxFileKeepsItsLink();
    void offKeepsAnAdministratorsLaterSettings();
    void laterManagedChromiumFileIsReported();

private:
    // The default argument can call helperEnvironment() only because that function is static: a
    // default argument has no object to call a member on.
    Outcome run(const QString &state, const QProcessEnvironment &environment = helperEnvironment());
    static QProcessEnvironment helperEnvironment();
    // The argument must begin with a slash, since the sandbox path is joined to it with no
    // separator. It is valid only between init() and cleanup(), while dir_ is set.
    QString path(const QString &systemPath) const { return dir_->path() + systemPath; }
    // Every file and directory outside the helper's own state, with mode and content.
    QStringList tree() const;

    // Owns the sandbox; destroying it deletes the directory with everything the test and the
    // helper put there.
    std::unique_ptr<QTemporaryDir> dir_;
};

void TestBrowserPolicies::init()
{
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
    // These exist before any snapshot, so the helper finds its usual parents and their creation
    // never shows up as a difference in tree().
    for (const char *directory : {"/run", "/var/lib", "/etc"})
        QVERIFY(QDir().mkpath(path(QString::fromLatin1(directory))));
}

void TestBrowserPolicies::cleanup()
{
    // Removes the sandbox now, not when the next init() replaces it, so nothing is left on disk
    // after the last test.
    dir_.reset();
}

// Starts from the caller's environment but drops PKEXEC_UID. The helper refuses --root when that
// variable is set, as refusedUnderPkexec() shows, so a test session itself started through pkexec
// would otherwise fail in every run.
QProcessEnvironment TestBrowserPolicies::helperEnvironment()
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("PKEXEC_UID"));
    return environment;
}

Outcome TestBrowserPolicies::run(const QString &state, const QProcessEnvironment &environment)
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(helperPath,
                  {QStringLiteral("browsers"), state, QStringLiteral("--root"), dir_->path()});
    // waitForFinished() is false both when the program could not start and when 30 seconds pass.
    // Those cases and a crash give the default Outcome with status -1. A process still running is
    // killed when `process` goes out of scope.
    if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit)
        return {};
    return {process.exitCode(), process.readAllStandardError()};
}

// Builds one line per entry: path relative to the sandbox, mode in octal, hash of the content.
// Equal lists therefore mean the same names, types, permissions and bytes; owners and times are
// not compared.
QStringList TestBrowserPolicies::tree() const
{
    QStringList entries;
    // Hidden entries are included so that a temporary dot file left by the helper would count as a
    // difference.
    QDirIterator it(dir_->path(), QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        const QString relative = file.mid(dir_->path().size());
        // The trailing slashes matter: what lies below /run and /var/lib is skipped, while those
        // two directories themselves stay in the list.
        if (relative.startsWith(QLatin1String("/run/")) ||
            relative.startsWith(QLatin1String("/var/lib/")))
            continue;
        struct stat status = {};
        // lstat describes a symbolic link itself, so a link replaced by a regular file changes the
        // mode printed here even if the content is the same. The hash below follows the link. For
        // a directory it is the hash of the unreadable marker, which is the same each time.
        lstat(QFile::encodeName(file).constData(), &status);
        entries
            << QStringLiteral("%1 %2 %3")
                   .arg(relative)
                   .arg(status.st_mode, 0, 8)
                   .arg(QString::fromLatin1(
                       QCryptographicHash::hash(readFile(file), QCryptographicHash::Sha1).toHex()));
    }
    // QDirIterator promises no order, so without sorting two snapshots of the same tree could
    // differ.
    entries.sort();
    return entries;
}

void TestBrowserPolicies::onAndOffRoundTrip_data()
{
    // `installed` lists the files created beforehand, which make a browser count as present;
    // `managed` lists the policy files `on` must then create. The round trip also checks that the
    // Chromium-family files not in `managed` stay absent.
    QTest::addColumn<QStringList>("installed");
    QTest::addColumn<QStringList>("managed");
    QTest::addColumn<bool>("firefoxFile");
    QTest::addColumn<QByteArray>("firefoxContent");

    // With no browser found, `on` must still succeed, and write no policy file.
    QTest::newRow("nothing installed") << QStringList() << QStringList() << false << QByteArray();
    QTest::newRow("Debian's Chromium") << QStringList{QStringLiteral("/usr/lib/chromium/chromium")}
                                       << QStringList{chromium} << false << QByteArray();
    // No program file exists in this row. Chrome has only a `recommended` directory, so `managed`
    // has to be created for it, and `off` has to remove it again; Brave's `managed` directory
    // already exists and must stay, along with other.json.
    QTest::newRow("Chrome and Brave by their policy directories")
        << QStringList{QStringLiteral("/etc/opt/chrome/policies/recommended/x.json"),
                       QStringLiteral("/etc/brave/policies/managed/other.json")}
        << QStringList{chrome, brave} << false << QByteArray();
    QTest::newRow("Firefox's file with other policies, Chrome installed")
        << QStringList{QStringLiteral("/opt/google/chrome/chrome"), firefox} << QStringList{chrome}
        << true << firefoxPolicies;
    // An administrator's own value for a preference we lock comes back as it was.
    QTest::newRow("Firefox's file with its own HTTPS record queries")
        << QStringList{firefox} << QStringList() << true
        << QByteArray("{\"policies\": {\"Preferences\": {\"network.dns.native_https_query\": "
                      "{\"Value\": true, \"Status\": \"default\"}}}}\n");
}

void TestBrowserPolicies::onAndOffRoundTrip()
{
    QFETCH(QStringList, installed);
    QFETCH(QStringList, managed);
    QFETCH(bool, firefoxFile);
    QFETCH(QByteArray, firefoxContent);
    // The other files get an empty JSON object, so that a policy file already in a managed
    // directory, such as Brave's other.json, sets nothing that would cause a warning: the
    // complaint must be empty below.
    for (const QString &file : installed)
        writeFile(path(file), file == firefox ? firefoxContent : QByteArray("{}\n"));
    // Taken after the setup and before `on`, so it holds exactly what `off` has to restore.
    const QStringList before = tree();

    const Outcome on = run(QStringLiteral("on"));

    QCOMPARE(on.status, 0);
    QCOMPARE(on.complaint, QByteArray());
    for (const QString &file : {chromium, chrome, brave}) {
        QCOMPARE(QFileInfo::exists(path(file)), managed.contains(file));
        if (!managed.contains(file))
            continue;
        // Chromium's schema: DnsOverHttpsMode is one of "off", "automatic", "secure";
        // BuiltInDnsClientEnabled is a Boolean.
        const QJsonObject off{{QStringLiteral("DnsOverHttpsMode"), QStringLiteral("off")},
                              {QStringLiteral("BuiltInDnsClientEnabled"), false}};
        // Compares the whole object, so an extra key fails as surely as a missing one.
        QCOMPARE(objectOf(readFile(path(file))), off);
        // The mask is hexadecimal because Qt gives each class of user one hex digit: owner,
        // current user, group, other. Mode 0644 owned by the user running the test reads as
        // 0x6644. Another owner would change the current user's digit.
        QCOMPARE(QFileInfo(path(file)).permissions() & 0x7777,
                 QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser |
                     QFileDevice::WriteUser | QFileDevice::ReadGroup | QFileDevice::ReadOther);
    }
    if (firefoxFile) {
        // Firefox's schema: DNSOverHTTPS is an object with the Booleans Enabled and Locked;
        // Preferences maps a preference to its Value and Status.
        QCOMPARE(objectOf(readFile(path(firefox))),
                 withOurFirefoxSettings(objectOf(firefoxContent)));
    }

    const Outcome off = run(QStringLiteral("off"));

    QCOMPARE(off.status, 0);
    QCOMPARE(off.complaint, QByteArray());
    // Covers more than the policy files: a directory `on` created and `off` forgot would appear as
    // an extra line.
    QCOMPARE(tree(), before);
    // tree() skips /var/lib, so this is the check that `off` also cleared its record of what it
    // had changed.
    QVERIFY(!QFileInfo::exists(path(QStringLiteral("/var/lib/tarnwick/browser-policies"))));
}

void TestBrowserPolicies::firefoxStartsFromTheDistributionFile()
{
    // Firefox ESR reads its distribution's file while /etc has none; ours must keep its
    // policies, since Firefox then reads ours alone.
    const QByteArray shipped = "{\"policies\": {\"DisableTelemetry\": true}}";
    writeFile(path(distribution), shipped);
    const QStringList before = tree();

    QCOMPARE(run(QStringLiteral("on")).status, 0);

    // DisableTelemetry from the shipped file must appear beside the helper's settings in the new
    // file under /etc.
    QCOMPARE(objectOf(readFile(path(firefox))), withOurFirefoxSettings(objectOf(shipped)));
    QCOMPARE(readFile(path(distribution)), shipped);
    QCOMPARE(run(QStringLiteral("off")).status, 0);
    // Nothing existed under /etc/firefox before, so `off` must remove the created file and its
    // directories, not leave a copy of the shipped policies.
    QCOMPARE(tree(), before);
}

void TestBrowserPolicies::malformedFirefoxFileLeftAlone()
{
    const QByteArray malformed = "{\n  \"policies\": {\"DisableAppUpdate\": true,}\n}\n";
    writeFile(path(firefox), malformed);
    writeFile(path(QStringLiteral("/usr/lib/chromium/chromium")), "");

    const Outcome on = run(QStringLiteral("on"));

    QCOMPARE(on.status, 65);
    // Exactly one newline means one complaint for the whole run, and it must name the file.
    QVERIFY2(on.complaint.count('\n') == 1 &&
                 on.complaint.contains(QFile::encodeName(path(firefox))) &&
                 on.complaint.contains("not valid JSON (line 2"),
             on.complaint.constData());
    QCOMPARE(readFile(path(firefox)), malformed);
    // The other browsers are done all the same.
    QVERIFY(QFileInfo::exists(path(chromium)));
    // `off` succeeds because Firefox's file was never changed: there is only Chromium's to undo.
    QCOMPARE(run(QStringLiteral("off")).status, 0);
    QVERIFY(!QFileInfo::exists(path(chromium)));
    QCOMPARE(readFile(path(firefox)), malformed);
}

void TestBrowserPolicies::onTwiceKeepsWhatWasThereFirst()
{
    writeFile(path(firefox), firefoxPolicies);
    const QStringList before = tree();

    QCOMPARE(run(QStringLiteral("on")).status, 0);
    const QByteArray once = readFile(path(firefox));
    QCOMPARE(run(QStringLiteral("on")).status, 0);
    // Compared byte for byte, not as JSON: a second `on` must not even reformat the file.
    QCOMPARE(readFile(path(firefox)), once);
    QCOMPARE(run(QStringLiteral("off")).status, 0);

    // The provider the user had chose before, not our setting from the first run.
    QCOMPARE(tree(), before);
    QCOMPARE(readFile(path(firefox)), firefoxPolicies);
    // A further `off` has nothing left to undo and must succeed without touching the restored
    // files.
    QCOMPARE(run(QStringLiteral("off")).status, 0);
    QCOMPARE(tree(), before);
}

void TestBrowserPolicies::refusedUnderPkexec()
{
    QProcessEnvironment environment = helperEnvironment();
    environment.insert(QStringLiteral("PKEXEC_UID"), QStringLiteral("1000"));
    // With Chromium present, a run that went ahead would write its policy file, so the absence
    // check at the end proves that the refusal came first.
    writeFile(path(QStringLiteral("/usr/lib/chromium/chromium")), "");

    const Outcome outcome = run(QStringLiteral("on"), environment);

    QCOMPARE(outcome.status, 64);
    QVERIFY2(outcome.complaint.contains("--root is refused"), outcome.complaint.constData());
    QVERIFY(!QFileInfo::exists(path(chromium)));
}

void TestBrowserPolicies::doubtfulFirefoxFilesLeftAlone_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QByteArray>("why");
    // A reader that keeps the last of two keys would see secure DNS still on.
    QTest::newRow("DNSOverHTTPS twice")
        << QByteArray("{\"policies\": {\"DNSOverHTTPS\": {\"Enabled\": false}, "
                      "\"DNSOverHTTPS\": {\"Enabled\": true}}}")
        << QByteArray("\"DNSOverHTTPS\" twice");
    QTest::newRow("policies twice")
        << QByteArray("{\"policies\": {}, \"policies\": {\"DNSOverHTTPS\": {\"Enabled\": true}}}")
        << QByteArray("\"policies\" twice");
    QTest::newRow("policies twice, once escaped")
        << QByteArray("{\"policies\": {}, \"polic\\u0069es\": {\"DisableTelemetry\": true}}")
        << QByteArray("\"policies\" twice");
    // Byte 0xE9 opens a three-byte sequence in UTF-8, but a quotation mark follows it, so the text
    // can't be decoded.
    QTest::newRow("invalid UTF-8")
        << QByteArray("{\"policies\": {\"Homepage\": \"caf\xe9\"}}") << QByteArray("UTF-8");
    // 200000 bytes in all, well below the size limit, so it is the nesting that must be reported
    // and not the size.
    QTest::newRow("deeper than any policy")
        << QByteArray(100000, '[') + QByteArray(100000, ']') << QByteArray("nested deeper");
    QTest::newRow("policies not an object")
        << QByteArray("{\"policies\": []}") << QByteArray("\"policies\" that is not an object");
    // The padding alone is exactly 1 MiB; the JSON around it takes the file over the limit.
    QTest::newRow("over 1 MiB") << "{\"policies\": {}, \"padding\": \"" +
                                       QByteArray(1024 * 1024, 'x') + "\"}"
                                << QByteArray("larger than 1024 KiB");
    // Read within the bound, but over it once indented as the helper writes it: `off` would
    // refuse its own file.
    QByteArray numbers = "{\"policies\": {}, \"padding\": [0";
    // Each turn adds two bytes, so the input is about 400000 bytes against a limit of 1048576.
    // Rewriting goes over once each number takes more than about 5.2 bytes, which a line break and
    // indentation per element bring about.
    for (int i = 0; i < 200000; ++i)
        numbers += ",0";
    QTest::newRow("over 1 MiB once rewritten")
        << numbers + "]}" << QByteArray("would be larger than 1024 KiB once rewritten");
}

// A file that readers could take in two ways, or that is not what Firefox reads, is never
// rewritten; the run says so in one line and does the other browsers.
void TestBrowserPolicies::doubtfulFirefoxFilesLeftAlone()
{
    QFETCH(QByteArray, content);
    QFETCH(QByteArray, why);
    writeFile(path(firefox), content);
    writeFile(path(QStringLiteral("/usr/lib/chromium/chromium")), "");

    const Outcome on = run(QStringLiteral("on"));

    QCOMPARE(on.status, 65);
    QVERIFY2(on.complaint.count('\n') == 1 && on.complaint.contains(why) &&
                 on.complaint.contains(QFile::encodeName(path(firefox))),
             on.complaint.constData());
    QCOMPARE(readFile(path(firefox)), content);
    QVERIFY(QFileInfo::exists(path(chromium)));
    // Chromium's file is the only thing to undo, so `off` must succeed and leave the doubtful file
    // as it is.
    QCOMPARE(run(QStringLiteral("off")).status, 0);
    QCOMPARE(readFile(path(firefox)), content);
}

void TestBrowserPolicies::oneBrowserFailingLeavesTheOthersDone_data()
{
    // Each row fills one of the two columns; the test skips the empty one.
    QTest::addColumn<QString>("link");
    QTest::addColumn<QString>("file");
    // Left behind when Google Chrome is removed: it still counts as installed.
    QTest::newRow("dangling /etc/opt/chrome") << QStringLiteral("/etc/opt/chrome") << QString();
    // A regular file stands where the helper needs a directory, so Chrome's policy can't be
    // written below it.
    QTest::newRow("Chrome's managed directory a file")
        << QString() << QStringLiteral("/etc/opt/chrome/policies/managed");
}

// Each browser is done on its own: one that cannot be written is reported once the others
// (Firefox last) are done, and `off` then undoes those.
void TestBrowserPolicies::oneBrowserFailingLeavesTheOthersDone()
{
    QFETCH(QString, link);
    QFETCH(QString, file);
    writeFile(path(QStringLiteral("/usr/lib/chromium/chromium")), "");
    writeFile(path(firefox), firefoxPolicies);
    if (!link.isEmpty()) {
        QVERIFY(QDir().mkpath(QFileInfo(path(link)).path()));
        // The target is relative and does not exist, so the link leads nowhere and no directory
        // can be made beneath it.
        QVERIFY(QFile::link(QStringLiteral("missing"), path(link)));
    }
    if (!file.isEmpty())
        writeFile(path(file), "");
    const QStringList before = tree();

    const Outcome on = run(QStringLiteral("on"));

    QCOMPARE(on.status, 65);
    QVERIFY2(on.complaint.count('\n') == 1 && on.complaint.contains("/etc/opt/chrome/policies") &&
                 on.complaint.contains("Google Chrome may still bypass"),
             on.complaint.constData());
    QVERIFY(QFileInfo::exists(path(chromium)));
    QCOMPARE(objectOf(readFile(path(firefox))), withOurFirefoxSettings(objectOf(firefoxPolicies)));
    const Outcome off = run(QStringLiteral("off"));
    // `off` reports success even though `on` did not: it has only to undo what was written, and
    // Chrome's policy never was.
    QCOMPARE(off.status, 0);
    QCOMPARE(off.complaint, QByteArray());
    QCOMPARE(tree(), before);
}

void TestBrowserPolicies::offGoesOnPastOneBrowser()
{
    writeFile(path(QStringLiteral("/usr/lib/chromium/chromium")), "");
    writeFile(path(QStringLiteral("/opt/google/chrome/chrome")), "");
    writeFile(path(firefox), firefoxPolicies);
    const QStringList before = tree();
    QCOMPARE(run(QStringLiteral("on")).status, 0);
    // Something put where Chrome's file was that `off` cannot remove.
    QVERIFY(QFile::remove(path(chrome)));
    // Removing a file does not work on a directory, so this stands in the way even when the test
    // runs as root.
    QVERIFY(QDir().mkdir(path(chrome)));

    const Outcome off = run(QStringLiteral("off"));

    QCOMPARE(off.status, 65);
    QVERIFY2(off.complaint.count('\n') == 1 &&
                 off.complaint.contains(QFile::encodeName(path(chrome))) &&
                 off.complaint.contains("again retries"),
             off.complaint.constData());
    // A failure with Chrome must not stop the others: Firefox's file is back byte for byte and
    // Chromium's is gone.
    QCOMPARE(readFile(path(firefox)), firefoxPolicies);
    QVERIFY(!QFileInfo::exists(path(chromium)));
    // The retry still knows Chrome's file and directories.
    QVERIFY(QDir().rmdir(path(chrome)));
    // Works only if the failed `off` kept its record for Chrome: the directories `on` had created
    // for it must go as well for the snapshots to match.
    QCOMPARE(run(QStringLiteral("off")).status, 0);
    QCOMPARE(tree(), before);
    // Once nothing is left to retry, the record must go too.
    QVERIFY(!QFileInfo::exists(path(QStringLiteral("/var/lib/tarnwick/browser-policies"))));
}

// An administrator's link stays a link: the file it leads to is written and put back.
void TestBrowserPolicies::symlinkedFirefoxFileKeepsItsLink()
{
    const QString real = QStringLiteral("/etc/firefox/site-policies.json");
    writeFile(path(real), firefoxPolicies);
    QVERIFY(QDir().mkpath(path(QStringLiteral("/etc/firefox/policies"))));
    // The target is resolved from the link's own directory, so it leads to
    // /etc/firefox/site-policies.json within the sandbox. An absolute target would lead out of it.
    QVERIFY(QFile::link(QStringLiteral("../site-policies.json"), path(firefox)));
    const QStringList before = tree();

    QCOMPARE(run(QStringLiteral("on")).status, 0);

    // Writing a new file and renaming it over the link's path would leave a regular file here and
    // fail this check.
    QVERIFY(QFileInfo(path(firefox)).isSymLink());
    QCOMPARE(objectOf(readFile(path(real))), withOurFirefoxSettings(objectOf(firefoxPolicies)));
    QCOMPARE(run(QStringLiteral("off")).status, 0);
    QCOMPARE(tree(), before);
}

// What an administrator set after `on` is theirs: `off` takes back only what is still ours.
void TestBrowserPolicies::offKeepsAnAdministratorsLaterSettings()
{
    writeFile(path(firefox), "{\"policies\": {\"DisableTelemetry\": true}}\n");
    QCOMPARE(run(QStringLiteral("on")).status, 0);
    QJsonObject changed = objectOf(readFile(path(firefox)));
    QJsonObject policies = changed.value(QStringLiteral("policies")).toObject();
    // Differs from what `on` wrote and has no Locked key, so it can be told apart from the
    // helper's own value.
    const QJsonObject theirs{
        {QStringLiteral("Enabled"), true},
        {QStringLiteral("ProviderURL"), QStringLiteral("https://dns.example/q")}};
    policies.insert(QStringLiteral("DNSOverHTTPS"), theirs);
    QJsonObject preferences = policies.value(QStringLiteral("Preferences")).toObject();
    const QJsonObject resolve{{QStringLiteral("Value"), QStringLiteral("gateway.example")},
                              {QStringLiteral("Status"), QStringLiteral("default")}};
    // Only this one of the three locked preferences is changed; the other two still hold what `on`
    // wrote.
    preferences.insert(QStringLiteral("network.dns.forceResolve"), resolve);
    policies.insert(QStringLiteral("Preferences"), preferences);
    changed.insert(QStringLiteral("policies"), policies);
    // The file now differs from both the original and what `on` wrote, so putting back a saved
    // copy would lose the later changes. `off` has to go setting by setting.
    writeFile(path(firefox), QJsonDocument(changed).toJson());

    QCOMPARE(run(QStringLiteral("off")).status, 0);

    // The administrator's two values and the original DisableTelemetry stay, while the two
    // untouched preferences disappear. Preferences itself remains because it still holds an entry.
    const QJsonObject expected{
        {QStringLiteral("policies"),
         QJsonObject{{QStringLiteral("DisableTelemetry"), true},
                     {QStringLiteral("DNSOverHTTPS"), theirs},
                     {QStringLiteral("Preferences"),
                      QJsonObject{{QStringLiteral("network.dns.forceResolve"), resolve}}}}}};
    QCOMPARE(objectOf(readFile(path(firefox))), expected);
    // The record goes even though the file keeps settings made after `on`: those are no longer the
    // helper's to undo.
    QVERIFY(!QFileInfo::exists(path(QStringLiteral("/var/lib/tarnwick/browser-policies"))));
}

// Chromium reads every managed file; one read after ours that turns secure DNS or its own
// DNS client back on is worth a warning, one read before it is not.
void TestBrowserPolicies::laterManagedChromiumFileIsReported()
{
    const QString managed = QStringLiteral("/etc/chromium/policies/managed/");
    // The names place these files on either side of tarnwick.json in alphabetical order: "aa"
    // before it, "zz" after it. Their directory is also what makes Chromium count as present,
    // since no program file is created.
    writeFile(path(managed + QStringLiteral("aa-site.json")), "{\"DnsOverHttpsMode\": \"secure\"}");
    writeFile(path(managed + QStringLiteral("zz-site.json")),
              "{\"DnsOverHttpsMode\": \"automatic\", \"BuiltInDnsClientEnabled\": true}");

    const Outcome on = run(QStringLiteral("on"));

    // A later file that overrides the policy brings warnings but not a failure: the helper's own
    // file was written.
    QCOMPARE(on.status, 0);
    // Trimmed first, because the final newline would otherwise add an empty element and make the
    // count three.
    const QByteArrayList warnings = on.complaint.trimmed().split('\n');
    // One warning for each setting in the later file and none for the earlier one. This check
    // returns on a mismatch, so the indexing below stays within the list.
    QCOMPARE(warnings.size(), 2);
    QVERIFY2(warnings[0].contains("warning: ") && warnings[0].contains("zz-site.json") &&
                 warnings[0].contains("DnsOverHttpsMode to \"automatic\""),
             on.complaint.constData());
    QVERIFY2(warnings[1].contains("warning: ") && warnings[1].contains("zz-site.json") &&
                 warnings[1].contains("BuiltInDnsClientEnabled to true"),
             on.complaint.constData());
    QVERIFY(QFileInfo::exists(path(chromium)));
}

// Runs the tests with a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestBrowserPolicies)
#include "tst_browserpolicies.moc"
