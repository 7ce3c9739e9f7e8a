// SPDX-FileCopyrightText: 2026 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "AppHarness.h"
#include "LateSecretStore.h"
#include "LocalDays.h"
#include "base/ConsoleLine.h"

#include <QDate>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QtQml/qqmlextensionplugin.h>

#include <functional>
#include <memory>

// A QML module linked in statically registers itself only if something refers to its plugin.
// Without this line the linker may drop it, and the windows' QML would not find its types.
Q_IMPORT_QML_PLUGIN(TarnwickPlugin)

namespace {

// Looks the action up by object name among the window's descendants, so the tests can trigger the
// menu entry without opening a menu. findChild() gives nullptr when there is none.
QObject *quitAction(QQuickWindow *window)
{
    return window->findChild<QObject *>(QStringLiteral("quitAction"));
}

} // namespace

// The application as a whole, with every real part: windows over the shared services,
// the account service and the goal lookup against the local emulators, the keyring, and
// the hosts helper on a sandbox hosts file. The administrator prompt
// is a stand-in.
class TestEndToEnd : public QObject
{
    Q_OBJECT

private:
    // Made anew in init() and destroyed in cleanup(), so every test starts with its own sandbox
    // and no running application.
    std::unique_ptr<AppFixture> m_fixture;

    QString consenting() const { return m_fixture->consenting(); }

    // A signed-in application with `count` windows on the main screen, each of whose
    // appearance passes (lookup and re-block) has ended.
    QList<QQuickWindow *> startSignedIn(const QString &elevationProgram, int count)
    {
        m_fixture->app =
            std::make_unique<RunningApp>(m_fixture->sandbox().options(elevationProgram));
        // An empty list stands for failure, because QVERIFY cannot be used in a function that
        // returns a value. Callers therefore compare the number of windows before they use any.
        if (!m_fixture->app->signUp(EmulatorSupport::uniqueEmail(QStringLiteral("e2e"))))
            return {};
        // Connected before the first window opens, so that no pass can end unseen.
        QSignalSpy passes(&m_fixture->app->services->dailyCycle(), &DailyCycle::passFinished);
        QList<QQuickWindow *> windows;
        for (int i = 0; i < count; ++i) {
            QQuickWindow *window = m_fixture->app->openWindow();
            // Windows open one at a time, each only after the pass of the one before has ended.
            // With `count` 2 the loop waits for one finished pass after the first window and for
            // two after the second, so the caller starts with nothing in flight.
            if (!window || !QTest::qWaitFor([&] { return passes.count() == i + 1; }, 15000))
                return {};
            windows.append(window);
        }
        return windows;
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Moves the standard paths to test locations, so settings and data of the user running the
        // tests are left alone. It has to happen before an application is created that might look
        // them up.
        QStandardPaths::setTestModeEnabled(true);
        countDaysInLocalTime();
        TARNWICK_REQUIRE_EMULATORS();
    }

    void init()
    {
        m_fixture = std::make_unique<AppFixture>();
        QVERIFY(m_fixture->isValid());
    }

    // Qt Test calls this after a failed test too, so an application left half-way through a test
    // does not survive into the next one.
    void cleanup() { m_fixture.reset(); }

