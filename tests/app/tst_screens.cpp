// SPDX-FileCopyrightText: 2026 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "../blocking/LongHostName.h"
#include "../blocking/StdoutCapture.h"
#include "AppHarness.h"
#include "FaultRelay.h"
#include "TcpStandIn.h"
#include "accounts/AuthenticationViewModel.h"
#include "app/AppTranslation.h"
#include "app/CheckCommand.h"
#include "base/ConsoleLine.h"
#include "blocking/RemovalHold.h"
#include "blocking/SiteListSync.h"
#include "cloud/FirestoreValue.h"
#include "goals/DailyCycle.h"

#include <QAccessible>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPalette>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTranslator>
#include <QtQml/qqmlextensionplugin.h>

#include <algorithm>
#include <functional>
#include <memory>

#include <unistd.h>

// Checks what a person sees and can do in the window: signing in and out, listing sites, goals,
// status lines, menus, languages and layout. Most tests prepare stored state in the sandbox, start
// the app with a chosen elevation program, act through `ui`, and compare the screen with the hosts
// file, the stored list and the server's records. Whatever the app should find at its start has to
// be stored before start(). Work in the app is asynchronous, so a test first waits for a visible
// effect and only then asserts that something else did not happen.
Q_IMPORT_QML_PLUGIN(TarnwickPlugin)

// Drives the real screens of one window offscreen, over the real services: the Auth
// and Firestore emulators, the keyring and the hosts helper on a sandbox file. Only the
// administrator prompt is a stand-in.
class TestScreens : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<AppFixture> m_fixture;
    QuickDriver ui;

    QString consenting() const { return m_fixture->consenting(); }
    QString refusing() const { return m_fixture->refusing(); }

    void start(const QString &elevationProgram,
               std::chrono::milliseconds undoTime = RemovalHold::defaultHoldTime)
    {
        AppServices::Options options = m_fixture->sandbox().options(elevationProgram);
        options.undoTime = undoTime;
        m_fixture->app = std::make_unique<RunningApp>(options);
        QQuickWindow *window = m_fixture->app->openWindow();
        QVERIFY(window);
        ui.setWindow(window);
    }
    QString text(const QString &name) const { return ui.text(name); }
    bool shown(const QString &name) const { return ui.shown(name); }
    QColor colour(const QString &name) const
    {
        return ui.find(name)->property("color").value<QColor>();
    }
    AuthenticationViewModel &session() const { return m_fixture->app->services->session(); }
    QQuickItem *goalBox(const QString &title) const
    {
        for (QQuickItem *box : ui.findVisible(QStringLiteral("goalCheckBox")))
            if (box->property("text").toString() == title)
                return box;
        return nullptr;
    }
    bool goalTicked(const QString &title) const
    {
        QQuickItem *box = goalBox(title);
        return box && box->property("checked").toBool();
    }
    // The visible row of the site list that shows `site`; none while it is scrolled away.
    QQuickItem *siteRow(const QString &site) const
    {
        for (QQuickItem *row : ui.findVisible(QStringLiteral("siteRow")))
            if (row->property("site").toString() == site)
                return row;
        return nullptr;
    }
    // Whether `item` lies wholly inside `view` and inside the window.
    bool inView(QQuickItem *view, QQuickItem *item) const
    {
        if (!view || !item || !item->isVisible())
            return false;
        const QRectF shown = view->mapRectToScene(QRectF(0, 0, view->width(), view->height()));
        const QRectF at = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
        const QRectF window(QPointF(0, 0), QSizeF(ui.window()->size()));
        return shown.contains(at) && window.contains(at);
    }
    // Turns the mouse wheel down (or up) over `view`, as a user would, until `find` gives an
    // item wholly in view; false when it never does.
    bool wheelIntoView(QQuickItem *view, const std::function<QQuickItem *()> &find,
                       bool down = true) const
    {
        const QPointF centre = view->mapToScene(QPointF(view->width() / 2, view->height() / 2));
        for (int turn = 0; turn < 40; ++turn) {
            if (inView(view, find()))
                return true;
            QWheelEvent wheel(centre, ui.window()->mapToGlobal(centre), QPoint(),
                              QPoint(0, down ? -120 : 120), Qt::NoButton, Qt::NoModifier,
                              Qt::NoScrollPhase, false);
            // A wheel's clicks come apart in time; Flickable goes by their time stamps.
            static ulong stamp = 0;
            wheel.setTimestamp(stamp += 200);
            QGuiApplication::sendEvent(ui.window(), &wheel);
            QTest::qWait(100);
        }
        return inView(view, find());
    }
    // Ten sites listed before the start, site0.example to site9.example.
    QStringList storeTenSites() const
    {
        QStringList sites;
        for (int i = 0; i < 10; ++i)
            sites << QStringLiteral("site%1.example").arg(i);
        m_fixture->sandbox().store(sites, BlockList::storageKey());
        return sites;
    }
    // Signs up in a window at its smallest size; the first pass is done and today has
    // `goalCount` goals.
    void startSmallWithGoals(int goalCount)
    {
        start(consenting());
        QVERIFY(m_fixture->app->signUp(EmulatorSupport::uniqueEmail(QStringLiteral("layout"))));
        QTRY_VERIFY(shown(QStringLiteral("mainScreen")));
        DailyGoals &goals = m_fixture->app->services->dailyGoals();
        QCOMPARE(QCoro::waitFor(goals.loadToday()), QString());
        for (int i = 1; i <= goalCount; ++i)
            QCOMPARE(QCoro::waitFor(goals.add(QStringLiteral("Goal %1").arg(i))), QString());
        ui.window()->resize(ui.window()->minimumSize());
        // The screen follows the window's new size once the window has taken it.
        QQuickItem *content = ui.window()->contentItem();
        QTRY_VERIFY(qFuzzyCompare(content->width(), ui.window()->minimumWidth()) &&
                    content->height() <= ui.window()->minimumHeight());
        QTRY_COMPARE(ui.findVisible(QStringLiteral("goalCheckBox")).size(), goalCount);
        QTRY_VERIFY_WITH_TIMEOUT(!m_fixture->app->services->dailyCycle().running(), 15000);
    }

    bool inCloud(const QString &site) const
    {
        return EmulatorSupport::documentFields(QStringLiteral("Users/%1/BlockedWebsites/%2")
                                                   .arg(m_fixture->app->accountId(), site))
            .has_value();
    }
    // Today's goals complete, with the list recorded as unblocked for today already, as
    // another process leaves it: every row shows its Unblock and no run starts.
    void unblockedForTheDay()
    {
        DailyCycle &cycle = m_fixture->app->services->dailyCycle();
        QTRY_VERIFY_WITH_TIMEOUT(!cycle.running(), 15000);
        // The record first: the stored state changing under the window starts a pass of its
        // own, which must find the goals complete already.
        QVERIFY(AppHarness::recordGoals(m_fixture->app->accountId(), true));
        m_fixture->app->services->preferences().setObject(AppHarness::today(),
                                                          DailyCycle::lastUnblockDateKey());
        m_fixture->app->services->preferences().setBool(false, DailyCycle::listBlockedKey());
        ui.click(QStringLiteral("syncButton"));
        QTRY_VERIFY_WITH_TIMEOUT(cycle.mayUnblockNow() && !cycle.listBlocked() && !cycle.running(),
                                 15000);
    }
    QQuickItem *unblockButtonOf(const QString &site) const
    {
        QQuickItem *row = siteRow(site);
        return row ? row->findChild<QQuickItem *>(QStringLiteral("unblockButton")) : nullptr;
    }
    QStringList storedWaiting() const
    {
        return JsonPreferencesStore(m_fixture->sandbox().preferencesPath())
            .object(BlockList::waitingKey())
            .toStringList();
    }

    // Today's record as the server holds it; none when it cannot be read.
    std::optional<bool> recordComplete() const
    {
        const FirestoreClient::Result record =
            QCoro::waitFor(m_fixture->app->services->firestore().getDocument(
                goalDocumentPath(m_fixture->app->accountId(), QDate::currentDate())));
        if (!record.ok())
            return std::nullopt;
        return FirestoreValue::toBool(FirestoreValue::fieldsOf(record.json),
                                      QStringLiteral("allGoalsComplete"));
    }

