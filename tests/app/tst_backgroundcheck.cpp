// SPDX-FileCopyrightText: 2026 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "AppHarness.h"
#include "app/BackgroundCheck.h"
#include "storage/JsonPreferencesStore.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

#include <algorithm>
#include <memory>

// Checks how BackgroundCheck finds, reads and switches the background run of `tarnwick --check`,
// first on its own and at the end in the running application. A shell script takes the place of
// systemctl: small files steer its answers, and the argument lists it records let the tests
// compare which commands ran and in what order. Requests to the object may still be running when
// the call returns, so tests wait with settle() before they read a result. The script, its files,
// the preferences and the autostart entry share one folder that is new for each test.
Q_IMPORT_QML_PLUGIN(TarnwickPlugin)

namespace {

// These four must match what the script records: it joins its arguments with single spaces, one
// line for each run.
const QString enableNow = QStringLiteral("--user enable --now tarnwick-check.timer");
const QString disableNow = QStringLiteral("--user disable --now tarnwick-check.timer");
const QString isEnabled = QStringLiteral("--user is-enabled tarnwick-check.timer");
const QString isRunning = QStringLiteral("--user is-system-running");

// Stands in for systemctl with a user manager behind it: records each argument list,
// keeps the timer's state in a file, and answers as systemctl does. Files in its folder
// change its answers: `manager` (is-system-running), `state` (missing: the timer is not
// installed), `refuse` (why enable and disable fail), `slow` (they take a second).
class StandInSystemctl
{
public:
    // Writes the script and starts it off with a running manager and a disabled timer. The
    // folder's path is put between single quotes in the script, so it must not contain one.
    explicit StandInSystemctl(const QString &dir) : m_dir(dir)
    {
        // The second argument is the verb, because --user comes first. A query prints its file and
        // exits with 0 only for "running" or "enabled". Switching writes the verb with a "d"
        // added, so `enable` leaves "enabled" in the state file; a refusal exits before that and
        // leaves the state alone. The call is recorded before any of this, and an unknown verb
        // exits with 64.
        m_program = StandInPrograms::write(
            m_dir.filePath(QStringLiteral("systemctl")),
            "d='" + dir.toUtf8() +
                "'\n"
                "printf '%s\\n' \"$*\" >>\"$d/calls\"\n"
                "case \"$2\" in\n"
                "is-system-running)\n"
                "  cat \"$d/manager\"; [ \"$(cat \"$d/manager\")\" = running ]; exit $? ;;\n"
                "is-enabled)\n"
                "  [ -f \"$d/state\" ] || { echo \"Failed to get unit file state for $3: No "
                "such file or directory\" >&2; exit 1; }\n"
                "  cat \"$d/state\"; [ \"$(cat \"$d/state\")\" = enabled ]; exit $? ;;\n"
                "enable|disable)\n"
                "  [ -f \"$d/slow\" ] && sleep 1\n"
                "  [ -f \"$d/refuse\" ] && { cat \"$d/refuse\" >&2; exit 1; }\n"
                "  echo \"${2}d\" >\"$d/state\"; exit 0 ;;\n"
                "esac\n"
                "exit 64\n");
        set("manager", "running");
        set("state", "disabled");
    }

    QString program() const { return m_program; }
    // Replaces the whole file and ends it with a newline. For `slow` the script looks only at
    // whether the file exists, so empty content will do.
    void set(const char *name, const QByteArray &content) const
    {
        QFile file(m_dir.filePath(QLatin1String(name)));
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            file.write(content + '\n');
    }
    void remove(const char *name) const { QFile::remove(m_dir.filePath(QLatin1String(name))); }
    // One entry for each run, oldest first. Before the first run there is no file, which reads as
    // an empty list.
    QStringList calls() const
    {
        QFile file(m_dir.filePath(QStringLiteral("calls")));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    // Clears the record only; the timer's state and the other answers stay as they are.
    void forgetCalls() const { QFile::remove(m_dir.filePath(QStringLiteral("calls"))); }

private:
    // Refers to the test's temporary folder without owning it, so this object is reset before the
    // folder.
    QDir m_dir;
    QString m_program;
};

// A file that cannot be opened reads as empty, so the caller's comparison fails with a message.
QByteArray fileContent(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Counts over the whole file, whatever group a line is in. It therefore suits an entry with one
// group; keepsTheUsersEditsOfTheEntry(), which has two, compares the full text.
qsizetype hiddenLines(const QList<QByteArray> &lines)
{
    return std::count_if(lines.begin(), lines.end(),
                         [](const QByteArray &line) { return line.startsWith("Hidden="); });
}

// Runs the event loop until the object is idle, and gives false after 15 seconds. An object that
// has not started anything is idle as well, so call this after the request, not before.
bool settle(const BackgroundCheck &check)
{
    return QTest::qWaitFor([&] { return !check.busy(); }, 15000);
}

} // namespace

// Switching `tarnwick --check` on and off: with systemctl (a stand-in that records how it
// was run) where a user manager answers, else through the autostart entry; and set up once
// by the first sign-in in the real application.
class TestBackgroundCheck : public QObject
{
    Q_OBJECT

private:
    // Lives as long as the test object, because XDG_RUNTIME_DIR points to it for the whole run;
    // the members below are renewed for each test.
    QTemporaryDir m_runtime;
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<StandInSystemctl> m_systemctl;
    // BackgroundCheck is given a plain pointer to this store, so the objects made with setup()
    // must be gone before cleanup(). As locals of the test functions they are.
    std::unique_ptr<JsonPreferencesStore> m_preferences;