    void twoWindowsShareOneList()
    {
        ConsoleLineCapture console;
        const QList<QQuickWindow *> started = startSignedIn(consenting(), 1);
        QCOMPARE(started.size(), 1);
        QuickDriver first(started.first());
        // The first window's pass ended inside startSignedIn(), and this spy is newer than that.
        // It therefore counts from zero, and a count of 1 below means the new window's pass.
        QSignalSpy passes(&m_fixture->app->services->dailyCycle(), &DailyCycle::passFinished);
        // File > New Window.
        QVERIFY(QMetaObject::invokeMethod(first.window(), "newWindowRequested"));
        QCOMPARE(m_fixture->app->application->windows().size(), 2);
        QuickDriver second(m_fixture->app->application->windows().last());
        QVERIFY(QTest::qWaitForWindowExposed(second.window()));
        QTRY_VERIFY(second.shown(QStringLiteral("mainScreen")));
        // The windows share the services but not their QML items: each has a content tree of its
        // own.
        QVERIFY(second.find(QStringLiteral("rootViewContent")) !=
                first.find(QStringLiteral("rootViewContent")));
        // Lets the second window's pass end before anything is typed, so the hosts runs that
        // follow come from the entries alone.
        QTRY_COMPARE_WITH_TIMEOUT(passes.count(), 1, 15000);

        first.type(QStringLiteral("websiteField"), QStringLiteral("www.first.example"));
        first.pressReturn();
        QTRY_COMPARE_WITH_TIMEOUT(second.rows(QStringLiteral("siteList")),
                                  QStringList{QStringLiteral("first.example")}, 15000);
        // The entry field belongs to its window.
        QCOMPARE(second.text(QStringLiteral("websiteField")), QString());

        second.type(QStringLiteral("websiteField"), QStringLiteral("second.example"));
        second.click(QStringLiteral("addWebsiteButton"));
        const QStringList both{QStringLiteral("first.example"), QStringLiteral("second.example")};
        // Rows keep the order in which the sites were added, whichever window they came from. The
        // hosts file and the stored list are compared with the same sequence.
        QTRY_COMPARE_WITH_TIMEOUT(first.rows(QStringLiteral("siteList")), both, 15000);
        QTRY_COMPARE(second.rows(QStringLiteral("siteList")), both);
        QCOMPARE(m_fixture->sandbox().hosts(), Sandbox::hostsWith(both));
        QCOMPARE(m_fixture->sandbox().storedList(), both);

        // Goals complete: one whole-list run takes out the sites of both windows, and both
        // windows show it.
        QVERIFY(AppHarness::recordGoals(m_fixture->app->accountId(), true));
        second.click(QStringLiteral("syncButton"));
        QTRY_COMPARE_WITH_TIMEOUT(m_fixture->sandbox().hosts(), Sandbox::baseHosts, 15000);
        // Two windows show the outcome, but the work is done and reported once. Counting the
        // lines, and not merely looking for one, is what would reveal a second run.
        QTRY_COMPARE(console.lines.count(QStringLiteral("All websites unblocked.")), 1);
        for (const QuickDriver *ui : {&first, &second}) {
            QCOMPARE(ui->text(QStringLiteral("goalLine")), QStringLiteral("Goals Complete!"));
            QCOMPARE(ui->text(QStringLiteral("resultLine")), QStringLiteral("Websites Unblocked."));
            // Two buttons in each window, one for each listed site.
            QTRY_COMPARE(ui->findVisible(QStringLiteral("unblockButton")).size(), 2);
        }
        // Unblocking empties the hosts file of these sites but keeps the list itself, which a
        // later re-block needs.
        QCOMPARE(m_fixture->sandbox().storedList(), both);
    }

    void signingOutInOneWindowSignsOutEveryWindow()
    {
        const QList<QQuickWindow *> windows = startSignedIn(consenting(), 2);
        QCOMPARE(windows.size(), 2);
        QuickDriver first(windows[0]);
        QuickDriver second(windows[1]);

        first.click(QStringLiteral("signOutButton"));
        // The click went to the first window, so waiting on the second shows that the sign-out
        // reached it through the shared session.
        QTRY_VERIFY_WITH_TIMEOUT(second.shown(QStringLiteral("signInScreen")), 15000);
        QVERIFY(first.shown(QStringLiteral("signInScreen")));
        QVERIFY(!second.find(QStringLiteral("mainScreen")));

        // Forgotten in the keyring too.
        m_fixture->app.reset();
        // The old application is destroyed first. Assigning alone would build the new one while
        // the old one still lived, and this would not be a restart.
        m_fixture->app = std::make_unique<RunningApp>(m_fixture->sandbox().options(consenting()));
        QVERIFY(!m_fixture->app->services->accounts().currentAccount());
    }