private Q_SLOTS:
    void initTestCase() { TARNWICK_START_APP_TESTS(); }

    void init()
    {
        m_fixture = std::make_unique<AppFixture>();
        QVERIFY(m_fixture->isValid());
    }

    void cleanup() { m_fixture.reset(); }

    void firstStartShowsTheSignInScreen()
    {
        // Only the keyring's session decides, not what other software reads.
        m_fixture->sandbox().store(true, AuthenticationViewModel::isLoggedInKey());
        start(consenting());
        QTRY_VERIFY(shown(QStringLiteral("signInScreen")));
        QVERIFY(!ui.find(QStringLiteral("mainScreen")));
        QCOMPARE(text(QStringLiteral("title")), QStringLiteral("Login"));
        QCOMPARE(ui.find(QStringLiteral("emailField"))->property("placeholderText").toString(),
                 QStringLiteral("Email"));
        QCOMPARE(ui.find(QStringLiteral("passwordField"))->property("placeholderText").toString(),
                 QStringLiteral("Password"));
        QCOMPARE(ui.find(QStringLiteral("passwordField"))->property("echoMode").toInt(),
                 2); // TextInput.Password
        QCOMPARE(text(QStringLiteral("signInButton")), QStringLiteral("Sign In with Email"));
        QCOMPARE(text(QStringLiteral("signUpButton")), QStringLiteral("Sign Up"));
        QVERIFY(!shown(QStringLiteral("successLine")));
        QCOMPARE(ui.find(QStringLiteral("googleButtonBox"))->width(), 210.0);
        QCOMPARE(ui.find(QStringLiteral("googleButtonBox"))->height(), 40.0);
        QCOMPARE(ui.find(QStringLiteral("signInButton"))->width(), 200.0);
        QCOMPARE(ui.find(QStringLiteral("signInButton"))->height(), 40.0);
    }

    // The stored session is enough for the main screen; its check with the token
    // service runs in the background and must not hold up the window.
    void storedSessionShowsTheMainScreenWithoutWaitingForTheNetwork()
    {
        const QString email = EmulatorSupport::uniqueEmail(QStringLiteral("kept"));
        {
            RunningApp earlier(m_fixture->sandbox().options(consenting()));
            QVERIFY(earlier.signUp(email));
        }
        SilentServer tokenService;
        m_fixture->sandbox().writeConfig(
            {{QStringLiteral("secureTokenEndpoint"), tokenService.url()}});

        ConsoleLineCapture console;
        start(consenting());
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("mainScreen")), 1000);
        QTRY_COMPARE(tokenService.openConnections(), 1);
        QVERIFY(shown(QStringLiteral("mainScreen")));
        QCOMPARE(text(QStringLiteral("accountLine")), QStringLiteral("Signed in as: ") + email);
        // The keyring keeps the session: nothing to say about it.
        QVERIFY(!shown(QStringLiteral("keyringLine")));
        QCOMPARE(text(QStringLiteral("goalLine")), QStringLiteral("Goals Not Yet Complete."));
        // The main screen comes first, with no sign-in screen before it. The start-up check
        // finds the session and says so; the main screen's appearance checks again and
        // says nothing more.
        QTRY_COMPARE(console.lines.count(QStringLiteral("Signed in")), 1);
        QTest::qWait(100);
        QCOMPARE(console.lines.count(QStringLiteral("Signed in")), 1);
        QVERIFY(!console.lines.contains(QStringLiteral("Restoring previous session")));
    }

    void failedSignInRaisesTheAlertAndKeepsTheFields()
    {
        start(consenting());
        const QString email = EmulatorSupport::uniqueEmail(QStringLiteral("nobody"));
        ui.type(QStringLiteral("emailField"), email);
        ui.type(QStringLiteral("passwordField"), QStringLiteral("secret1"));
        // Return in a field starts nothing.
        ui.pressReturn();
        QObject *alert = ui.find<QObject>(QStringLiteral("loginErrorAlert"));
        // The alert exists from the start and is only hidden, so it is looked up as a plain
        // QObject and its `visible` is read. The empty error message next to it shows that Return
        // did not even begin a sign-in, since the unknown address would have failed.
        QVERIFY(alert);
        QVERIFY(!alert->property("visible").toBool());
        QCOMPARE(session().errorMessage(), QString());

        ui.click(QStringLiteral("signInButton"));
        QTRY_VERIFY_WITH_TIMEOUT(alert->property("visible").toBool(), 15000);
        QCOMPARE(alert->property("title").toString(), QStringLiteral("Login Error"));
        QCOMPARE(alert->findChild<QObject *>(QStringLiteral("alertMessage"))
                     ->property("text")
                     .toString(),
                 QStringLiteral("There is no user record corresponding to this identifier. The "
                                "user may have been deleted."));

        // Closes the alert through its own method instead of a click. Afterwards both fields still
        // hold what was typed, so the person can correct one and try again.
        QMetaObject::invokeMethod(alert, "accept");
        QTRY_VERIFY(!alert->property("visible").toBool());
        QCOMPARE(text(QStringLiteral("emailField")), email);
        QCOMPARE(text(QStringLiteral("passwordField")), QStringLiteral("secret1"));
        QVERIFY(shown(QStringLiteral("signInScreen")));
    }

    void signUpLeadsToTheMainScreenAndSignOutBack()
    {
        m_fixture->sandbox().store(QStringList{QStringLiteral("kept.example")},
                                   BlockList::storageKey());
        start(consenting());
        ui.type(QStringLiteral("emailField"), EmulatorSupport::uniqueEmail(QStringLiteral("new")));
        ui.type(QStringLiteral("passwordField"), QStringLiteral("secret12"));
        ui.click(QStringLiteral("signUpButton"));
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("mainScreen")), 15000);
        QVERIFY(!ui.find<QObject>(QStringLiteral("loginErrorAlert")));
        QTRY_COMPARE(ui.rows(QStringLiteral("siteList")),
                     QStringList{QStringLiteral("kept.example")});

        ui.click(QStringLiteral("signOutButton"));
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("signInScreen")), 15000);
        QCOMPARE(text(QStringLiteral("emailField")), QString());
        QCOMPARE(text(QStringLiteral("passwordField")), QString());
        QVERIFY(!ui.find<QObject>(QStringLiteral("loginErrorAlert"))->property("visible").toBool());

        // The keyring forgot the session: the next start asks again.
        m_fixture->app.reset();
        start(consenting());
        QVERIFY(!m_fixture->app->services->accounts().currentAccount());
        QTRY_VERIFY(shown(QStringLiteral("signInScreen")));
    }

    // An empty list needs no run and asks no one; the list's own line says it is empty,
    // and the line beside the goals claims nothing about websites.
    void emptyListIsSaidOnce()
    {
        QVERIFY(AppHarness::storeAnonymousSession(m_fixture->sandbox().keyringService()));
        ConsoleLineCapture console;
        start(m_fixture->prompt().program());
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("mainScreen")), 15000);
        QCOMPARE(text(QStringLiteral("accountLine")), QStringLiteral("No user email available"));
        QVERIFY(shown(QStringLiteral("emptyListLabel")));
        QCOMPARE(text(QStringLiteral("emptyListLabel")), QStringLiteral("No websites blocked"));
        QVERIFY(!shown(QStringLiteral("removeHintLine")));
        QVERIFY(
            ui.find(QStringLiteral("emptyListLabel"))->property("font").value<QFont>().italic());
        QVERIFY(shown(QStringLiteral("websiteField")));
        QVERIFY(shown(QStringLiteral("addWebsiteButton")));
        QTRY_VERIFY_WITH_TIMEOUT(console.lines.contains(QStringLiteral("checking to reblock")),
                                 15000);
        QTRY_VERIFY(m_fixture->app->services->dailyCycle().listBlocked());
        QCOMPARE(text(QStringLiteral("resultLine")), QString());
        QVERIFY(!m_fixture->prompt().asking());
        QVERIFY(!console.lines.contains(QStringLiteral("Websites re-blocked successfully.")));
        QCOMPARE(m_fixture->sandbox().hosts(), Sandbox::baseHosts);
    }

    void mainScreenStatusLines()
    {
        m_fixture->sandbox().store(QStringList{QStringLiteral("kept.example")},
                                   BlockList::storageKey());
        QVERIFY(AppHarness::storeAnonymousSession(m_fixture->sandbox().keyringService()));
        start(m_fixture->prompt().program());
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("mainScreen")), 15000);
        QCOMPARE(text(QStringLiteral("accountLine")), QStringLiteral("No user email available"));
        QVERIFY(!shown(QStringLiteral("emptyListLabel")));
        QVERIFY(shown(QStringLiteral("websiteField")));
        QVERIFY(shown(QStringLiteral("addWebsiteButton")));
        // The list has a heading of its own, and says up front when its sites may go.
        QCOMPARE(text(QStringLiteral("siteListHeading")), QStringLiteral("Blocked Websites"));
        QCOMPARE(text(QStringLiteral("removeHintLine")),
                 QStringLiteral("Websites can be removed from the list once today's goals are "
                                "complete."));

        // No record for today: the appearance re-blocks, and waits for the administrator.
        QTRY_VERIFY_WITH_TIMEOUT(m_fixture->prompt().asking(), 15000);
        QCOMPARE(text(QStringLiteral("goalLine")), QStringLiteral("Goals Not Yet Complete."));
        // The file is not blocked yet: the line says what is under way.
        QCOMPARE(text(QStringLiteral("resultLine")), QStringLiteral("Blocking Websites…"));
        QVERIFY(colour(QStringLiteral("resultLine")) != QColor(Qt::red));
        QVERIFY(!shown(QStringLiteral("problemLine")));

        // A refusal turns the line red and says why.
        QVERIFY(m_fixture->prompt().answer(false));
        QTRY_COMPARE(text(QStringLiteral("resultLine")),
                     QStringLiteral("Failed To Block Websites. Sync To Try Again"));
        QCOMPARE(colour(QStringLiteral("resultLine")), QColor(Qt::red));
        QCOMPARE(text(QStringLiteral("problemLine")),
                 QStringLiteral("The administrator's prompt was closed: nothing changed."));

        QVERIFY(AppHarness::recordGoals(m_fixture->app->accountId(), true));
        ui.click(QStringLiteral("syncButton"));
        QTRY_VERIFY_WITH_TIMEOUT(m_fixture->prompt().asking(), 15000);
        QCOMPARE(text(QStringLiteral("goalLine")), QStringLiteral("Goals Complete!"));
        // The line says what is under way, not a result the file does not hold yet; the
        // lookup's success cleared the problem.
        QCOMPARE(text(QStringLiteral("resultLine")), QStringLiteral("Unblocking Websites…"));
        QVERIFY(!shown(QStringLiteral("problemLine")));

        // A wrong password says so, in Tarnwick's words, not pkexec's.
        QVERIFY(m_fixture->prompt().answer("wrong"));
        QTRY_COMPARE(text(QStringLiteral("resultLine")),
                     QStringLiteral("Websites Failed To Unblock. Sync To Try Again"));
        QCOMPARE(colour(QStringLiteral("resultLine")), QColor(Qt::red));
        QCOMPARE(text(QStringLiteral("problemLine")),
                 QStringLiteral("The administrator's password was not accepted, so nothing "
                                "changed: try again."));

        // Nothing was recorded for today, so the next sync tries again; while its prompt is
        // open, the last failure's red lines are gone.
        ui.click(QStringLiteral("syncButton"));
        QTRY_VERIFY_WITH_TIMEOUT(m_fixture->prompt().asking(), 15000);
        QTRY_COMPARE(text(QStringLiteral("resultLine")), QStringLiteral("Unblocking Websites…"));
        QVERIFY(colour(QStringLiteral("resultLine")) != QColor(Qt::red));
        QVERIFY(!shown(QStringLiteral("problemLine")));

        // Dismissed: nothing changed and nothing failed; a plain line says so.
        QVERIFY(m_fixture->prompt().answer(false));
        QTRY_COMPARE(text(QStringLiteral("noticeLine")),
                     QStringLiteral("Unblocking was cancelled: the sites stay blocked."));
        QVERIFY(!shown(QStringLiteral("problemLine")));
        QVERIFY(colour(QStringLiteral("resultLine")) != QColor(Qt::red));
        QVERIFY2(!text(QStringLiteral("resultLine")).contains(QLatin1String("Failed")),
                 qPrintable(text(QStringLiteral("resultLine"))));
        QVERIFY(colour(QStringLiteral("noticeLine")) != QColor(Qt::red));

        // While a Sync is under way it shows so; it ends saying its result.
        ui.click(QStringLiteral("syncButton"));
        QTRY_VERIFY_WITH_TIMEOUT(m_fixture->prompt().asking(), 15000);
        QVERIFY(!shown(QStringLiteral("noticeLine")));
        QVERIFY(ui.find(QStringLiteral("syncBusy"))->property("running").toBool());
        QVERIFY(m_fixture->prompt().answer(true));
        QTRY_COMPARE(text(QStringLiteral("resultLine")), QStringLiteral("Websites Unblocked."));
        QVERIFY(colour(QStringLiteral("resultLine")) != QColor(Qt::red));
        QTRY_VERIFY(text(QStringLiteral("noticeLine")).startsWith(QLatin1String("Up to date (")));
        QVERIFY(!shown(QStringLiteral("removeHintLine")));
        QVERIFY(!ui.find(QStringLiteral("syncBusy"))->property("running").toBool());
    }

    // A site typed again, in any of its forms, is not added twice: the field keeps the
    // text, and the line under it says why; nothing runs.
    void siteListedAlreadyIsSaidAndKept_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::newRow("as listed") << QStringLiteral("news.com");
        QTest::newRow("other case, www.") << QStringLiteral("WWW.News.com");
        QTest::newRow("a pasted address") << QStringLiteral("https://news.com/today");
    }
    void siteListedAlreadyIsSaidAndKept()
    {
        QFETCH(QString, typed);
        start(consenting());
        QVERIFY(m_fixture->app->signUp(EmulatorSupport::uniqueEmail(QStringLiteral("twice"))));
        QTRY_VERIFY(shown(QStringLiteral("mainScreen")));
        ui.type(QStringLiteral("websiteField"), QStringLiteral("news.com"));
        ui.pressReturn();
        QTRY_COMPARE_WITH_TIMEOUT(m_fixture->sandbox().hosts(),
                                  Sandbox::hostsWith({QStringLiteral("news.com")}), 15000);
        QTRY_COMPARE(text(QStringLiteral("websiteField")), QString());
        QTRY_VERIFY_WITH_TIMEOUT(!m_fixture->app->services->dailyCycle().running(), 15000);

        ui.type(QStringLiteral("websiteField"), typed);
        ui.pressReturn();
        QTRY_COMPARE(text(QStringLiteral("entryProblemLine")),
                     QStringLiteral("news.com is already in your list."));
        QCOMPARE(text(QStringLiteral("websiteField")), typed);
        QCOMPARE(m_fixture->sandbox().hosts(), Sandbox::hostsWith({QStringLiteral("news.com")}));
        QCOMPARE(ui.rows(QStringLiteral("siteList")), QStringList{QStringLiteral("news.com")});
    }

    void failedLookupIsShownAndTheReblockStillRuns_data()
    {
        QTest::addColumn<bool>("consent");
        QTest::addColumn<QByteArray>("hosts");
        QTest::addColumn<QString>("result");
        QTest::addColumn<QString>("problem");
        const QString lookupFailed = QStringLiteral("Error fetching document: Network error");
        QTest::newRow("re-block consented")
            << true << Sandbox::hostsWith({QStringLiteral("kept.example")})
            << QStringLiteral("Websites Blocked") << lookupFailed;
        // The run's failure is the newer news.
        QTest::newRow("re-block refused") << false << Sandbox::baseHosts
                                          << QStringLiteral("Failed To Block Websites. Sync To "
                                                            "Try Again")
                                          << QStringLiteral("The administrator's prompt was "
                                                            "closed: nothing changed.");
    }
    void failedLookupIsShownAndTheReblockStillRuns()
    {
        QFETCH(bool, consent);
        QFETCH(QByteArray, hosts);
        QFETCH(QString, result);
        QFETCH(QString, problem);
        m_fixture->sandbox().writeConfig(
            {{QStringLiteral("firestoreEndpoint"),
              QStringLiteral("http://127.0.0.1:%1/v1").arg(closedLoopbackPort())}});
        m_fixture->sandbox().store(QStringList{QStringLiteral("kept.example")},
                                   BlockList::storageKey());
        m_fixture->app = std::make_unique<RunningApp>(
            m_fixture->sandbox().options(consent ? consenting() : refusing()));
        QVERIFY(m_fixture->app->signUp(EmulatorSupport::uniqueEmail(QStringLiteral("lookup"))));
        ui.setWindow(m_fixture->app->openWindow());
        QVERIFY(ui.window());

        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("problemLine")), 15000);
        QTRY_COMPARE_WITH_TIMEOUT(m_fixture->sandbox().hosts(), hosts, 15000);
        QTRY_COMPARE(text(QStringLiteral("resultLine")), result);
        QCOMPARE(text(QStringLiteral("goalLine")), QStringLiteral("Goals Not Yet Complete."));
        QVERIFY2(text(QStringLiteral("problemLine")).startsWith(problem),
                 qPrintable(text(QStringLiteral("problemLine"))));
        QCOMPARE(colour(QStringLiteral("problemLine")), QColor(Qt::red));
    }

    void addingAndUnblockingFromTheList()
    {
        start(consenting());
        QVERIFY(m_fixture->app->signUp(EmulatorSupport::uniqueEmail(QStringLiteral("list"))));
        QTRY_VERIFY(shown(QStringLiteral("mainScreen")));

        // Return in the entry field adds, like the button; both forms are blocked.
        ui.type(QStringLiteral("websiteField"), QStringLiteral("www.news.com"));
        ui.pressReturn();
        QTRY_COMPARE_WITH_TIMEOUT(m_fixture->sandbox().hosts(),
                                  Sandbox::hostsWith({QStringLiteral("news.com")}), 15000);
        QTRY_COMPARE(text(QStringLiteral("websiteField")), QString());

        ui.type(QStringLiteral("websiteField"), QStringLiteral("video.com"));
        ui.click(QStringLiteral("addWebsiteButton"));
        QTRY_COMPARE_WITH_TIMEOUT(
            m_fixture->sandbox().hosts(),
            Sandbox::hostsWith({QStringLiteral("news.com"), QStringLiteral("video.com")}), 15000);
        QTRY_VERIFY(shown(QStringLiteral("siteList")));
        QVERIFY(!shown(QStringLiteral("emptyListLabel")));
        QTRY_COMPARE(ui.rows(QStringLiteral("siteList")),
                     (QStringList{QStringLiteral("news.com"), QStringLiteral("video.com")}));

        auto unblockButtons = [this] { return ui.findVisible(QStringLiteral("unblockButton")); };
        QCOMPARE(unblockButtons().size(), 0);

        // Goals complete, with the list recorded as unblocked already: every row gets its button
        // and nothing else runs; one click unblocks that row's site.
        // The appearance's pass re-blocks the list and records that; only then is the state
        // set as another process would leave it.
        QTRY_VERIFY_WITH_TIMEOUT(m_fixture->app->services->dailyCycle().listBlocked() &&
                                     !m_fixture->app->services->dailyCycle().running(),
                                 15000);
        // The record first: the stored state changing under the window starts a pass of its
        // own, which must find the goals complete already, or it blocks the list again.
        // An unblock of another day is stale, and undone at once: this one is today's.
        QVERIFY(AppHarness::recordGoals(m_fixture->app->accountId(), true));
        m_fixture->app->services->preferences().setObject(AppHarness::today(),
                                                          DailyCycle::lastUnblockDateKey());
        m_fixture->app->services->preferences().setBool(false, DailyCycle::listBlockedKey());
        ui.click(QStringLiteral("syncButton"));
        QTRY_COMPARE_WITH_TIMEOUT(unblockButtons().size(), 2, 15000);
        QCOMPARE(m_fixture->sandbox().hosts(),
                 Sandbox::hostsWith({QStringLiteral("news.com"), QStringLiteral("video.com")}));
        ui.click(unblockButtons().first());
        QTRY_COMPARE_WITH_TIMEOUT(m_fixture->sandbox().hosts(),
                                  Sandbox::hostsWith({QStringLiteral("video.com")}), 15000);
        QTRY_COMPARE(ui.rows(QStringLiteral("siteList")), QStringList{QStringLiteral("video.com")});
        QCOMPARE(m_fixture->sandbox().storedList(), QStringList{QStringLiteral("video.com")});
    }

    // A row's Unblock takes the site out of the list and the hosts file at once, but the
    // account keeps it (a whole sync deletes nothing) while the line offers Undo. Undo, from
    // the keyboard, lists it again, and blocks it again when the list was blocked meanwhile.
    void unblockCanBeUndoneHereAndInTheAccount()
    {
        start(consenting(), std::chrono::hours(1));
        const QString news = QStringLiteral("news.com");
        const QString video = QStringLiteral("video.com");
        m_fixture->sandbox().store(QStringList{news, video}, BlockList::storageKey());
        QVERIFY(m_fixture->app->signUp(EmulatorSupport::uniqueEmail(QStringLiteral("undo"))));
        QTRY_VERIFY(shown(QStringLiteral("mainScreen")));
        QTRY_VERIFY_WITH_TIMEOUT(inCloud(news) && inCloud(video), 15000);
        unblockedForTheDay();
        QVERIFY(!shown(QStringLiteral("undoLine")));

        QTRY_VERIFY(unblockButtonOf(news));
        ui.click(unblockButtonOf(news));
        QTRY_COMPARE_WITH_TIMEOUT(ui.rows(QStringLiteral("siteList")), QStringList{video}, 15000);
        QTRY_VERIFY(shown(QStringLiteral("undoLine")));
        QCOMPARE(text(QStringLiteral("undoText")),
                 QStringLiteral("news.com was removed from your list on every computer"));
        QCOMPARE(m_fixture->sandbox().storedList(), QStringList{video});
        QVERIFY(!m_fixture->sandbox().hosts().contains("news.com"));
        // The keyboard is on Undo.
        QTRY_COMPARE(ui.window()->activeFocusItem(), ui.find(QStringLiteral("undoButton")));
        const SiteListSync::Outcome synced =
            QCoro::waitFor(m_fixture->app->services->siteSync().sync());
        QCOMPARE(synced.error, QString());
        QCOMPARE(synced.deletedThere, QStringList());
        QVERIFY(inCloud(news));

        // The goals are no longer complete meanwhile: the list is blocked again, without it.
        DailyCycle &cycle = m_fixture->app->services->dailyCycle();
        QVERIFY(AppHarness::recordGoals(m_fixture->app->accountId(), false));
        ui.click(QStringLiteral("syncButton"));
        QTRY_VERIFY_WITH_TIMEOUT(cycle.listBlocked() && !cycle.running(), 15000);
        QVERIFY(shown(QStringLiteral("undoLine")));

        ui.find(QStringLiteral("undoButton"))->forceActiveFocus(Qt::TabFocusReason);
        QTest::keyClick(ui.window(), Qt::Key_Z, Qt::ControlModifier);
        QTRY_COMPARE(ui.rows(QStringLiteral("siteList")), (QStringList{news, video}));
        QVERIFY(!shown(QStringLiteral("undoLine")));
        QTRY_VERIFY_WITH_TIMEOUT(
            m_fixture->sandbox().hosts().contains("0.0.0.0 news.com\n0.0.0.0 www.news.com\n"),
            15000);
        QTRY_COMPARE(storedWaiting(), QStringList());
        const QStringList listed = m_fixture->sandbox().storedList();
        QCOMPARE(QSet<QString>(listed.cbegin(), listed.cend()), (QSet<QString>{news, video}));
        QCoro::waitFor(m_fixture->app->services->siteSync().sync());
        QVERIFY(inCloud(news));
        QVERIFY(inCloud(video));
    }

    // The line covers the last removal, as a desktop's Undo covers the last action: the next
    // row's Unblock sends the one before to the account. Closing the window sends the last.
    void aLaterRemovalAndClosingTheWindowSendTheHeldOnes()
    {
        const QStringList sites{QStringLiteral("a.example"), QStringLiteral("b.example"),
                                QStringLiteral("c.example")};
        m_fixture->sandbox().store(sites, BlockList::storageKey());
        start(consenting(), std::chrono::hours(1));
        QVERIFY(m_fixture->app->signUp(EmulatorSupport::uniqueEmail(QStringLiteral("undo-two"))));
        QTRY_VERIFY(shown(QStringLiteral("mainScreen")));
        QTRY_VERIFY_WITH_TIMEOUT(inCloud(sites[0]) && inCloud(sites[1]) && inCloud(sites[2]),
                                 15000);
        unblockedForTheDay();

        QTRY_VERIFY(unblockButtonOf(sites[0]));
        ui.click(unblockButtonOf(sites[0]));
        QTRY_COMPARE_WITH_TIMEOUT(
            text(QStringLiteral("undoText")),
            QStringLiteral("a.example was removed from your list on every computer"), 15000);
        QTRY_VERIFY(unblockButtonOf(sites[1]));
        ui.click(unblockButtonOf(sites[1]));
        QTRY_COMPARE_WITH_TIMEOUT(
            text(QStringLiteral("undoText")),
            QStringLiteral("b.example was removed from your list on every computer"), 15000);
        QTRY_VERIFY_WITH_TIMEOUT(!inCloud(sites[0]), 15000);
        QCoro::waitFor(m_fixture->app->services->siteSync().sync());
        QVERIFY(inCloud(sites[1]));

        ui.window()->close();
        QTRY_VERIFY_WITH_TIMEOUT(!inCloud(sites[1]), 15000);
        QVERIFY(inCloud(sites[2]));
        QCOMPARE(m_fixture->sandbox().storedList(), QStringList{sites[2]});
    }

    // With a short Undo time: every sync that ends before the hold does leaves the account's
    // document; the hold's end sends the delete.
    void theDeleteGoesOnlyWhenTheUndoTimeHasPassed()
    {
        const QString site = QStringLiteral("a.example");
        m_fixture->sandbox().store(QStringList{site}, BlockList::storageKey());
        start(consenting(), std::chrono::milliseconds(300));
        QVERIFY(m_fixture->app->signUp(EmulatorSupport::uniqueEmail(QStringLiteral("undo-time"))));
        QTRY_VERIFY(shown(QStringLiteral("mainScreen")));
        QTRY_VERIFY_WITH_TIMEOUT(inCloud(site), 15000);
        unblockedForTheDay();

        RemovalHold &hold = m_fixture->app->services->removalHold();
        QSignalSpy committed(&hold, &RemovalHold::committed);
        QTRY_VERIFY(unblockButtonOf(site));
        // The hold ends no sooner than 300 ms after this: a sync that has ended before then
        // must not have deleted (one that ends later may, its timer's signal still queued).
        QElapsedTimer sinceClick;
        sinceClick.start();
        ui.click(unblockButtonOf(site));
        QTRY_VERIFY_WITH_TIMEOUT(hold.site() == site || !committed.isEmpty(), 15000);
        while (committed.isEmpty()) {
            const SiteListSync::Outcome synced =
                QCoro::waitFor(m_fixture->app->services->siteSync().sync());
            if (committed.isEmpty() && sinceClick.elapsed() < 300)
                QCOMPARE(synced.deletedThere, QStringList());
        }
        QCOMPARE(committed.first().first().toString(), site);
        QTRY_VERIFY_WITH_TIMEOUT(!inCloud(site), 15000);
        QCOMPARE(m_fixture->sandbox().storedList(), QStringList());
    }

    // A site listed while the list is unblocked is stored as not blocked yet, so that the
    // next start knows it too (also one another computer added meanwhile). Beside "Goals
    // Complete!" with every site open, nothing says so; once the goals are not complete and
    // the block of it failed, one line above the list does, with a short mark on each row;
    // the block that writes them clears it.
    void notBlockedYetIsKnownAfterARestart()
    {
        start(consenting());
        QVERIFY(m_fixture->app->signUp(EmulatorSupport::uniqueEmail(QStringLiteral("waiting"))));
        QTRY_VERIFY(shown(QStringLiteral("mainScreen")));
        unblockedForTheDay();
        const QString later = QStringLiteral("later.example");
        const QString other = QStringLiteral("other.example");
        ui.type(QStringLiteral("websiteField"), later);
        ui.pressReturn();
        QTRY_COMPARE(m_fixture->sandbox().storedList(), QStringList{later});
        QVERIFY(EmulatorSupport::putDocument(
            QStringLiteral("Users/%1/BlockedWebsites/%2").arg(m_fixture->app->accountId(), other),
            {}));
        ui.click(QStringLiteral("syncButton"));
        QTRY_COMPARE_WITH_TIMEOUT(m_fixture->sandbox().storedList().size(), 2, 15000);
        QTRY_VERIFY_WITH_TIMEOUT(!m_fixture->app->services->dailyCycle().running(), 15000);
        QCOMPARE(m_fixture->sandbox().hosts(), Sandbox::baseHosts);
        QCOMPARE(storedWaiting(), (QStringList{later, other}));
        QVERIFY(!shown(QStringLiteral("waitingSitesLine")));
        QCOMPARE(ui.findVisible(QStringLiteral("siteWaitingMark")).size(), 0);
        const QString account = m_fixture->app->accountId();
        m_fixture->app.reset();

        // The next start, with today's goals no longer complete and every prompt refused.
        QVERIFY(AppHarness::recordGoals(account, false));
        start(refusing());
        QTRY_VERIFY(shown(QStringLiteral("mainScreen")));
        QTRY_COMPARE_WITH_TIMEOUT(text(QStringLiteral("goalLine")),
                                  QStringLiteral("Goals Not Yet Complete."), 15000);
        QTRY_VERIFY_WITH_TIMEOUT(!m_fixture->app->services->dailyCycle().running() &&
                                     shown(QStringLiteral("waitingSitesLine")),
                                 15000);
        QCOMPARE(text(QStringLiteral("waitingSitesLine")),
                 QStringLiteral("2 sites are not blocked yet: they will be blocked with the next "
                                "block of the list (Sync tries again)."));
        QCOMPARE(ui.findVisible(QStringLiteral("siteWaitingMark")).size(), 2);
        QAccessibleInterface *row = QAccessible::queryAccessibleInterface(siteRow(later));
        QVERIFY(row);
        QCOMPARE(row->text(QAccessible::Description), QStringLiteral("not blocked yet"));
        m_fixture->app.reset();

        // The block that writes them clears the mark for every process.
        start(consenting());
        QTRY_VERIFY(shown(QStringLiteral("mainScreen")));
        QTRY_VERIFY_WITH_TIMEOUT(
            m_fixture->sandbox().hosts().contains("0.0.0.0 later.example\n") &&
                m_fixture->sandbox().hosts().contains("0.0.0.0 other.example\n"),
            15000);
        QTRY_COMPARE(storedWaiting(), QStringList());
        QTRY_VERIFY(!shown(QStringLiteral("waitingSitesLine")));
        QCOMPARE(ui.findVisible(QStringLiteral("siteWaitingMark")).size(), 0);
    }

    // A site only an administrator may block (a public suffix) is listed, its "www." form
    // is blocked, and the problem line names it in red with why and what to do.
    void aSiteTheComputerNeedsIsNamedInRed()
    {
        start(consenting());
        QVERIFY(m_fixture->app->signUp(EmulatorSupport::uniqueEmail(QStringLiteral("needed"))));
        QTRY_VERIFY(shown(QStringLiteral("mainScreen")));

        ui.type(QStringLiteral("websiteField"), QStringLiteral("co.uk"));
        ui.pressReturn();
        QTRY_COMPARE_WITH_TIMEOUT(m_fixture->sandbox().hosts(),
                                  Sandbox::baseHosts + "0.0.0.0 www.co.uk\n", 15000);
        QTRY_VERIFY(shown(QStringLiteral("problemLine")));
        const QString problem = text(QStringLiteral("problemLine"));
        QVERIFY2(problem.startsWith(QStringLiteral("Not blocked, because this computer needs it: "
                                                   "co.uk is a public suffix")) &&
                     problem.contains(QStringLiteral("Only an administrator can block it")),
                 qPrintable(problem));
        QCOMPARE(colour(QStringLiteral("problemLine")), QColor(Qt::red));
        QTRY_COMPARE(ui.rows(QStringLiteral("siteList")), QStringList{QStringLiteral("co.uk")});
    }

    // Another account signing in on this computer is asked before this computer's sites go
    // to it; keeping them uploads them, and the question goes.
    void anotherAccountIsAskedBeforeTheSitesGoToIt()
    {
        start(consenting());
        QVERIFY(m_fixture->app->signUp(EmulatorSupport::uniqueEmail(QStringLiteral("first"))));
        QTRY_VERIFY(shown(QStringLiteral("mainScreen")));
        ui.type(QStringLiteral("websiteField"), QStringLiteral("kept.example"));
        ui.pressReturn();
        QTRY_VERIFY_WITH_TIMEOUT(
            EmulatorSupport::documentFields(QStringLiteral("Users/%1/BlockedWebsites/kept.example")
                                                .arg(m_fixture->app->accountId())),
            15000);
        QVERIFY(!shown(QStringLiteral("keepSitesQuestion")));

        ui.click(QStringLiteral("signOutButton"));
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("signInScreen")), 15000);
        QVERIFY(m_fixture->app->signUp(EmulatorSupport::uniqueEmail(QStringLiteral("second"))));
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("keepSitesQuestion")), 15000);
        const QString second = QStringLiteral("Users/%1/BlockedWebsites/kept.example")
                                   .arg(m_fixture->app->accountId());
        QVERIFY(text(QStringLiteral("keepSitesLine")).contains(QStringLiteral("(1)")));
        QVERIFY(!EmulatorSupport::documentFields(second));
        // The list here and the hosts file stay as they were while nobody answered.
        QCOMPARE(ui.rows(QStringLiteral("siteList")), QStringList{QStringLiteral("kept.example")});
        QCOMPARE(m_fixture->sandbox().hosts(),
                 Sandbox::hostsWith({QStringLiteral("kept.example")}));

        ui.click(QStringLiteral("keepSitesButton"));
        QTRY_VERIFY_WITH_TIMEOUT(EmulatorSupport::documentFields(second), 15000);
        QTRY_VERIFY(!shown(QStringLiteral("keepSitesQuestion")));
        QCOMPARE(m_fixture->sandbox().hosts(),
                 Sandbox::hostsWith({QStringLiteral("kept.example")}));
    }

    // A second account on this computer frees none of the first account's sites with its
    // own done goals: not while the question is open (a Sync, a check), not on "Don't Keep"
    // alone; only a day the signed-in account completes after that.
    void aSecondAccountsGoalsLeaveTheFirstAccountsSitesBlocked()
    {
        const QString site = QStringLiteral("kept.example");
        start(consenting());
        QVERIFY(m_fixture->app->signUp(EmulatorSupport::uniqueEmail(QStringLiteral("owner"))));
        QTRY_VERIFY(shown(QStringLiteral("mainScreen")));
        ui.type(QStringLiteral("websiteField"), site);
        ui.pressReturn();
        QTRY_VERIFY_WITH_TIMEOUT(
            EmulatorSupport::documentFields(QStringLiteral("Users/%1/BlockedWebsites/%2")
                                                .arg(m_fixture->app->accountId(), site)),
            15000);
        const QByteArray blocked = Sandbox::hostsWith({site});
        QCOMPARE(m_fixture->sandbox().hosts(), blocked);

        ui.click(QStringLiteral("signOutButton"));
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("signInScreen")), 15000);
        QVERIFY(m_fixture->app->signUp(EmulatorSupport::uniqueEmail(QStringLiteral("throwaway"))));
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("keepSitesQuestion")), 15000);
        QVERIFY(AppHarness::recordGoals(m_fixture->app->accountId(), true));
        DailyCycle &cycle = m_fixture->app->services->dailyCycle();
        auto unblockButtons = [this] { return ui.findVisible(QStringLiteral("unblockButton")); };
        // A Sync, and the end of a pass that read the record as `line` shows it.
        const auto syncAndWait = [&](const QString &line) {
            QStringList linesAtEnd;
            const QMetaObject::Connection ended =
                connect(&cycle, &DailyCycle::passFinished, this,
                        [&] { linesAtEnd << text(QStringLiteral("goalLine")); });
            ui.click(QStringLiteral("syncButton"));
            QTRY_VERIFY_WITH_TIMEOUT(linesAtEnd.contains(line) && !cycle.running(), 15000);
            disconnect(ended);
        };
        const QString complete = QStringLiteral("Goals Complete!");
        const QString notComplete = QStringLiteral("Goals Not Yet Complete.");

        // The question open: the window's pass and a check in this process leave the site.
        syncAndWait(complete);
        QVERIFY(shown(QStringLiteral("keepSitesQuestion")));
        QCOMPARE(m_fixture->sandbox().hosts(), blocked);
        QCOMPARE(unblockButtons().size(), 0);
        QVERIFY(!cycle.mayUnblockNow());
        StdoutCapture said(STDERR_FILENO);
        QCOMPARE(QCoro::waitFor(CheckCommand::run(*m_fixture->app->services)),
                 int(CheckCommand::Done));
        // The check says why the sites stay, and where to choose.
        QVERIFY(said.finish().contains(SiteListSync::keptForAnotherAccountLine()));
        QCOMPARE(m_fixture->sandbox().hosts(), blocked);
        QCOMPARE(unblockButtons().size(), 0);

        // "Don't Keep" on a day this account has not completed: listed, blocked, and said so.
        QVERIFY(AppHarness::recordGoals(m_fixture->app->accountId(), false));
        syncAndWait(notComplete);
        ui.click(QStringLiteral("dropSitesButton"));
        QTRY_VERIFY(!shown(QStringLiteral("keepSitesQuestion")));
        QTRY_COMPARE_WITH_TIMEOUT(ui.findVisible(QStringLiteral("siteRemovalWaitingLine")).size(),
                                  1, 15000);
        QCOMPARE(QCoro::waitFor(CheckCommand::run(*m_fixture->app->services)),
                 int(CheckCommand::Done));
        QCOMPARE(m_fixture->sandbox().hosts(), blocked);
        QCOMPARE(ui.rows(QStringLiteral("siteList")), QStringList{site});

        // This account's own complete day takes it out.
        QVERIFY(AppHarness::recordGoals(m_fixture->app->accountId(), true));
        syncAndWait(complete);
        QTRY_COMPARE_WITH_TIMEOUT(m_fixture->sandbox().hosts(), Sandbox::baseHosts, 15000);
        QTRY_COMPARE(m_fixture->sandbox().storedList(), QStringList());
    }

    // A window whose calls to the service go through a relay, with the list stored as
    // blocked or unblocked on the given day.
    void startThrough(FaultRelay &relay, const QStringList &sites, bool blocked, const QString &day)
    {
        m_fixture->sandbox().writeConfig(
            {{QStringLiteral("firestoreEndpoint"), relay.origin() + QStringLiteral("/v1")}});
        m_fixture->sandbox().store(sites, BlockList::storageKey());
        m_fixture->sandbox().store(blocked, DailyCycle::listBlockedKey());
        m_fixture->sandbox().store(day, blocked ? DailyCycle::lastBlockedDateKey()
                                                : DailyCycle::lastUnblockDateKey());
        QFile hosts(m_fixture->sandbox().hostsPath());
        QVERIFY(hosts.open(QIODevice::WriteOnly | QIODevice::Truncate));
        hosts.write(blocked ? Sandbox::hostsWith(sites) : Sandbox::baseHosts);
        hosts.close();
        start(consenting());
    }
    static QUrl firestoreOrigin()
    {
        return QUrl(QStringLiteral("http://") + qEnvironmentVariable("FIRESTORE_EMULATOR_HOST"));
    }

    // A block never waits for the account's list: with a list page held for a minute, the
    // list unblocked on another day, or today with today's goals not done, is blocked again
    // at once.
    void aHeldListPageHoldsNoReblock_data()
    {
        QTest::addColumn<int>("unblockedDaysAgo");
        QTest::newRow("the day turned since the unblock") << 1;
        QTest::newRow("unblocked today, today's goals not done") << 0;
    }
    void aHeldListPageHoldsNoReblock()
    {
        QFETCH(int, unblockedDaysAgo);
        const QString site = QStringLiteral("kept.example");
        FaultRelay relay(firestoreOrigin());
        FaultRelay::Rule held;
        held.method = "POST";
        held.pathPart = ":runQuery";
        held.delayMs = 60000;
        relay.addRule(held);
        startThrough(relay, {site}, false, AppHarness::dayOffset(-unblockedDaysAgo));
        QVERIFY(m_fixture->app->signUp(EmulatorSupport::uniqueEmail(QStringLiteral("held"))));
        QTRY_VERIFY(shown(QStringLiteral("mainScreen")));

        QTRY_VERIFY_WITH_TIMEOUT(std::any_of(relay.seen.cbegin(), relay.seen.cend(),
                                             [](const FaultRelay::Seen &call) {
                                                 return call.target.contains(":runQuery");
                                             }),
                                 15000);
        QTRY_COMPARE_WITH_TIMEOUT(m_fixture->sandbox().hosts(), Sandbox::hostsWith({site}), 20000);
        // The page is still held: the block did not wait for it.
        QVERIFY(m_fixture->app->services->siteSync().running());
    }

    // Other software's history naming today shows the goal line early, but until today's
    // record is read (held here for a minute) no Unblock button shows and a site removed
    // elsewhere stays blocked.
    void theHistoryShortcutOpensNothingBeforeTheRecord()
    {
        const QString kept = QStringLiteral("kept.example");
        const QString removed = QStringLiteral("removed.example");
        FaultRelay relay(firestoreOrigin());
        FaultRelay::Rule held;
        held.method = "GET";
        held.pathPart = "/GoalCompletionDates/";
        held.delayMs = 60000;
        relay.addRule(held);
        m_fixture->sandbox().store(AppHarness::today(), DailyCycle::goalsAchievedHistoryKey());
        startThrough(relay, {kept, removed}, true, AppHarness::today());
        QVERIFY(m_fixture->app->signUp(EmulatorSupport::uniqueEmail(QStringLiteral("history"))));
        QTRY_VERIFY(shown(QStringLiteral("mainScreen")));
        QVERIFY(AppHarness::recordGoals(m_fixture->app->accountId(), true));
        const QString removedPath =
            QStringLiteral("Users/%1/BlockedWebsites/%2").arg(m_fixture->app->accountId(), removed);
        QTRY_VERIFY_WITH_TIMEOUT(EmulatorSupport::documentFields(removedPath), 15000);

        QTRY_COMPARE(text(QStringLiteral("goalLine")), QStringLiteral("Goals Complete!"));
        DailyCycle &cycle = m_fixture->app->services->dailyCycle();
        QVERIFY(!cycle.mayUnblockNow());
        QCOMPARE(ui.findVisible(QStringLiteral("unblockButton")).size(), 0);

        // Removed on another computer meanwhile: the sync lists it as waiting, and blocked.
        QVERIFY(EmulatorSupport::deleteDocument(removedPath));
        const SiteListSync::Outcome synced =
            QCoro::waitFor(m_fixture->app->services->siteSync().sync());
        QCOMPARE(synced.error, QString());
        QCOMPARE(synced.waitingForGoals, QStringList{removed});
        QCOMPARE(m_fixture->sandbox().hosts(), Sandbox::hostsWith({kept, removed}));
        QTRY_COMPARE(ui.findVisible(QStringLiteral("siteRemovalWaitingLine")).size(), 1);
        QCOMPARE(ui.findVisible(QStringLiteral("unblockButton")).size(), 0);
        QCOMPARE(text(QStringLiteral("goalLine")), QStringLiteral("Goals Complete!"));
    }

    // Goals are added through the field (Return and the button alike) and ticked through
    // their boxes; the last tick unblocks at once, without a Sync.
    void tickingTheLastGoalUnblocks()
    {
        m_fixture->sandbox().store(QStringList{QStringLiteral("kept.example")},
                                   BlockList::storageKey());
        start(consenting());
        QVERIFY(m_fixture->app->signUp(EmulatorSupport::uniqueEmail(QStringLiteral("goals"))));
        QTRY_VERIFY(shown(QStringLiteral("mainScreen")));
        // No record yet: the appearance re-blocks.
        QTRY_COMPARE_WITH_TIMEOUT(m_fixture->sandbox().hosts(),
                                  Sandbox::hostsWith({QStringLiteral("kept.example")}), 15000);
        QCOMPARE(text(QStringLiteral("goalsTitle")), QStringLiteral("Today's Goals"));

        const QString read = QStringLiteral("Read a chapter");
        const QString walk = QStringLiteral("Walk");
        ui.type(QStringLiteral("goalField"), read);
        ui.pressReturn();
        QTRY_VERIFY_WITH_TIMEOUT(goalBox(read), 15000);
        QTRY_COMPARE(text(QStringLiteral("goalField")), QString());
        ui.type(QStringLiteral("goalField"), walk);
        ui.click(QStringLiteral("addGoalButton"));
        QTRY_VERIFY_WITH_TIMEOUT(goalBox(walk), 15000);
        QTRY_COMPARE(text(QStringLiteral("goalField")), QString());
        QVERIFY(!goalTicked(read));
        QVERIFY(!goalTicked(walk));
        QStringList removeNames;
        for (QQuickItem *button : ui.findVisible(QStringLiteral("removeGoalButton")))
            removeNames << QAccessible::queryAccessibleInterface(button)->text(QAccessible::Name);
        removeNames.sort();
        QCOMPARE(removeNames, (QStringList{QStringLiteral("Remove Read a chapter"),
                                           QStringLiteral("Remove Walk")}));
        QCOMPARE(recordComplete(), std::optional<bool>(false));

        ui.click(goalBox(read));
        QTRY_VERIFY_WITH_TIMEOUT(goalTicked(read), 15000);
        QCOMPARE(recordComplete(), std::optional<bool>(false));
        QCOMPARE(m_fixture->sandbox().hosts(),
                 Sandbox::hostsWith({QStringLiteral("kept.example")}));
        ui.click(goalBox(walk));
        QTRY_VERIFY_WITH_TIMEOUT(goalTicked(walk), 15000);
        QCOMPARE(recordComplete(), std::optional<bool>(true));
        QTRY_COMPARE_WITH_TIMEOUT(m_fixture->sandbox().hosts(), Sandbox::baseHosts, 15000);
        QTRY_COMPARE(text(QStringLiteral("goalLine")), QStringLiteral("Goals Complete!"));
        QVERIFY(!shown(QStringLiteral("goalsProblemLine")));

        ui.click(goalBox(read));
        QTRY_VERIFY_WITH_TIMEOUT(!goalTicked(read), 15000);
        QVERIFY(goalTicked(walk));
        QCOMPARE(recordComplete(), std::optional<bool>(false));
    }

    // A kept tick that could never be saved is told in the goals section until dismissed:
    // through a reload, and with a button a keyboard and a screen reader reach.
    void aDroppedTickIsShownUntilDismissed()
    {
        start(consenting());
        QVERIFY(m_fixture->app->signUp(EmulatorSupport::uniqueEmail(QStringLiteral("dropped"))));
        QTRY_VERIFY(shown(QStringLiteral("mainScreen")));
        DailyGoals &goals = m_fixture->app->services->dailyGoals();
        QCOMPARE(QCoro::waitFor(goals.loadToday()), QString());
        QCOMPARE(QCoro::waitFor(goals.add(QStringLiteral("Walk"))), QString());
        QVERIFY(!shown(QStringLiteral("goalsDroppedLine")));
        // Kept by an earlier run for a goal renamed elsewhere since.
        const QJsonObject kept{{QStringLiteral("uid"), m_fixture->app->accountId()},
                               {QStringLiteral("day"), goals.day().toString(Qt::ISODate)},
                               {QStringLiteral("kind"), QStringLiteral("done")},
                               {QStringLiteral("title"), QStringLiteral("Swim")},
                               {QStringLiteral("done"), true}};
        m_fixture->sandbox().store(
            QString::fromUtf8(
                QJsonDocument(QJsonObject{{QStringLiteral("changes"), QJsonArray{kept}}})
                    .toJson(QJsonDocument::Compact)),
            QStringLiteral("pendingGoalChanges"));
        QVERIFY(!QCoro::waitFor(goals.sendPending()).isEmpty());

        const QString line = QStringLiteral("A change could not be saved and was dropped: tick "
                                            "\u201cSwim\u201d (the goal was removed or renamed "
                                            "elsewhere).");
        QTRY_VERIFY(shown(QStringLiteral("goalsDroppedLine")));
        QCOMPARE(text(QStringLiteral("goalsDroppedText")), line);
        QCOMPARE(QCoro::waitFor(goals.loadToday()), QString());
        QVERIFY(shown(QStringLiteral("goalsDroppedLine")));
        QQuickItem *dismiss = ui.find(QStringLiteral("dismissDroppedButton"));
        QVERIFY(dismiss && dismiss->activeFocusOnTab());
        QCOMPARE(QAccessible::queryAccessibleInterface(dismiss)->text(QAccessible::Name),
                 QStringLiteral("Dismiss the note about the dropped change"));

        ui.window()->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(ui.window()));
        dismiss->forceActiveFocus(Qt::TabFocusReason);
        QTest::keyClick(ui.window(), Qt::Key_Space);
        QTRY_VERIFY(!shown(QStringLiteral("goalsDroppedLine")));
        // Seen: no later run tells it again.
        QCOMPARE(goals.takeDropped(), QStringList{});
    }

    // Two of three goals ticked: the open one, added on another computer, is marked as
    // needing the administrator, for a screen reader too. A dismissed prompt says so and
    // changes nothing; with consent the removal completes the day and unblocks.
    void removingAnOpenGoalNeedsTheAdministrator()
    {
        m_fixture->sandbox().store(QStringList{QStringLiteral("kept.example")},
                                   BlockList::storageKey());
        const QDir dir(m_fixture->path());
        const QString answerFile = dir.filePath(QStringLiteral("consent-answer"));
        const auto answer = [&answerFile](int code) {
            QFile file(answerFile);
            return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
                   file.write(QByteArray::number(code)) > 0;
        };
        QVERIFY(answer(3));
        AppServices::Options options = m_fixture->sandbox().options(consenting());
        AdministratorConsent::Setup consent;
        consent.program = StandInPrograms::write(dir.filePath(QStringLiteral("pkcheck")),
                                                 "exit $(cat '" + answerFile.toUtf8() + "')\n");
        options.consent = consent;
        m_fixture->app = std::make_unique<RunningApp>(options);
        QQuickWindow *window = m_fixture->app->openWindow();
        QVERIFY(window);
        ui.setWindow(window);
        QVERIFY(m_fixture->app->signUp(EmulatorSupport::uniqueEmail(QStringLiteral("consent"))));
        QTRY_VERIFY(shown(QStringLiteral("mainScreen")));
        DailyGoals &goals = m_fixture->app->services->dailyGoals();
        QCOMPARE(QCoro::waitFor(goals.loadToday()), QString());
        for (const char *title : {"Walk", "Read", "Cook"})
            QCOMPARE(QCoro::waitFor(goals.add(QString::fromLatin1(title))), QString());
        QCOMPARE(QCoro::waitFor(goals.setDone(0, true)), QString());
        QCOMPARE(QCoro::waitFor(goals.setDone(1, true)), QString());
        QTRY_COMPARE_WITH_TIMEOUT(m_fixture->sandbox().hosts(),
                                  Sandbox::hostsWith({QStringLiteral("kept.example")}), 15000);
        const auto removeButton = [this](const QString &title) -> QQuickItem * {
            for (QQuickItem *button : ui.findVisible(QStringLiteral("removeGoalButton")))
                if (QAccessible::queryAccessibleInterface(button)->text(QAccessible::Name) ==
                    QStringLiteral("Remove ") + title)
                    return button;
            return nullptr;
        };
        const auto description = [&removeButton](const QString &title) {
            return QAccessible::queryAccessibleInterface(removeButton(title))
                ->text(QAccessible::Description);
        };
        // Just added: every goal goes freely.
        QTRY_VERIFY(removeButton(QStringLiteral("Cook")));
        QCOMPARE(removeButton(QStringLiteral("Cook"))->property("text").toString(),
                 QStringLiteral("Remove"));
        QCOMPARE(description(QStringLiteral("Cook")), QString());

        // As on a computer where they were not added.
        m_fixture->sandbox().store(QVariant(), DailyGoals::addedTimesKey());
        QCOMPARE(QCoro::waitFor(goals.loadToday()), QString());
        QTRY_COMPARE(removeButton(QStringLiteral("Cook"))->property("text").toString(),
                     QStringLiteral("Remove (needs administrator)"));
        QVERIFY2(description(QStringLiteral("Cook")).contains(QStringLiteral("administrator")),
                 qPrintable(description(QStringLiteral("Cook"))));
        QCOMPARE(removeButton(QStringLiteral("Walk"))->property("text").toString(),
                 QStringLiteral("Remove"));
        QCOMPARE(description(QStringLiteral("Walk")), QString());

        ui.click(removeButton(QStringLiteral("Cook")));
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("goalsProblemLine")), 15000);
        QCOMPARE(text(QStringLiteral("goalsProblemLine")),
                 QStringLiteral("\"Cook\" was not removed: an open goal goes before today's goals "
                                "are done only with the administrator's consent, and the "
                                "administrator's prompt was dismissed."));
        QVERIFY(goalBox(QStringLiteral("Cook")));
        QCOMPARE(recordComplete(), std::optional<bool>(false));
        QCOMPARE(m_fixture->sandbox().hosts(),
                 Sandbox::hostsWith({QStringLiteral("kept.example")}));

        QVERIFY(answer(0));
        ui.click(removeButton(QStringLiteral("Cook")));
        QTRY_VERIFY_WITH_TIMEOUT(!goalBox(QStringLiteral("Cook")), 15000);
        QVERIFY(!shown(QStringLiteral("goalsProblemLine")));
        QCOMPARE(recordComplete(), std::optional<bool>(true));
        QTRY_COMPARE_WITH_TIMEOUT(m_fixture->sandbox().hosts(), Sandbox::baseHosts, 15000);
    }

    // A stored entry that is no host name stays listed, marked as blocking nothing, also
    // for a screen reader; the re-block goes on for the rest (a site of 253 characters
    // too) and says under the result what it left out.
    void entryThatIsNoHostNameIsMarkedAndLeftOut()
    {
        const QString longSite = longHostName(253);
        m_fixture->sandbox().store(
            QStringList{QStringLiteral("news.com"), QStringLiteral("ht!tp"), longSite},
            BlockList::storageKey());
        QVERIFY(AppHarness::storeAnonymousSession(m_fixture->sandbox().keyringService()));
        ConsoleLineCapture console;
        start(consenting());
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("mainScreen")), 15000);

        // No record for today: the appearance re-blocks.
        QTRY_COMPARE_WITH_TIMEOUT(m_fixture->sandbox().hosts(),
                                  Sandbox::baseHosts + "0.0.0.0 news.com\n0.0.0.0 www.news.com\n" +
                                      "0.0.0.0 " + longSite.toLatin1() + '\n',
                                  15000);
        QTRY_COMPARE(text(QStringLiteral("leftOutLine")),
                     QStringLiteral("Left out 1 entry that is not a website name: ht!tp"));
        QVERIFY(shown(QStringLiteral("leftOutLine")));
        QCOMPARE(text(QStringLiteral("resultLine")), QStringLiteral("Websites Blocked"));
        QVERIFY(!shown(QStringLiteral("problemLine")));
        QVERIFY(console.lines.contains(
            QStringLiteral("Success: left out 1 entry that is not a host name: ht!tp")));

        const QList<QQuickItem *> problems = ui.findVisible(QStringLiteral("siteProblemLine"));
        QCOMPARE(problems.size(), 1);
        QCOMPARE(problems.first()->property("text").toString(),
                 QStringLiteral("Not blocked: not a website name"));
        QStringList described;
        for (QQuickItem *row : ui.findVisible(QStringLiteral("siteRow"))) {
            QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(row);
            QVERIFY(accessible);
            if (!accessible->text(QAccessible::Description).isEmpty())
                described << accessible->text(QAccessible::Name) + QStringLiteral(": ") +
                                 accessible->text(QAccessible::Description);
        }
        QCOMPARE(described, QStringList{QStringLiteral("ht!tp: Not blocked: not a website name")});
    }

    // Without a usable configuration no button can work: the sign-in screen says so as it
    // appears, under the buttons.
    void signInScreenSaysAtOnceThatNoConfigurationIsUsable_data()
    {
        QTest::addColumn<QString>("configFile");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("line");
        QTest::newRow("none found")
            << QString() << QByteArray()
            << QStringLiteral("No cloud configuration found: see the README, Using a "
                              "real Firebase project (looked in <a>, <b>).");
        QTest::newRow("named file is not JSON")
            << QStringLiteral("<dir>/broken.json") << QByteArray("{\"apiKey\": ")
            << QStringLiteral(
                   "The cloud configuration cannot be used: Cloud configuration "
                   "<dir>/broken.json: not valid JSON: unterminated object at offset 11");
        QTest::newRow("usable") << QStringLiteral("<dir>/tarnwick.json") << QByteArray()
                                << QString();
    }
    void signInScreenSaysAtOnceThatNoConfigurationIsUsable()
    {
        QFETCH(QString, configFile);
        QFETCH(QByteArray, content);
        QFETCH(QString, line);
        const QString dir = m_fixture->path();
        const QString a = m_fixture->filePath(QStringLiteral("a"));
        const QString b = m_fixture->filePath(QStringLiteral("b"));
        configFile.replace(QStringLiteral("<dir>"), dir);
        line.replace(QStringLiteral("<dir>"), dir)
            .replace(QStringLiteral("<a>"), a)
            .replace(QStringLiteral("<b>"), b);
        if (!content.isEmpty()) {
            QFile file(configFile);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(content);
        }
        AppServices::Options options = m_fixture->sandbox().options(consenting());
        options.configFile = configFile;
        options.configDirectories = QStringList{a, b};
        m_fixture->app = std::make_unique<RunningApp>(options);
        ui.setWindow(m_fixture->app->openWindow());
        QVERIFY(ui.window());

        QTRY_VERIFY(shown(QStringLiteral("signInScreen")));
        QCOMPARE(shown(QStringLiteral("configProblemLine")), !line.isEmpty());
        QCOMPARE(text(QStringLiteral("configProblemLine")), line);
        QVERIFY(!ui.find<QObject>(QStringLiteral("loginErrorAlert"))->property("visible").toBool());
    }

    // The typed text is checked before any prompt: a pasted address adds its host, text
    // that is no host name only says why under the field.
    void entryIsCheckedBeforeAnyPrompt()
    {
        QVERIFY(AppHarness::storeAnonymousSession(m_fixture->sandbox().keyringService()));
        // The list is blocked already: the only runs are the ones this test asks for.
        m_fixture->sandbox().store(true, DailyCycle::listBlockedKey());
        m_fixture->sandbox().store(AppHarness::today(), DailyCycle::lastBlockedDateKey());
        ConsoleLineCapture console;
        start(m_fixture->prompt().program());
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("mainScreen")), 15000);
        QTRY_VERIFY_WITH_TIMEOUT(
            console.lines.contains(QStringLiteral("All Goals Complete: false")), 15000);
        QVERIFY(!m_fixture->prompt().asking());
        QVERIFY(!shown(QStringLiteral("entryProblemLine")));

        ui.type(QStringLiteral("websiteField"),
                QStringLiteral("https://www.Example.com/watch?v=1"));
        ui.pressReturn();
        QVERIFY(m_fixture->prompt().answer(true));
        QTRY_COMPARE_WITH_TIMEOUT(m_fixture->sandbox().hosts(),
                                  Sandbox::hostsWith({QStringLiteral("example.com")}), 15000);
        QTRY_COMPARE(ui.rows(QStringLiteral("siteList")),
                     QStringList{QStringLiteral("example.com")});
        QTRY_COMPARE(text(QStringLiteral("websiteField")), QString());
        QVERIFY(!shown(QStringLiteral("entryProblemLine")));

        const auto runLines = [&console] {
            QStringList runs;
            for (const QString &line : std::as_const(console.lines))
                if (line.startsWith(QLatin1String("Success:")) ||
                    line.startsWith(QLatin1String("Error:")))
                    runs.append(line);
            return runs;
        };
        const QStringList runsBefore = runLines();
        QCOMPARE(runsBefore.size(), 1);

        ui.type(QStringLiteral("websiteField"), QStringLiteral("not a site"));
        ui.pressReturn();
        QTRY_VERIFY(shown(QStringLiteral("entryProblemLine")));
        QVERIFY2(text(QStringLiteral("entryProblemLine")).contains(QLatin1String("\"not a site\"")),
                 qPrintable(text(QStringLiteral("entryProblemLine"))));
        QCOMPARE(colour(QStringLiteral("entryProblemLine")), QColor(Qt::red));
        // The button checks the same way.
        ui.click(QStringLiteral("addWebsiteButton"));
        QVERIFY(shown(QStringLiteral("entryProblemLine")));
        // Long enough for a prompt to open or a run to end.
        QTest::qWait(500);
        QVERIFY(!m_fixture->prompt().asking());
        QCOMPARE(runLines(), runsBefore);
        QCOMPARE(m_fixture->sandbox().hosts(), Sandbox::hostsWith({QStringLiteral("example.com")}));
        QCOMPARE(ui.rows(QStringLiteral("siteList")), QStringList{QStringLiteral("example.com")});
        QCOMPARE(m_fixture->sandbox().storedList(), QStringList{QStringLiteral("example.com")});
        // The field keeps the text to correct; the goal line's problem line stays quiet.
        QCOMPARE(text(QStringLiteral("websiteField")), QStringLiteral("not a site"));
        QVERIFY(!shown(QStringLiteral("problemLine")));

        // Any edit clears the line.
        ui.find(QStringLiteral("websiteField"))->forceActiveFocus();
        QTest::keyClick(ui.window(), Qt::Key_Backspace);
        QCOMPARE(text(QStringLiteral("websiteField")), QStringLiteral("not a sit"));
        QTRY_VERIFY(!shown(QStringLiteral("entryProblemLine")));
        QCOMPARE(text(QStringLiteral("entryProblemLine")), QString());
    }

    // Once a site is listed, a line says that browsers with secure DNS may still reach it,
    // until their policies are in place; its button and the File menu switch them, and the
    // menu's mark follows what is in place.
    void browserLineAndMenuFollowThePolicies()
    {
        QVERIFY(AppHarness::storeAnonymousSession(m_fixture->sandbox().keyringService()));
        // The list is blocked already: the only prompts are the ones this test asks for.
        m_fixture->sandbox().store(true, DailyCycle::listBlockedKey());
        m_fixture->sandbox().store(AppHarness::today(), DailyCycle::lastBlockedDateKey());
        ConsoleLineCapture console;
        start(m_fixture->prompt().program());
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("mainScreen")), 15000);
        QTRY_VERIFY_WITH_TIMEOUT(
            console.lines.contains(QStringLiteral("All Goals Complete: false")), 15000);
        auto *action = ui.window()->findChild<QObject *>(QStringLiteral("browserProtectionAction"));
        QVERIFY(action);
        const auto checked = [action] { return action->property("checked").toBool(); };
        const auto menuEnabled = [action] { return action->property("enabled").toBool(); };
        QCOMPARE(action->property("text").toString(),
                 QStringLiteral("&Keep Browsers From Bypassing Blocks"));
        QVERIFY(!checked());
        QVERIFY(menuEnabled());
        // Nothing listed, nothing to say.
        QVERIFY(!shown(QStringLiteral("browserHint")));

        ui.type(QStringLiteral("websiteField"), QStringLiteral("news.com"));
        ui.pressReturn();
        QVERIFY(m_fixture->prompt().answer(true));
        QTRY_COMPARE(ui.rows(QStringLiteral("siteList")), QStringList{QStringLiteral("news.com")});
        QVERIFY(shown(QStringLiteral("browserHint")));
        QCOMPARE(text(QStringLiteral("browserHintLine")),
                 QStringLiteral("Browsers with secure DNS can skip the hosts file and reach "
                                "blocked sites."));
        QCOMPARE(text(QStringLiteral("browserProtectionButton")), QStringLiteral("Turn On"));
        QVERIFY(!shown(QStringLiteral("browserProtectionProblemLine")));

        // While the prompt is open neither control starts another; a dismissed prompt
        // changes nothing and says so.
        ui.click(QStringLiteral("browserProtectionButton"));
        QTRY_VERIFY_WITH_TIMEOUT(m_fixture->prompt().asking(), 15000);
        QVERIFY(!menuEnabled());
        QVERIFY(!ui.find(QStringLiteral("browserProtectionButton"))->isEnabled());
        QVERIFY(m_fixture->prompt().answer(false));
        QTRY_VERIFY(shown(QStringLiteral("browserProtectionProblemLine")));
        QCOMPARE(text(QStringLiteral("browserProtectionProblemLine")),
                 QStringLiteral("The administrator's prompt was closed: nothing changed."));
        QCOMPARE(colour(QStringLiteral("browserProtectionProblemLine")), QColor(Qt::red));
        QCOMPARE(action->property("toolTip").toString(),
                 text(QStringLiteral("browserProtectionProblemLine")));
        QVERIFY(menuEnabled());
        QVERIFY(!checked());
        QVERIFY(shown(QStringLiteral("browserHint")));
        QVERIFY(!QFile::exists(m_fixture->sandbox().chromiumPolicyPath()));

        // Consent puts the policies in place: the line goes, the mark comes.
        ui.click(QStringLiteral("browserProtectionButton"));
        QVERIFY(m_fixture->prompt().answer(true));
        QTRY_VERIFY(!shown(QStringLiteral("browserHint")));
        QVERIFY(checked());
        QVERIFY(menuEnabled());
        QVERIFY(!shown(QStringLiteral("browserProtectionProblemLine")));
        QCOMPARE(action->property("toolTip").toString(), QString());
        QVERIFY(QFile::exists(m_fixture->sandbox().chromiumPolicyPath()));

        // The menu takes them back, through the same prompt.
        QMetaObject::invokeMethod(action, "trigger");
        QVERIFY(m_fixture->prompt().answer(true));
        QTRY_VERIFY(shown(QStringLiteral("browserHint")));
        QVERIFY(!checked());
        QVERIFY(!QFile::exists(m_fixture->sandbox().chromiumPolicyPath()));

        // Another process turns them on: a window that gains focus shows it, in every window.
        BrowserProtection::Setup elsewhere;
        elsewhere.helper =
            HostsHelperBlocker(HostsHelperBlocker::defaultSetup(m_fixture->sandbox().hostsPath()))
                .helperPath();
        elsewhere.root = m_fixture->sandbox().systemRoot();
        BrowserProtection other(elsewhere);
        QVERIFY(QCoro::waitFor(other.switchTo(true)));
        QTest::qWait(100);
        QVERIFY(shown(QStringLiteral("browserHint")));
        QQuickWindow *second = m_fixture->app->openWindow();
        QVERIFY(second);
        second->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(second));
        QTRY_VERIFY(!shown(QStringLiteral("browserHint")));
        QVERIFY(checked());
    }

    void googleButtonFollowsTheWindowScheme_data()
    {
        QTest::addColumn<QColor>("window");
        QTest::addColumn<QColor>("pill");
        QTest::addColumn<QColor>("label");
        QTest::newRow("light") << QColor(Qt::white) << QColor(Qt::black) << QColor(Qt::white);
        QTest::newRow("dark") << QColor(30, 30, 30) << QColor(Qt::white) << QColor(Qt::black);
    }
    void googleButtonFollowsTheWindowScheme()
    {
        QFETCH(QColor, window);
        QFETCH(QColor, pill);
        QFETCH(QColor, label);
        const QPalette original = QGuiApplication::palette();
        start(consenting());
        QTRY_VERIFY(shown(QStringLiteral("signInScreen")));
        QPalette palette = original;
        palette.setColor(QPalette::Window, window);
        QGuiApplication::setPalette(palette);
        QTRY_COMPARE(colour(QStringLiteral("googlePill")), pill);
        QCOMPARE(colour(QStringLiteral("googleLabel")), label);
        // The pill keeps its natural size inside the 210 x 40 box.
        QQuickItem *button = ui.find(QStringLiteral("googleSignInButton"));
        QQuickItem *labelItem = ui.find(QStringLiteral("googleLabel"));
        QVERIFY(button->height() < 40.5);
        QVERIFY(button->width() > labelItem->width() + 40);
        QGuiApplication::setPalette(original);
    }
    // A Google client of another platform has no secret, and Google would refuse it only
    // after the person went through the browser: the alert says what to add instead. Any
    // other Google failure happened in the browser, in front of the person, and raises
    // no alert.
    void googleSignInWithoutADesktopClientSaysWhatToAdd_data()
    {
        QTest::addColumn<QString>("configuration");
        QTest::addColumn<bool>("alert");
        QTest::newRow("GoogleService-Info.plist with an iOS client") << "plist" << true;
        QTest::newRow("tarnwick.json without the secret") << "no secret" << true;
        QTest::newRow("desktop client, but no browser") << "desktop client" << false;
    }
    void googleSignInWithoutADesktopClientSaysWhatToAdd()
    {
        QFETCH(QString, configuration);
        QFETCH(bool, alert);
        AppServices::Options options = m_fixture->sandbox().options(consenting());
        if (configuration == QLatin1String("plist")) {
            options.configFile = m_fixture->filePath(QStringLiteral("GoogleService-Info.plist"));
            QFile plist(options.configFile);
            QVERIFY(plist.open(QIODevice::WriteOnly));
            plist.write("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                        "<plist version=\"1.0\"><dict>\n"
                        "<key>API_KEY</key><string>demo-api-key</string>\n"
                        "<key>PROJECT_ID</key><string>demo-tarnwick</string>\n"
                        "<key>CLIENT_ID</key><string>1234-ios.apps.googleusercontent.com</string>\n"
                        "<key>BUNDLE_ID</key><string>app.tarnwick.ios</string>\n"
                        "</dict></plist>\n");
        } else {
            QJsonObject google{{QStringLiteral("googleClientId"),
                                QStringLiteral("1234-abc.apps.googleusercontent.com")}};
            if (configuration == QLatin1String("desktop client"))
                google.insert(QStringLiteral("googleClientSecret"), QStringLiteral("GOCSPX-x"));
            m_fixture->sandbox().writeConfig(google);
        }
        m_fixture->app = std::make_unique<RunningApp>(options);
        int browserOpened = 0;
        m_fixture->app->services->google()->setBrowserOpener([&browserOpened](const QUrl &) {
            ++browserOpened;
            return false;
        });
        ui.setWindow(m_fixture->app->openWindow());
        QVERIFY(ui.window());
        QTRY_VERIFY(shown(QStringLiteral("signInScreen")));
        QObject *alertItem = ui.find<QObject>(QStringLiteral("loginErrorAlert"));

        ui.click(QStringLiteral("googleButtonBox"));
        QTRY_VERIFY(!session().errorMessage().isEmpty());
        QCOMPARE(session().state(), SignInState::SignedOut);
        if (!alert) {
            QCOMPARE(browserOpened, 1);
            QCOMPARE(session().errorMessage(),
                     QStringLiteral("Could not open the web browser for Google sign-in."));
            QTest::qWait(100);
            QVERIFY(!alertItem->property("visible").toBool());
            return;
        }
        QTRY_VERIFY(alertItem->property("visible").toBool());
        QCOMPARE(browserOpened, 0);
        QCOMPARE(alertItem->property("title").toString(), QStringLiteral("Login Error"));
        QCOMPARE(alertItem->findChild<QObject *>(QStringLiteral("alertMessage"))
                     ->property("text")
                     .toString(),
                 QStringLiteral("Google sign-in needs a desktop OAuth client: add googleClientId "
                                "and googleClientSecret to ~/.config/tarnwick/tarnwick.json (see "
                                "the README, Google set-up)."));
        ui.click(QStringLiteral("alertOkButton"));
        QTRY_VERIFY(!alertItem->property("visible").toBool());
        QVERIFY(shown(QStringLiteral("signInScreen")));
    }

    // Each File menu item shows its action's shortcut beside its text, as the style of
    // the application draws the menu; the keys themselves still reach the actions.
    void fileMenuShowsTheShortcuts()
    {
        start(consenting());
        auto *menu = ui.window()->findChild<QObject *>(QStringLiteral("fileMenu"));
        QVERIFY(menu);
        QVERIFY(QMetaObject::invokeMethod(menu, "open"));
        QTRY_VERIFY(menu->property("opened").toBool());

        QHash<QString, QString> shortcuts;
        for (int i = 0; i < menu->property("count").toInt(); ++i) {
            QQuickItem *item = nullptr;
            QVERIFY(QMetaObject::invokeMethod(menu, "itemAt", Q_RETURN_ARG(QQuickItem *, item),
                                              Q_ARG(int, i)));
            auto *keys = item->findChild<QQuickItem *>(QStringLiteral("shortcutText"));
            if (!keys)
                continue; // a separator
            const QString itemText = item->property("text").toString();
            shortcuts.insert(itemText, keys->property("text").toString());
            // Every text whole: the menu is as wide as its widest item.
            QVERIFY2(item->width() >= item->implicitWidth(), qPrintable(itemText));
            if (keys->property("text").toString().isEmpty())
                continue;
            // Beside the text, inside the item, on the same line.
            auto *label = item->property("contentItem").value<QQuickItem *>();
            QVERIFY(keys->isVisible());
            QVERIFY2(keys->x() >= label->x() + label->implicitWidth() &&
                         keys->x() + keys->width() <= item->width(),
                     qPrintable(itemText));
            QVERIFY(qAbs(keys->mapToScene({0, keys->height() / 2}).y() -
                         label->mapToScene({0, label->height() / 2}).y()) < 2);
        }
        QCOMPARE(shortcuts.value(QStringLiteral("&New Window")), QStringLiteral("Ctrl+N"));
        QCOMPARE(shortcuts.value(QStringLiteral("&Quit")), QStringLiteral("Ctrl+Q"));
        QCOMPARE(shortcuts.value(QStringLiteral("&Close Window")), QStringLiteral("Ctrl+W"));
        QCOMPARE(shortcuts.value(QStringLiteral("Check in the &Background"), QStringLiteral("-")),
                 QString());

        QVERIFY(QMetaObject::invokeMethod(menu, "close"));
        QTRY_VERIFY(!menu->property("visible").toBool());
        ui.window()->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(ui.window()));
        QTest::keyClick(ui.window(), Qt::Key_N, Qt::ControlModifier);
        QTRY_COMPARE(m_fixture->app->application->windows().size(), 2);
    }

    // The File menu makes its items when it first opens; its actions' keys work before
    // that, and its own key opens it with every item.
    void fileMenuKeysWorkBeforeItFirstOpens()
    {
        start(consenting());
        auto *menu = ui.window()->findChild<QObject *>(QStringLiteral("fileMenu"));
        QVERIFY(menu);
        ui.window()->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(ui.window()));
        QTest::keyClick(ui.window(), Qt::Key_N, Qt::ControlModifier);
        QTRY_COMPARE(m_fixture->app->application->windows().size(), 2);
        QVERIFY(!menu->property("visible").toBool());

        ui.window()->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(ui.window()));
        QTest::keyClick(ui.window(), Qt::Key_F, Qt::AltModifier);
        QTRY_VERIFY(menu->property("opened").toBool());
        QStringList texts;
        for (int i = 0; i < menu->property("count").toInt(); ++i) {
            QQuickItem *item = nullptr;
            QVERIFY(QMetaObject::invokeMethod(menu, "itemAt", Q_RETURN_ARG(QQuickItem *, item),
                                              Q_ARG(int, i)));
            texts.append(item->property("text").toString());
        }
        QCOMPARE(
            texts,
            (QStringList{QStringLiteral("&New Window"), QStringLiteral("Check in the &Background"),
                         QStringLiteral("&Keep Browsers From Bypassing Blocks"), QString(),
                         QStringLiteral("&Close Window"), QStringLiteral("&Quit")}));
    }

    // The translation follows the user's language, as main() installs it; English, the
    // source, is what everyone else reads.
    void screensFollowTheSystemLanguage_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<bool>("german");
        QTest::newRow("German") << "de_DE" << true;
        QTest::newRow("German, Austria") << "de_AT" << true;
        QTest::newRow("English") << "en_US" << false;
        QTest::newRow("French, not translated") << "fr_FR" << false;
    }
    void screensFollowTheSystemLanguage()
    {
        QFETCH(QString, locale);
        QFETCH(bool, german);
        const QLocale original;
        QLocale::setDefault(QLocale(locale));
        QTranslator *translator = installAppTranslation();
        const auto restore = qScopeGuard([&] {
            if (translator)
                QCoreApplication::removeTranslator(translator);
            delete translator;
            QLocale::setDefault(original);
        });
        QCOMPARE(translator != nullptr, german);
        const auto in = [german](const char *english, const char *deutsch) {
            return QString::fromUtf8(german ? deutsch : english);
        };
        const auto placeholder = [this](const char *name) {
            return ui.find(QString::fromLatin1(name))->property("placeholderText").toString();
        };

        m_fixture->sandbox().store(QStringList{QStringLiteral("kept.example")},
                                   BlockList::storageKey());
        start(consenting());
        QTRY_VERIFY(shown(QStringLiteral("signInScreen")));
        QCOMPARE(text(QStringLiteral("title")), in("Login", "Anmeldung"));
        QCOMPARE(placeholder("emailField"), in("Email", "E-Mail"));
        QCOMPARE(placeholder("passwordField"), in("Password", "Passwort"));
        QCOMPARE(text(QStringLiteral("signInButton")),
                 in("Sign In with Email", "Mit E-Mail anmelden"));
        QCOMPARE(text(QStringLiteral("signUpButton")), in("Sign Up", "Registrieren"));
        QCOMPARE(text(QStringLiteral("googleLabel")),
                 in("Sign in with Google", "Mit Google anmelden"));

        // The account service's text in the alert.
        const QString email = EmulatorSupport::uniqueEmail(QStringLiteral("language"));
        ui.type(QStringLiteral("emailField"), email);
        ui.type(QStringLiteral("passwordField"), QStringLiteral("secret12"));
        ConsoleLineCapture console;
        ui.click(QStringLiteral("signInButton"));
        QObject *alert = ui.find<QObject>(QStringLiteral("loginErrorAlert"));
        QTRY_VERIFY_WITH_TIMEOUT(alert->property("visible").toBool(), 15000);
        QCOMPARE(alert->property("title").toString(), in("Login Error", "Anmeldefehler"));
        QCOMPARE(text(QStringLiteral("alertOkButton")), in("OK", "OK"));
        QCOMPARE(text(QStringLiteral("alertMessage")),
                 in("There is no user record corresponding to this identifier. The user may have "
                    "been deleted.",
                    "Zu dieser Kennung gibt es kein Benutzerkonto. Es wurde möglicherweise "
                    "gelöscht."));
        // The printed line stays English.
        QCOMPARE(console.lines, QStringList{QStringLiteral(
                                    "There is no user record corresponding to this identifier. "
                                    "The user may have been deleted.")});
        ui.click(QStringLiteral("alertOkButton"));
        QTRY_VERIFY(!alert->property("visible").toBool());

        ui.click(QStringLiteral("signUpButton"));
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("mainScreen")), 15000);
        QCOMPARE(text(QStringLiteral("accountLine")),
                 in("Signed in as: ", "Angemeldet als: ") + email);
        QCOMPARE(text(QStringLiteral("signOutButton")), in("Sign Out", "Abmelden"));
        QCOMPARE(text(QStringLiteral("goalLine")),
                 in("Goals Not Yet Complete.", "Ziele noch nicht erreicht."));
        QTRY_COMPARE_WITH_TIMEOUT(text(QStringLiteral("resultLine")),
                                  in("Websites Blocked", "Websites gesperrt"), 15000);
        QCOMPARE(text(QStringLiteral("syncButton")), in("Sync", "Abgleichen"));
        QCOMPARE(text(QStringLiteral("emptyListLabel")),
                 in("No websites blocked", "Keine Websites gesperrt"));
        // The menu names the keys as the language does.
        auto *menu = ui.window()->findChild<QObject *>(QStringLiteral("fileMenu"));
        QVERIFY(QMetaObject::invokeMethod(menu, "open"));
        QTRY_VERIFY(menu->property("opened").toBool());
        QQuickItem *newWindowItem = nullptr;
        QVERIFY(QMetaObject::invokeMethod(menu, "itemAt", Q_RETURN_ARG(QQuickItem *, newWindowItem),
                                          Q_ARG(int, 0)));
        QCOMPARE(newWindowItem->findChild<QQuickItem *>(QStringLiteral("shortcutText"))
                     ->property("text")
                     .toString(),
                 in("Ctrl+N", "Strg+N"));
        QVERIFY(QMetaObject::invokeMethod(menu, "close"));
        QTRY_VERIFY(!menu->property("visible").toBool());
        QCOMPARE(placeholder("websiteField"),
                 in("Enter a website to block", "Website zum Sperren eingeben"));
        QCOMPARE(text(QStringLiteral("addWebsiteButton")), in("Add Website", "Website hinzufügen"));
        // The line about browsers waits for a listed site; its texts are there already.
        QCOMPARE(text(QStringLiteral("browserHintLine")),
                 in("Browsers with secure DNS can skip the hosts file and reach blocked sites.",
                    "Browser mit sicherem DNS können die hosts-Datei umgehen und gesperrte "
                    "Websites erreichen."));
        QCOMPARE(text(QStringLiteral("browserProtectionButton")), in("Turn On", "Einschalten"));
        QCOMPARE(
            ui.window()
                ->findChild<QObject *>(QStringLiteral("browserProtectionAction"))
                ->property("text")
                .toString(),
            in("&Keep Browsers From Bypassing Blocks", "Browser am &Umgehen der Sperren hindern"));

        // A text of the core: the check of a typed site.
        ui.type(QStringLiteral("websiteField"), QStringLiteral("not a site"));
        ui.click(QStringLiteral("addWebsiteButton"));
        QTRY_COMPARE(text(QStringLiteral("entryProblemLine")),
                     in("\"not a site\" cannot be blocked: a website name has no spaces or line "
                        "breaks.",
                        "„not a site“ kann nicht gesperrt werden: Ein Website-Name enthält keine "
                        "Leerzeichen oder Zeilenumbrüche."));
    }

    // However many goals there are, the site list keeps room for three rows, and every
    // goal and every site can be scrolled to with the wheel, in the smallest window.
    void tenGoalsAndTenSitesAreAllReachable()
    {
        const QStringList sites = storeTenSites();
        startSmallWithGoals(10);

        QQuickItem *list = ui.find(QStringLiteral("siteList"));
        QVERIFY(list->height() >= 120);
        QVERIFY(
            inView(ui.find(QStringLiteral("mainScreen")), ui.find(QStringLiteral("websiteField"))));
        QVERIFY(inView(ui.find(QStringLiteral("mainScreen")),
                       ui.find(QStringLiteral("addWebsiteButton"))));
        QVERIFY(ui.find(QStringLiteral("siteScrollBar"))->isVisible());

        QQuickItem *goalScroll = ui.find(QStringLiteral("goalScroll"));
        // The newest goal came into view; the first is up there.
        QVERIFY(wheelIntoView(
            goalScroll, [&] { return goalBox(QStringLiteral("Goal 1")); }, false));
        for (int i = 1; i <= 10; ++i) {
            const QString title = QStringLiteral("Goal %1").arg(i);
            QVERIFY2(wheelIntoView(goalScroll, [&] { return goalBox(title); }), qPrintable(title));
        }
        for (const QString &site : std::as_const(sites))
            QVERIFY2(wheelIntoView(list, [&] { return siteRow(site); }), qPrintable(site));
    }

    // A site just added comes into view, wherever the list's order puts it.
    void aNewSiteComesIntoView()
    {
        storeTenSites();
        startSmallWithGoals(3);
        QQuickItem *list = ui.find(QStringLiteral("siteList"));
        // Makes sure of the starting point: the list is longer than its view, and its end is not
        // visible. Otherwise a new last row could be seen without any scrolling.
        QVERIFY(!inView(list, siteRow(QStringLiteral("site9.example"))));

        ui.type(QStringLiteral("websiteField"), QStringLiteral("zzz.example"));
        ui.pressReturn();
        // zzz.example sorts behind site9.example, so it becomes the last row and the list has to
        // scroll down to its end. aaa.example below sorts first and makes it scroll all the way
        // back.
        QTRY_VERIFY_WITH_TIMEOUT(inView(list, siteRow(QStringLiteral("zzz.example"))), 15000);
        // And one at the top, once the list was scrolled down.
        ui.type(QStringLiteral("websiteField"), QStringLiteral("aaa.example"));
        ui.pressReturn();
        QTRY_VERIFY_WITH_TIMEOUT(inView(list, siteRow(QStringLiteral("aaa.example"))), 15000);
    }

    // An internationalised name reads in Unicode, for a screen reader too; the stored
    // ASCII form is what the hosts file and the tooltip hold. The list is in the order
    // of the names as they read.
    void internationalNamesReadInUnicode()
    {
        const QString stored = QStringLiteral("xn--bcher-kva.de");
        const QString shownName = QStringLiteral("bücher.de");
        m_fixture->sandbox().store(QStringList{QStringLiteral("news.com"), stored},
                                   BlockList::storageKey());
        start(consenting());
        QVERIFY(m_fixture->app->signUp(EmulatorSupport::uniqueEmail(QStringLiteral("unicode"))));
        QTRY_COMPARE_WITH_TIMEOUT(m_fixture->sandbox().hosts(),
                                  Sandbox::hostsWith({QStringLiteral("news.com"), stored}), 15000);
        QTRY_COMPARE(ui.rows(QStringLiteral("siteList")),
                     (QStringList{stored, QStringLiteral("news.com")}));

        QQuickItem *row = siteRow(stored);
        QVERIFY(row);
        QCOMPARE(row->findChild<QQuickItem *>(QStringLiteral("siteName"))->property("text"),
                 QVariant(shownName));
        QCOMPARE(QAccessible::queryAccessibleInterface(row)->text(QAccessible::Name), shownName);
        QCOMPARE(row->property("toolTipText").toString(), stored);
        QCOMPARE(siteRow(QStringLiteral("news.com"))->property("toolTipText").toString(),
                 QString());

        m_fixture->app->services->preferences().setBool(false, DailyCycle::listBlockedKey());
        QVERIFY(AppHarness::recordGoals(m_fixture->app->accountId(), true));
        ui.click(QStringLiteral("syncButton"));
        QTRY_VERIFY_WITH_TIMEOUT(
            row->findChild<QQuickItem *>(QStringLiteral("unblockButton"))->isVisible(), 15000);
        QCOMPARE(QAccessible::queryAccessibleInterface(
                     row->findChild<QQuickItem *>(QStringLiteral("unblockButton")))
                     ->text(QAccessible::Name),
                 QStringLiteral("Unblock ") + shownName);
    }

    // A sandbox run (another hosts file) leaves the machine's browser policies alone: the
    // switch is there, greyed out, and says why; pressing it runs nothing.
    void browserSwitchIsOffInASandboxRun()
    {
        m_fixture->sandbox().store(QStringList{QStringLiteral("news.com")},
                                   BlockList::storageKey());
        AppServices::Options options = m_fixture->sandbox().options(consenting());
        options.browserPolicyRoot.clear();
        m_fixture->app = std::make_unique<RunningApp>(options);
        ui.setWindow(m_fixture->app->openWindow());
        QVERIFY(ui.window());
        QVERIFY(m_fixture->app->signUp(EmulatorSupport::uniqueEmail(QStringLiteral("sandbox"))));
        QTRY_VERIFY(shown(QStringLiteral("browserHint")));

        const QString why = QStringLiteral(
            "Not for this run: it edits another hosts file (--hosts-file), while the browsers' "
            "policies are the whole computer's.");
        QObject *action =
            ui.window()->findChild<QObject *>(QStringLiteral("browserProtectionAction"));
        QVERIFY(!action->property("enabled").toBool());
        QCOMPARE(action->property("toolTip").toString(), why);
        QQuickItem *button = ui.find(QStringLiteral("browserProtectionButton"));
        QVERIFY(!button->isEnabled());
        QCOMPARE(QAccessible::queryAccessibleInterface(button)->text(QAccessible::Description),
                 why);

        BrowserProtection &browsers = m_fixture->app->services->browserProtection();
        QVERIFY(!browsers.available());
        QVERIFY(!QCoro::waitFor(browsers.switchTo(true)));
        QVERIFY(!browsers.enabled());
        QVERIFY(!browsers.busy());
    }

    // Under the list, one grey line says whether names under the sites are blocked too:
    // read from the module's files as they are, and again when the hosts file changes.
    void resolverModuleLineSaysWhatIsCovered()
    {
        m_fixture->sandbox().store(QStringList{QStringLiteral("news.com")},
                                   BlockList::storageKey());
        const QString root = m_fixture->filePath(QStringLiteral("resolver"));
        const auto write = [&root](const QString &path, const QByteArray &content) {
            QDir().mkpath(QFileInfo(root + path).path());
            QFile file(root + path);
            return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
        };
        QVERIFY(write(QStringLiteral("/etc/nsswitch.conf"), "hosts: files tarnwick dns\n"));
        QVERIFY(write(ResolverModuleStatus::listPath(), "news.com\n"));
        // Readable by every user, as the module requires whatever the umask.
        QVERIFY(QFile::setPermissions(root + ResolverModuleStatus::listPath(),
                                      QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup |
                                          QFile::ReadOther));
        QVERIFY(QFile::setPermissions(root + QStringLiteral("/etc/tarnwick"),
                                      QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                          QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther |
                                          QFile::ExeOther));
        AppServices::Options options = m_fixture->sandbox().options(consenting());
        ResolverModuleStatus::Setup resolver;
        resolver.root = root;
        resolver.moduleFolders = {QStringLiteral("/lib")};
        resolver.listOwner = getuid();
        options.resolverModule = resolver;
        m_fixture->app = std::make_unique<RunningApp>(options);
        ui.setWindow(m_fixture->app->openWindow());
        QVERIFY(ui.window());
        QVERIFY(m_fixture->app->signUp(EmulatorSupport::uniqueEmail(QStringLiteral("resolver"))));
        QTRY_VERIFY(shown(QStringLiteral("resolverModuleLine")));
        QCOMPARE(text(QStringLiteral("resolverModuleLine")),
                 QStringLiteral("Only the blocked sites' own names and their www. forms are "
                                "blocked: the resolver module libnss_tarnwick.so.2 is not "
                                "installed."));
        QCOMPARE(colour(QStringLiteral("resolverModuleLine")), QColor(u"gray"));

        // The package arrives; the next hosts run (here, any change to the file) shows it.
        QVERIFY(write(QStringLiteral("/lib/libnss_tarnwick.so.2"), "\x7f"
                                                                   "ELF"));
        {
            QFile hosts(m_fixture->sandbox().hostsPath());
            QVERIFY(hosts.open(QIODevice::Append));
            QVERIFY(hosts.write("# changed\n") > 0);
        }
        QTRY_COMPARE_WITH_TIMEOUT(
            text(QStringLiteral("resolverModuleLine")),
            QStringLiteral("Every name under a blocked site (such as m.site.com) is blocked too."),
            5000);
    }

    // A run on a hosts file of its own says that the module is not for it.
    void resolverModuleLineInASandboxRun()
    {
        m_fixture->sandbox().store(QStringList{QStringLiteral("news.com")},
                                   BlockList::storageKey());
        start(consenting());
        QVERIFY(m_fixture->app->signUp(EmulatorSupport::uniqueEmail(QStringLiteral("resolver"))));
        QTRY_VERIFY(shown(QStringLiteral("resolverModuleLine")));
        QCOMPARE(text(QStringLiteral("resolverModuleLine")),
                 QStringLiteral("This run edits %1 in place of /etc/hosts, so the sites are "
                                "not blocked for this computer's browsers and programs: only a "
                                "run on /etc/hosts blocks them.")
                     .arg(m_fixture->sandbox().hostsPath()));
    }
};

// The moc output is included after this because the class with Q_OBJECT is declared in this source
// file and not in a header.
QTEST_MAIN(TestScreens)
#include "tst_screens.moc"