    // Only a path: the folder is not created here, so switching the entry on also has to work when
    // the folder does not exist yet.
    QString autostartDir() const { return m_dir->filePath(QStringLiteral("autostart")); }
    QString autostartFile() const
    {
        return autostartDir() + QLatin1Char('/') + BackgroundCheck::autostartFileName();
    }
    // An empty systemctl path stands for a system without it and leads to the autostart entry. No
    // unavailable reason is set, so switching is allowed.
    BackgroundCheck::Setup setup(const QString &systemctl) const
    {
        BackgroundCheck::Setup setup;
        setup.systemctl = systemctl;
        setup.autostartDir = autostartDir();
        setup.preferences = m_preferences.get();
        return setup;
    }
    // Opens a second store on the same file, so it sees what has reached the disk and not what
    // m_preferences may hold in memory. A missing mark reads as false.
    bool markedSetUp() const
    {
        return JsonPreferencesStore(m_preferences->filePath())
            .object(BackgroundCheck::setUpKey())
            .toBool();
    }

private Q_SLOTS:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        // The application's runtime folder, apart from the user's.
        QVERIFY(m_runtime.isValid());
        // Set before any test builds the application, and encoded as a file name because the
        // environment holds bytes.
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_runtime.path()));
    }

    // The script keeps its files directly in this folder, so a test that adds a file must avoid
    // the names calls, manager, state, refuse and slow.
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        m_systemctl = std::make_unique<StandInSystemctl>(m_dir->path());
        m_preferences = std::make_unique<JsonPreferencesStore>(
            m_dir->filePath(QStringLiteral("preferences.json")));
    }

    void cleanup()
    {
        m_preferences.reset();
        m_systemctl.reset();
        m_dir.reset();
    }

    void findsHowToRunIt_data()
    {
        QTest::addColumn<bool>("withSystemctl");
        QTest::addColumn<QByteArray>("manager");
        QTest::addColumn<bool>("systemd");
        QTest::newRow("a running user manager") << true << QByteArray("running") << true;
        // Exits non-zero, but a manager answered.
        QTest::newRow("a degraded user manager") << true << QByteArray("degraded") << true;
        QTest::newRow("no user manager") << true << QByteArray("offline") << false;
        // The manager's answer is left empty because the script is not run in this row.
        QTest::newRow("no systemctl") << false << QByteArray() << false;
    }
    void findsHowToRunIt()
    {
        QFETCH(bool, withSystemctl);
        QFETCH(QByteArray, manager);
        QFETCH(bool, systemd);
        m_systemctl->set("manager", manager);
        // Enabled in each row, so an object that uses the autostart entry but still reads the
        // timer would wrongly report it as on.
        m_systemctl->set("state", "enabled");
        BackgroundCheck check(setup(withSystemctl ? m_systemctl->program() : QString()));
        // Building the object finds out nothing yet; refresh() does.
        QVERIFY(!check.available());
        check.refresh();
        QVERIFY(settle(check));
        QCOMPARE(check.mechanism(), systemd ? BackgroundCheck::Mechanism::Systemd
                                            : BackgroundCheck::Mechanism::Autostart);
        QVERIFY(check.available());
        // The timer's state only counts where systemd runs it.
        QCOMPARE(check.enabled(), systemd);
        // With a manager the timer's state is read next. "offline" ends the search after the first
        // call, and without systemctl nothing is run.
        const QStringList expected = systemd
                                         ? QStringList{isRunning, isEnabled}
                                         : (withSystemctl ? QStringList{isRunning} : QStringList{});
        QCOMPARE(m_systemctl->calls(), expected);
    }

    void switchesTheTimerWithoutWaitingForIt()
    {
        BackgroundCheck check(setup(m_systemctl->program()));
        // Watches from before the first refresh. That refresh finds the timer disabled, as the
        // object already assumed, and must not add to the count below.
        QSignalSpy changes(&check, &BackgroundCheck::enabledChanged);
        check.refresh();
        QVERIFY(settle(check));
        QVERIFY(check.available());
        QVERIFY(!check.enabled());
        // Drops the two queries made by refresh(), so that the list below holds the switches
        // alone.
        m_systemctl->forgetCalls();

        // The window goes on while systemctl works.
        m_systemctl->set("slow", "");
        // Each switch sleeps for a second, so waiting for the three of them would take about 3000
        // ms. A limit of 500 ms clearly tells queueing from waiting.
        QElapsedTimer returned;
        returned.start();
        check.setEnabled(true);
        check.setEnabled(false);
        check.setEnabled(true);
        QVERIFY2(returned.elapsed() < 500, "setEnabled waited for systemctl");
        QVERIFY(check.busy());
        // The new state is not assumed in advance: enabled() changes only when systemctl has been
        // asked again.
        QVERIFY(!check.enabled());
        QVERIFY(settle(check));

        // One after another, each followed by a read of the state it left.
        QCOMPARE(m_systemctl->calls(),
                 (QStringList{enableNow, isEnabled, disableNow, isEnabled, enableNow, isEnabled}));
        QVERIFY(check.enabled());
        // Off to on, on to off and off to on make three changes, so the opposite requests are
        // neither merged nor dropped.
        QCOMPARE(changes.count(), 3);
        QCOMPARE(check.errorText(), QString());
        // A user's choice is never overridden by a later sign-in.
        QVERIFY(markedSetUp());
        QVERIFY(!QFile::exists(autostartFile()));
    }

    void aRefusedSwitchKeepsTheStateAndSaysWhy()
    {
        BackgroundCheck check(setup(m_systemctl->program()));
        check.refresh();
        QVERIFY(settle(check));
        // The script prints this on its error output and exits with 1 without touching the state.
        // The newline that set() adds must not appear in errorText().
        m_systemctl->set("refuse", "Failed to enable unit: Unit file tarnwick-check.timer is "
                                   "masked.");
        check.setEnabled(true);
        QVERIFY(settle(check));
        QVERIFY(!check.enabled());
        QCOMPARE(
            check.errorText(),
            QStringLiteral("Failed to enable unit: Unit file tarnwick-check.timer is masked."));

        m_systemctl->remove("refuse");
        // The same request now succeeds, and success has to clear the earlier error text too.
        check.setEnabled(true);
        QVERIFY(settle(check));
        QVERIFY(check.enabled());
        QCOMPARE(check.errorText(), QString());
    }

    // A build that is not installed has no timer: nothing to switch, and no autostart entry
    // that would run beside a timer installed later.
    void aTimerThatIsNotInstalledIsNotAvailable()
    {
        // Without a state file is-enabled fails with a message about a missing file. The "not
        // installed" expected below is not in that message, so it has to be the object's own
        // wording.
        m_systemctl->remove("state");
        BackgroundCheck check(setup(m_systemctl->program()));
        check.refresh();
        QVERIFY(settle(check));
        QVERIFY(!check.available());
        QVERIFY(!check.enabled());
        QVERIFY(check.errorText().contains(QStringLiteral("not installed")));

        m_systemctl->forgetCalls();
        check.setEnabled(true);
        QVERIFY(settle(check));
        // The request leads only to another look at the timer. No enable is tried, and the object
        // does not turn to the autostart entry instead.
        QCOMPARE(m_systemctl->calls(), QStringList{isEnabled});
        QVERIFY(!check.enabled());
        QVERIFY(!QFile::exists(autostartFile()));
    }

    void switchesTheAutostartEntryWithoutSystemd()
    {
        BackgroundCheck check(setup(QString()));
        check.refresh();
        QVERIFY(settle(check));
        QVERIFY(check.available());
        QVERIFY(!check.enabled());
        // Reading the state must not create the entry; only switching does.
        QVERIFY(!QFile::exists(autostartFile()));

        check.setEnabled(true);
        QVERIFY(settle(check));
        QVERIFY(check.enabled());
        const QList<QByteArray> on = fileContent(autostartFile()).split('\n');
        QCOMPARE(on.first(), QByteArray("[Desktop Entry]"));
        for (const char *line : {"Type=Application", "Exec=tarnwick --check", "NoDisplay=true"})
            QVERIFY2(on.contains(line), line);
        // Exactly one line, since a key may not be repeated within a group of a desktop entry.
        QCOMPARE(hiddenLines(on), 1);
        QVERIFY(on.contains("Hidden=false"));
        const QString validate =
            QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate"));
        // The validator is an optional tool, so where it is not installed this part is passed
        // over.
        if (!validate.isEmpty()) {
            QProcess validator;
            // Puts both output streams into one, so that a complaint on either is caught by
            // readAll().
            validator.setProcessChannelMode(QProcess::MergedChannels);
            validator.start(validate, {autostartFile()});
            QVERIFY(validator.waitForFinished(10000));
            // Compared before the exit code, so a failure shows the validator's own words.
            // Warnings fail the test as well.
            QCOMPARE(validator.readAll(), QByteArray());
            QCOMPARE(validator.exitCode(), 0);
        }

        check.setEnabled(false);
        QVERIFY(settle(check));
        QVERIFY(!check.enabled());
        const QList<QByteArray> off = fileContent(autostartFile()).split('\n');
        // Switching off keeps the file and hides the entry instead of deleting it.
        QVERIFY(off.contains("Hidden=true"));
        QCOMPARE(hiddenLines(off), 1);
        // Only Hidden= changed.
        QCOMPARE(off.size(), on.size());

        // A later start reads the state from the file.
        BackgroundCheck later(setup(QString()));
        // This object shares nothing with the first but the files, so the "off" it reports can
        // only have been read back.
        later.refresh();
        QVERIFY(settle(later));
        QVERIFY(!later.enabled());
    }

    // The entry is the user's file: edits survive a switch, and GNOME's own switch-off
    // counts.
    void keepsTheUsersEditsOfTheEntry()
    {
        // Nothing has switched the entry yet, so the test makes the folder itself.
        QVERIFY(QDir().mkpath(autostartDir()));
        QFile file(autostartFile());
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The main group has no Hidden= line and is off through GNOME's key alone. The Hidden=true
        // in the second group is there to catch an edit that ignores group borders.
        file.write("[Desktop Entry]\nType=Application\nName=Tarnwick Check\n"
                   "Exec=/opt/tarnwick/bin/tarnwick --check\nX-GNOME-Autostart-enabled=false\n"
                   "\n[Desktop Action other]\nHidden=true\n");
        // Closing writes out the buffered text before the object reads the file.
        file.close();
        BackgroundCheck check(setup(QString()));
        check.refresh();
        QVERIFY(settle(check));
        QVERIFY(!check.enabled());

        check.setEnabled(true);
        QVERIFY(settle(check));
        QVERIFY(check.enabled());
        // Compares the whole file: Hidden=false now follows the first header, GNOME's key is gone,
        // and the user's Name and Exec and the second group are as they were.
        QCOMPARE(fileContent(autostartFile()),
                 QByteArray("[Desktop Entry]\nHidden=false\nType=Application\nName=Tarnwick "
                            "Check\nExec=/opt/tarnwick/bin/tarnwick --check\n\n[Desktop Action "
                            "other]\nHidden=true\n"));
    }

    void isSetUpAfterASignInOnlyOnce_data()
    {
        QTest::addColumn<bool>("withSystemd");
        QTest::newRow("systemd") << true;
        QTest::newRow("autostart") << false;
    }
    void isSetUpAfterASignInOnlyOnce()
    {
        QFETCH(bool, withSystemd);
        BackgroundCheck check(setup(withSystemd ? m_systemctl->program() : QString()));
        check.refresh();
        // Asked for without waiting for refresh(), so the request has to be kept until the object
        // knows how the check can be run.
        check.setUpAfterSignIn();
        QVERIFY(settle(check));
        QVERIFY(check.enabled());
        QVERIFY(markedSetUp());

        check.setEnabled(false);
        QVERIFY(settle(check));
        // Removes the enable of the first set-up from the record; otherwise the last check of this
        // test would find it.
        m_systemctl->forgetCalls();
        // Further sign-ins, in this run and the next.
        check.setUpAfterSignIn();
        QVERIFY(settle(check));
        // A new object on the same preferences and the same timer or entry, as the next start of
        // the application would have.
        BackgroundCheck next(setup(withSystemd ? m_systemctl->program() : QString()));
        next.refresh();
        next.setUpAfterSignIn();
        QVERIFY(settle(next));
        QVERIFY(!next.enabled());
        // In the autostart row systemctl is not used at all, so there the check of enabled() above
        // is the one that counts.
        QVERIFY(!m_systemctl->calls().contains(enableNow));
    }

    // Where the timer is missing nothing is set up, so that a start with it installed
    // still turns it on.
    void isSetUpOnceTheTimerIsInstalled()
    {
        m_systemctl->remove("state");
        {
            BackgroundCheck check(setup(m_systemctl->program()));
            check.refresh();
            check.setUpAfterSignIn();
            QVERIFY(settle(check));
            QVERIFY(!check.enabled());
            // The mark must stay unset. With it, the second object below would take the set-up as
            // done and leave the timer off.
            QVERIFY(!markedSetUp());
        }
        // Now the timer is there but off, as after an installation.
        m_systemctl->set("state", "disabled");
        BackgroundCheck installed(setup(m_systemctl->program()));
        installed.refresh();
        installed.setUpAfterSignIn();
        QVERIFY(settle(installed));
        QVERIFY(installed.enabled());
        QVERIFY(markedSetUp());
    }

    // The check runs the installed tarnwick on /etc/hosts with the usual configuration: a
    // run that edits a sandbox file, reads its own configuration or is not the installed
    // program must not switch it.
    void onlyAnInstalledRunOnTheSystemFileMaySwitchIt_data()
    {
        QTest::addColumn<QString>("hostsFile");
        QTest::addColumn<QString>("configFile");
        QTest::addColumn<bool>("installed");
        // A piece of text that the reason must contain; it is empty for the one row in which
        // switching is allowed.
        QTest::addColumn<QString>("reasonNames");
        const QString system = QStringLiteral("/etc/hosts");
        QTest::newRow("installed, as the desktop starts it")
            << system << QString() << true << QString();
        QTest::newRow("sandbox hosts file")
            << QStringLiteral("/tmp/hosts") << QString() << true << QStringLiteral("--hosts-file");
        QTest::newRow("own configuration")
            << system << QStringLiteral("/tmp/tarnwick.json") << true << QStringLiteral("--config");
        QTest::newRow("build tree") << system << QString() << false << QStringLiteral("installed");
    }
    void onlyAnInstalledRunOnTheSystemFileMaySwitchIt()
    {
        QFETCH(QString, hostsFile);
        QFETCH(QString, configFile);
        QFETCH(bool, installed);
        QFETCH(QString, reasonNames);
        AppServices::Options options;
        options.hostsFile = hostsFile;
        options.configFile = configFile;
        // The test's own program stands for one that runs from a build tree.
        const QString program = installed ? QStringLiteral(TARNWICK_INSTALLED_BINARY)
                                          : QCoreApplication::applicationFilePath();

        const QString reason = AppServices::backgroundCheckUnavailableReason(options, program);

        // Needed beside the next check, because an empty reasonNames is contained in any text: a
        // reason given for the allowed row would pass there.
        QCOMPARE(reason.isEmpty(), reasonNames.isEmpty());
        QVERIFY2(reason.contains(reasonNames), qPrintable(reason));
    }

    // With a reason, nothing switches it: not a sign-in, not the menu.
    void anUnavailableCheckIsNeverSwitched()
    {
        // systemctl answers and the timer is installed, so the reason is the only thing that can
        // stop the switch.
        BackgroundCheck::Setup unavailable = setup(m_systemctl->program());
        unavailable.unavailableReason = QStringLiteral("Not for this run.");
        BackgroundCheck check(unavailable);
        check.refresh();
        check.setUpAfterSignIn();
        check.setEnabled(true);
        QVERIFY(settle(check));

        QVERIFY(!check.available());
        QVERIFY(!check.enabled());
        QVERIFY(!markedSetUp());
        QVERIFY(!m_systemctl->calls().contains(enableNow));
        QCOMPARE(check.unavailableReason(), QStringLiteral("Not for this run."));
    }

    // The application: the first sign-up turns the check on, the File menu shows it and
    // turns it off, and neither another sign-in nor a restart turns it on again.
    void theFileMenuAndTheFirstSignIn()
    {
        // Only this test needs the emulators, so the requirement stands here and not in
        // initTestCase(), and the others run without them.
        TARNWICK_REQUIRE_EMULATORS();
        Sandbox sandbox(m_dir->path());
        AppServices::Options options = sandbox.options(StandInPrograms::consenting(m_dir->path()));
        options.cycleLockPath = m_dir->filePath(QStringLiteral("cycle.lock"));
        // Names only the program. The mark is later looked for in the sandbox's preferences and
        // not in m_preferences, which this test does not hand over.
        BackgroundCheck::Setup background;
        background.systemctl = m_systemctl->program();
        options.backgroundCheck = background;
        const QString email = EmulatorSupport::uniqueEmail(QStringLiteral("background"));

        auto app = std::make_unique<RunningApp>(options);
        // systemctl waits for the first frame: no process starts before the window shows.
        QCoreApplication::processEvents();
        QVERIFY(!app->services->backgroundCheck().busy());
        QVERIFY(m_systemctl->calls().isEmpty());
        QQuickWindow *window = app->openWindow();
        QVERIFY(window);
        auto *action = window->findChild<QObject *>(QStringLiteral("backgroundCheckAction"));
        QVERIFY(action);
        // The action becomes usable once the queries have come back, so this also waits for the
        // two calls compared below.
        QTRY_VERIFY(action->property("enabled").toBool());
        QVERIFY(!action->property("checked").toBool());
        QCOMPARE(m_systemctl->calls(), (QStringList{isRunning, isEnabled}));

        QVERIFY(app->signUp(email));
        QTRY_VERIFY_WITH_TIMEOUT(action->property("checked").toBool(), 15000);
        QTRY_VERIFY(action->property("enabled").toBool());
        // Signing up may switch the timer on only once.
        QCOMPARE(m_systemctl->calls().count(enableNow), 1);
        QVERIFY(JsonPreferencesStore(sandbox.preferencesPath())
                    .object(BackgroundCheck::setUpKey())
                    .toBool());

        // File > Check in the Background.
        QVERIFY(QMetaObject::invokeMethod(action, "trigger"));
        // The script records a call before it carries it out, so seeing the call is not enough;
        // the next line waits until the action can be used again.
        QTRY_VERIFY_WITH_TIMEOUT(m_systemctl->calls().contains(disableNow), 15000);
        QTRY_VERIFY(action->property("enabled").toBool());
        QVERIFY(!action->property("checked").toBool());
        QVERIFY(!app->services->backgroundCheck().enabled());
        // A switch that fails leaves the mark as the state really is.
        m_systemctl->set("refuse", "Failed to enable unit: Access denied");
        QVERIFY(QMetaObject::invokeMethod(action, "trigger"));
        QVERIFY(settle(app->services->backgroundCheck()));
        QTRY_VERIFY(action->property("enabled").toBool());
        QVERIFY(!action->property("checked").toBool());
        m_systemctl->remove("refuse");
        // From here on an enable in the record could only come from the new sign-in or the
        // restart.
        m_systemctl->forgetCalls();

        // The account is the one signed up above, so this is a further sign-in and not a first
        // one.
        QCoro::waitFor(app->services->session().signOut());
        QCoro::waitFor(
            app->services->session().signInWithEmail(email, QStringLiteral("secret123")));
        QCOMPARE(app->services->session().state(), SignInState::SignedIn);
        // Ends the first application before the next is built. Assigning alone would build the new
        // one while the old one still ran on the same files.
        app.reset();
        app = std::make_unique<RunningApp>(options);
        // The account is kept across the restart, so the second run begins signed in.
        QVERIFY(app->services->accounts().currentAccount());
        QVERIFY(app->openWindow());
        // The queries start only after the window shows. Without this wait settle() could find the
        // object idle before it had asked anything, and the checks below would prove nothing.
        QTRY_VERIFY(m_systemctl->calls().contains(isEnabled));
        QVERIFY(settle(app->services->backgroundCheck()));
        QVERIFY(!app->services->backgroundCheck().enabled());
        QVERIFY(!m_systemctl->calls().contains(enableNow));
        QCoro::waitFor(app->services->session().signOut());
    }
};

QTEST_MAIN(TestBackgroundCheck)
#include "tst_backgroundcheck.moc"