    void quittingEndsTheApplication_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<int>("windowCount");
        QTest::newRow("File > Quit") << QStringLiteral("action") << 1;
        QTest::newRow("Ctrl+Q, two windows") << QStringLiteral("shortcut") << 2;
        QTest::newRow("closing the last window") << QStringLiteral("close") << 2;
    }
    void quittingEndsTheApplication()
    {
        QFETCH(QString, how);
        QFETCH(int, windowCount);
        m_fixture->app = std::make_unique<RunningApp>(m_fixture->sandbox().options(consenting()));
        QList<QQuickWindow *> windows;
        for (int i = 0; i < windowCount; ++i) {
            windows.append(m_fixture->app->openWindow());
            QVERIFY(windows.last());
        }
        QSignalSpy ready(m_fixture->app->application.get(), &TarnwickApplication::readyToQuit);

        if (how == QLatin1String("close")) {
            // Any window but the last closes alone.
            windows.first()->close();
            // With two windows open, one is left, and the application must not have begun to quit.
            // Only closing that last window, further down, counts as a request to end.
            QTRY_COMPARE(m_fixture->app->application->windows().size(), windowCount - 1);
            QVERIFY(!m_fixture->app->application->quitting());
        }
        QQuickWindow *last = windows.last();
        if (how == QLatin1String("shortcut")) {
            // Key events reach a shortcut only in the active window, so Ctrl+Q would have no
            // effect if it were sent before the activation has arrived.
            last->requestActivate();
            QVERIFY(QTest::qWaitForWindowActive(last));
        }

        const int exitCode = AppHarness::runUntilQuit([&] {
            if (how == QLatin1String("action"))
                QMetaObject::invokeMethod(quitAction(last), "trigger");
            else if (how == QLatin1String("shortcut"))
                QTest::keyClick(last, Qt::Key_Q, Qt::ControlModifier);
            else
                last->close();
        });
        QCOMPARE(exitCode, 0);
        // Each way of quitting leads to a single announcement. With two windows open, Ctrl+Q
        // closes both and still signals once.
        QCOMPARE(ready.count(), 1);
        QVERIFY(m_fixture->app->application->windows().isEmpty());
    }

    // A locked login keyring answers only after its own prompt: the window does not wait
    // for it, and follows the session when it answers.
    void aLateKeyringDoesNotHoldTheWindow()
    {
        // A session left by an earlier run, in a keyring that has not answered yet.
        InMemorySecretStore earlier;
        AppServices::Options options = m_fixture->sandbox().options(consenting());
        options.secretStore = &earlier;
        m_fixture->app = std::make_unique<RunningApp>(options);
        // The sign-up writes its session into `earlier`, which gives the test real entries that a
        // second application can recognise.
        QVERIFY(m_fixture->app->signUp(EmulatorSupport::uniqueEmail(QStringLiteral("late"))));
        m_fixture->app.reset();
        LateSecretStore keyring;
        // Same entries, different manner: this store holds the session but leaves reads waiting
        // until answer() is called.
        keyring.entries = earlier.entries;
        options.secretStore = &keyring;
        options.waitForKeyring = false;
        ConsoleLineCapture console;

        QElapsedTimer clock;
        clock.start();
        m_fixture->app = std::make_unique<RunningApp>(options);
        QQuickWindow *window = m_fixture->app->openWindow();
        QVERIFY(window);
        // The clock covers building the application as well as opening the window, so a wait for
        // the keyring in either step would exceed the second allowed.
        QVERIFY2(clock.elapsed() < 1000, qPrintable(QString::number(clock.elapsed())));
        QuickDriver ui(window);
        QVERIFY(ui.find<QObject>(QStringLiteral("signInScreen")));
        // At least one read is still open, so the sign-in screen above was shown without an
        // answer, and not because the keyring reported an empty result.
        QVERIFY(keyring.waitingReads() > 0);

        keyring.answer();
        QTRY_VERIFY_WITH_TIMEOUT(ui.find<QObject>(QStringLiteral("mainScreen")), 15000);
        // The late answer is announced once, even though the window was already open when it came.
        QTRY_COMPARE(console.lines.count(QStringLiteral("Signed in")), 1);
        QCOMPARE(m_fixture->app->services->session().state(), SignInState::SignedIn);
    }

    // The first window of a run, as main() opens it: its QML compiles while the keyring is
    // read, and a keyring that has not answered by then does not hold it either.
    void aLateKeyringDoesNotHoldTheFirstWindow()
    {
        InMemorySecretStore earlier;
        AppServices::Options options = m_fixture->sandbox().options(consenting());
        options.secretStore = &earlier;
        m_fixture->app = std::make_unique<RunningApp>(options);
        QVERIFY(m_fixture->app->signUp(EmulatorSupport::uniqueEmail(QStringLiteral("first"))));
        m_fixture->app.reset();
        LateSecretStore keyring;
        keyring.entries = earlier.entries;
        options.secretStore = &keyring;
        options.waitForKeyring = false;

        m_fixture->app = std::make_unique<RunningApp>(options);
        // Connected before the call, since the signal is the only way this test learns of the
        // window.
        QSignalSpy opened(m_fixture->app->application.get(),
                          &TarnwickApplication::firstWindowOpened);
        m_fixture->app->application->openFirstWindow();
        // openFirstWindow() returns before the window exists; it arrives later through the event
        // loop, which wait() runs.
        QVERIFY(opened.isEmpty());
        QVERIFY(opened.wait(15000));
        // The outer first() picks the signal's first emission, the inner one its first argument,
        // which a spy keeps as a QVariant.
        auto *window = opened.first().first().value<QQuickWindow *>();
        QVERIFY(window);
        QCOMPARE(m_fixture->app->application->windows(), QList<QQuickWindow *>{window});
        QuickDriver ui(window);
        QVERIFY(ui.find<QObject>(QStringLiteral("signInScreen")));
        QVERIFY(keyring.waitingReads() > 0);

        keyring.answer();
        QTRY_VERIFY_WITH_TIMEOUT(ui.find<QObject>(QStringLiteral("mainScreen")), 15000);
        // The main screen replaces the sign-in screen in the same window, and the count below
        // confirms that the answer opened no further one.
        QVERIFY(!ui.find<QObject>(QStringLiteral("signInScreen")));
        QCOMPARE(m_fixture->app->services->session().state(), SignInState::SignedIn);
        QCOMPARE(opened.count(), 1);
    }

    // The run's outcome must be recorded before the process ends, whether the
    // administrator consents or not.
    void quittingWaitsForTheHostsRunInFlight_data()
    {
        QTest::addColumn<bool>("consent");
        QTest::addColumn<bool>("byClosingTheWindow");
        QTest::newRow("consent, File > Quit") << true << false;
        QTest::newRow("refusal, File > Quit") << false << false;
        QTest::newRow("consent, window closed") << true << true;
    }
    void quittingWaitsForTheHostsRunInFlight()
    {
        QFETCH(bool, consent);
        QFETCH(bool, byClosingTheWindow);
        // The list is blocked already: the add is the only run.
        m_fixture->sandbox().store(true, DailyCycle::listBlockedKey());
        m_fixture->sandbox().store(AppHarness::today(), DailyCycle::lastBlockedDateKey());
        // This prompt stays open until reply() is called, unlike the consenting program used
        // elsewhere, so the test decides how long the hosts run is in flight.
        const QList<QQuickWindow *> windows = startSignedIn(m_fixture->prompt().program(), 1);
        QCOMPARE(windows.size(), 1);
        QuickDriver ui(windows.first());
        QSignalSpy ready(m_fixture->app->application.get(), &TarnwickApplication::readyToQuit);

        ui.type(QStringLiteral("websiteField"), QStringLiteral("slow.example"));
        ui.pressReturn();
        // Quitting before the prompt is up would test an idle application, so the test first waits
        // until the run is really under way.
        QTRY_VERIFY_WITH_TIMEOUT(m_fixture->prompt().asking(), 15000);

        // The administrator answers a moment after the quit was asked for.
        int readyWhileAsking = -1;
        QTimer answer;
        answer.setSingleShot(true);
        QObject::connect(&answer, &QTimer::timeout, [&] {
            // Read before the reply is given, so the number tells whether the application had
            // announced its end while the question was still open.
            readyWhileAsking = int(ready.count());
            m_fixture->prompt().reply(consent);
        });
        // The timer fires inside the event loop that runUntilQuit() runs, 300 ms from here and
        // thus after the quit has been requested.
        answer.start(300);
        const int exitCode = AppHarness::runUntilQuit([&] {
            if (byClosingTheWindow)
                ui.window()->close();
            else
                QMetaObject::invokeMethod(quitAction(ui.window()), "trigger");
        });
        QVERIFY2(readyWhileAsking != -1, "the application quit before the administrator answered");
        // Zero is the wanted value. The starting value, -1, would mean that the timer never fired,
        // and the line above reports that case separately.
        QCOMPARE(readyWhileAsking, 0);
        QCOMPARE(exitCode, 0);
        QCOMPARE(ready.count(), 1);
        QVERIFY(!m_fixture->app->services->hostsQueue().busy());

        // A refused site was never blocked, so it must not remain in the stored list either. File
        // and list have to agree after both answers.
        const QStringList expected =
            consent ? QStringList{QStringLiteral("slow.example")} : QStringList{};
        QCOMPARE(m_fixture->sandbox().hosts(), Sandbox::hostsWith(expected));
        QCOMPARE(m_fixture->sandbox().storedList(), expected);
    }

    void signUpBlockCompleteGoalsAndRestart()
    {
        const QString elevation = consenting();
        const QString email = EmulatorSupport::uniqueEmail(QStringLiteral("e2e"));
        AppServices::Options options = m_fixture->sandbox().options(elevation);
        // The built program below finds the session under the application's own name.
        options.keyringService = QStringLiteral("Tarnwick");
        ConsoleLineCapture console;
        {
            // The inner block ends this application before the built program starts, so only one
            // of them uses the sandbox and the session at a time.
            RunningApp app(options);
            QQuickWindow *window = app.openWindow();
            QVERIFY(window);
            QuickDriver ui(window);

            QTRY_VERIFY(ui.shown(QStringLiteral("signInScreen")));
            ui.type(QStringLiteral("emailField"), email);
            ui.type(QStringLiteral("passwordField"), QStringLiteral("secret123"));
            ui.click(QStringLiteral("signUpButton"));
            QTRY_VERIFY_WITH_TIMEOUT(ui.shown(QStringLiteral("mainScreen")), 15000);
            QCOMPARE(ui.text(QStringLiteral("accountLine")),
                     QStringLiteral("Signed in as: ") + email);

            // No record yet: the appearance decides to block, which the empty list is
            // without a run.
            QTRY_VERIFY_WITH_TIMEOUT(console.lines.contains(QStringLiteral("checking to reblock")),
                                     15000);
            QTRY_VERIFY(app.services->dailyCycle().listBlocked());
            // There was nothing to write for an empty list, so the state is blocked without the
            // line that follows a real run.
            QVERIFY(!console.lines.contains(QStringLiteral("Websites re-blocked successfully.")));
            QCOMPARE(ui.text(QStringLiteral("goalLine")),
                     QStringLiteral("Goals Not Yet Complete."));

            ui.type(QStringLiteral("websiteField"), QStringLiteral("www.example.org"));
            ui.pressReturn();
            QTRY_COMPARE_WITH_TIMEOUT(m_fixture->sandbox().hosts(),
                                      Sandbox::hostsWith({QStringLiteral("example.org")}), 15000);
            // The field empties once the site is accepted, which also shows that the window has
            // followed the hosts run.
            QTRY_COMPARE(ui.text(QStringLiteral("websiteField")), QString());

            QVERIFY(AppHarness::recordGoals(app.accountId(), true));
            // The record was changed behind the window's back, directly in the emulator. The click
            // makes the application look it up again.
            ui.click(QStringLiteral("syncButton"));
            QTRY_COMPARE_WITH_TIMEOUT(ui.text(QStringLiteral("goalLine")),
                                      QStringLiteral("Goals Complete!"), 15000);
            QTRY_COMPARE_WITH_TIMEOUT(m_fixture->sandbox().hosts(), Sandbox::baseHosts, 15000);
            QTRY_VERIFY(console.lines.contains(QStringLiteral("All websites unblocked.")));
            QCOMPARE(ui.text(QStringLiteral("resultLine")), QStringLiteral("Websites Unblocked."));
            QCOMPARE(ui.findVisible(QStringLiteral("unblockButton")).size(), 1);
        }

        // A restart of the real program finds the session in the keyring and goes
        // straight to the main screen, which runs its check and today's lookup.
        QProcess tarnwick;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        // The program keeps its preferences under this directory, so pointing it at the sandbox
        // lets it find the list and dates that the first part of the test stored.
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), m_fixture->sandbox().configHome());
        tarnwick.setProcessEnvironment(environment);
        tarnwick.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        tarnwick.start(QStringLiteral(TARNWICK_BINARY),
                       {QStringLiteral("--hosts-file"), m_fixture->sandbox().hostsPath(),
                        QStringLiteral("--config"), m_fixture->sandbox().configPath(),
                        QStringLiteral("--elevation-program"), elevation});
        QVERIFY(tarnwick.waitForStarted());
        QByteArray output;
        // Reading drains the pipe, so earlier text is collected in `output` and the search covers
        // all of it. Splitting at line breaks compares whole lines: a line that has arrived only
        // in part does not match yet, but does once the rest is appended on a later call.
        const auto saw = [&](const QByteArray &line) {
            output += tarnwick.readAllStandardOutput();
            return output.split('\n').contains(line);
        };
        // The macro evaluates its condition again and again, and each evaluation calls saw(),
        // which fetches what has been printed since.
        QTRY_VERIFY_WITH_TIMEOUT(saw("All Goals Complete: true"), 30000);
        // The remembered session is found at start-up ("Signed in"); the main screen's
        // appearance checks once more and says nothing more.
        QTRY_VERIFY_WITH_TIMEOUT(output.split('\n').count("Signed in") == 1, 10000);
        // Each line is written on its own: wait for the next one rather than assume it came along.
        QTRY_VERIFY_WITH_TIMEOUT(
            saw("The list was last unblocked on " +
                QDate::currentDate().toString(QStringLiteral("MM-dd-yy")).toUtf8() + '.'),
            10000);
        tarnwick.terminate();
        QVERIFY(tarnwick.waitForFinished(10000));
        // The goals were already complete and the list unblocked, so the restart must leave the
        // file as it was.
        QCOMPARE(m_fixture->sandbox().hosts(), Sandbox::baseHosts);

        // Leave no session under the shared name behind.
        RunningApp app(options);
        QCoro::waitFor(app.services->session().signOut());
    }

    // A window left open over midnight runs the new day's check on its own: yesterday's
    // unblock does not carry over.
    void anOpenWindowChecksAgainOnANewDay()
    {
        // A clock that stands still until the test moves it, thirty seconds before midnight. The
        // lambda below holds its own share of the pointer, so assigning to *now changes the
        // application's time, and the value stays alive for as long as the application may ask.
        auto now = std::make_shared<QDateTime>(QDate(2031, 5, 6), QTime(23, 59, 30));
        AppServices::Options options = m_fixture->sandbox().options(consenting());
        options.clock = [now] { return *now; };
        // Looks at the date every 50 ms, so the change of day is noticed almost at once.
        options.dayWatchInterval = std::chrono::milliseconds(50);
        options.cycleLockPath = m_fixture->filePath(QStringLiteral("cycle.lock"));
        const QStringList list{QStringLiteral("late.example")};
        m_fixture->sandbox().store(list, BlockList::storageKey());
        {
            // The braces close the file, and so write it out, before the application starts. It
            // begins fully blocked, which gives the first pass something to unblock.
            QFile hosts(m_fixture->sandbox().hostsPath());
            QVERIFY(hosts.open(QIODevice::WriteOnly | QIODevice::Truncate));
            hosts.write(Sandbox::hostsWith(list));
        }
        m_fixture->app = std::make_unique<RunningApp>(options);
        QVERIFY(m_fixture->app->signUp(EmulatorSupport::uniqueEmail(QStringLiteral("midnight"))));
        // Written for the date of the made-up clock, 6 May 2031, in the typed form of Firestore's
        // REST interface. The following day gets no record.
        QVERIFY(
            EmulatorSupport::putDocument(goalDocumentPath(m_fixture->app->accountId(), now->date()),
                                         {{QStringLiteral("allGoalsComplete"),
                                           QJsonObject{{QStringLiteral("booleanValue"), true}}}}));
        // Opens the preferences file anew on each call, so it reports what has been saved and not
        // what the application holds in memory.
        const auto stored = [this](const QString &key) {
            return JsonPreferencesStore(m_fixture->sandbox().preferencesPath()).string(key);
        };

        QSignalSpy passes(&m_fixture->app->services->dailyCycle(), &DailyCycle::passFinished);
        QQuickWindow *window = m_fixture->app->openWindow();
        QVERIFY(window);
        QuickDriver ui(window);
        QTRY_COMPARE_WITH_TIMEOUT(passes.count(), 1, 15000);
        QCOMPARE(ui.text(QStringLiteral("goalLine")), QStringLiteral("Goals Complete!"));
        QCOMPARE(m_fixture->sandbox().hosts(), Sandbox::baseHosts);
        // Dates are kept as month, day and two-digit year, so 6 May 2031 is "05-06-31". The value
        // also shows that the pass took its day from the supplied clock.
        QCOMPARE(stored(DailyCycle::lastUnblockDateKey()), QStringLiteral("05-06-31"));

        // Past midnight, with no record for the new day yet.
        *now = QDateTime(QDate(2031, 5, 7), QTime(0, 0, 5));
        // Nobody clicks or opens a window here: the second pass can only come from the watch on
        // the date.
        QTRY_COMPARE_WITH_TIMEOUT(passes.count(), 2, 15000);
        QCOMPARE(ui.text(QStringLiteral("goalLine")), QStringLiteral("Goals Not Yet Complete."));
        QCOMPARE(m_fixture->sandbox().hosts(), Sandbox::hostsWith(list));
        // A missing record counts as incomplete, so the site is blocked again and the new day,
        // "05-07-31", is written as the block date.
        QCOMPARE(stored(DailyCycle::lastBlockedDateKey()), QStringLiteral("05-07-31"));
        QCOMPARE(m_fixture->sandbox().storedList(), list);
        // Once for the change, not on every look.
        QTest::qWait(300);
        // The 300 ms above leave room for about six looks at the date, and none of them may start
        // a third pass.
        QCOMPARE(passes.count(), 2);
    }
};

QTEST_MAIN(TestEndToEnd)
#include "tst_endtoend.moc"
