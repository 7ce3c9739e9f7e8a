// SPDX-FileCopyrightText: 2026 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "AppHarness.h"
#include "FakeGoogleBrowser.h"
#include "FakeGoogleOAuthServer.h"
#include "accounts/AuthenticationViewModel.h"
#include "base/ConsoleLine.h"
#include "goals/DailyCycle.h"

#include <QAccessible>
#include <QQuickItem>
#include <QQuickWindow>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

#include <memory>

Q_IMPORT_QML_PLUGIN(TarnwickPlugin)

// A screen reader and a keyboard on the real screens of one window, offscreen, over the
// real services: the Auth and Firestore emulators, the keyring and the hosts helper on a
// sandbox file. Stand-ins take the place of the administrator prompt and Google's pages.
class TestAccessibility : public QObject
{
    Q_OBJECT

private:
    // Owns both the sandbox and the running app, whose `app` member is filled by start() and
    // emptied first in cleanup().
    std::unique_ptr<AppFixture> m_fixture;
    std::unique_ptr<FakeGoogleOAuthServer> m_google;
    std::unique_ptr<FakeGoogleBrowser> m_browser;
    // Holds a plain pointer to the app's window, so it is good only from start() until cleanup()
    // drops the app.
    QuickDriver ui;

    // Google sign-in goes to the stand-in, through the stand-in browser.
    void start()
    {
        // Written before the app is built, so that it starts with these values in place. The
        // endpoints come from a server that init() already has listening.
        m_fixture->sandbox().writeConfig({
            {QStringLiteral("googleClientId"), m_google->clientId},
            {QStringLiteral("googleClientSecret"), m_google->clientSecret},
            {QStringLiteral("googleAuthorizationEndpoint"),
             m_google->authorizationEndpoint().toString()},
            {QStringLiteral("googleTokenEndpoint"), m_google->tokenEndpoint().toString()},
        });
        AppServices::Options options = m_fixture->sandbox().options(m_fixture->consenting());
        // A removal's Undo stays until the test ends its hold.
        options.undoTime = std::chrono::hours(1);
        m_fixture->app = std::make_unique<RunningApp>(options);
        m_fixture->app->services->google()->setBrowserOpener(m_browser->opener());
        QQuickWindow *window = m_fixture->app->openWindow();
        QVERIFY(window);
        ui.setWindow(window);
        // Key events and activeFocusItem() need an active window; without this wait the first
        // focus checks would depend on timing.
        window->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(window));
    }
    void startSignedIn()
    {
        start();
        // Signs up through the app object and not through the fields, as the sign-in screen is not
        // what these tests are about. The address is unique because the emulators keep running
        // from one test function to the next.
        QVERIFY(m_fixture->app->signUp(EmulatorSupport::uniqueEmail(QStringLiteral("reader"))));
        QTRY_VERIFY(ui.shown(QStringLiteral("mainScreen")));
    }
    // Goals complete with the list recorded as unblocked already: every row shows its
    // Unblock button and nothing runs.
    void completeTodaysGoals()
    {
        // The value comes first and the key second. This has to be stored before syncGoals(), or
        // the sync would meet completed goals with a list still recorded as blocked.
        m_fixture->app->services->preferences().setBool(false, DailyCycle::listBlockedKey());
        // Records the goals under the current account's id, so an account must be signed in by
        // now. The app learns of them through the sync on the next line.
        QVERIFY(AppHarness::recordGoals(m_fixture->app->accountId(), true));
        m_fixture->app->services->dailyCycle().syncGoals();
        // Needs at least one site in the list: with no rows there is no button and the wait runs
        // out.
        QTRY_VERIFY_WITH_TIMEOUT(!ui.findVisible(QStringLiteral("unblockButton")).isEmpty(), 15000);
    }
    QQuickItem *unblockButtonOf(const QString &site) const
    {
        // The rows' buttons share one object name, so the accessible name tells them apart: for
        // b.example it looks for "Unblock b.example". The result is null when no visible row has
        // that site, which lets callers poll it with QTRY_VERIFY.
        for (QQuickItem *button : ui.findVisible(QStringLiteral("unblockButton")))
            if (accessibleName(button) == QStringLiteral("Unblock ") + site)
                return button;
        return nullptr;
    }
    bool alertShown() const
    {
        // Asked for as a QObject and judged by its `visible` property, because shown() casts to
        // QQuickItem and would report false for an object of another kind. A missing alert counts
        // as not shown.
        QObject *alert = ui.find<QObject>(QStringLiteral("loginErrorAlert"));
        return alert && alert->property("visible").toBool();
    }
    AuthenticationViewModel &session() const { return m_fixture->app->services->session(); }

    static QString accessibleName(QQuickItem *item)
    {
        QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(item);
        return accessible ? accessible->text(QAccessible::Name) : QString();
    }
    // What a screen reader does: finds the button by its accessible interface, reads its
    // name, and asks for the press action.
    static void press(QQuickItem *item, const QString &name)
    {
        // find() gives null for a missing control, so a wrong object name fails here and is not
        // followed further. The checks leave the function without a value, which is why this
        // helper returns void.
        QVERIFY(item);
        QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(item);
        QVERIFY(accessible);
        // Role and name are checked before the press, so a control that works but would be read
        // out wrongly still fails.
        QCOMPARE(accessible->role(), QAccessible::Button);
        QCOMPARE(accessible->text(QAccessible::Name), name);
        QAccessibleActionInterface *actions = accessible->actionInterface();
        QVERIFY(actions);
        // A screen reader can offer only the actions a control announces, so the press must be
        // listed and not merely work when asked for.
        QVERIFY(actions->actionNames().contains(QAccessibleActionInterface::pressAction()));
        // Goes to the control directly, with no mouse position or keyboard focus involved.
        actions->doAction(QAccessibleActionInterface::pressAction());
    }
    void press(const QString &objectName, const QString &name) const
    {
        // Takes the first object of that name, visible or not. For a name that several rows share,
        // pass the item itself, as with unblockButtonOf().
        press(ui.find(objectName), name);
    }

    // The focused control: its object name, and the accessible name where a name is shared.
    QString focused() const
    {
        QQuickItem *item = ui.window()->activeFocusItem();
        if (!item)
            return QStringLiteral("<none>");
        if (item->objectName() == QLatin1String("unblockButton"))
            return accessibleName(item);
        // An unnamed control is reported by its class name, so a failed comparison still says what
        // had the keyboard.
        return item->objectName().isEmpty() ? QString::fromLatin1(item->metaObject()->className())
                                            : item->objectName();
    }

private Q_SLOTS:
    void initTestCase() { TARNWICK_START_APP_TESTS(); }

    void init()
    {
        m_fixture = std::make_unique<AppFixture>();
        QVERIFY(m_fixture->isValid());
        m_google = std::make_unique<FakeGoogleOAuthServer>();
        // Must come before start(), which writes this server's endpoints into the configuration.
        QVERIFY(m_google->listen());
        // A new Google identity each time, so a sign-in does not meet an account left in the
        // emulator by an earlier test.
        m_google->subject = QUuid::createUuid().toString(QUuid::WithoutBraces);
        m_google->email = EmulatorSupport::uniqueEmail(QStringLiteral("google"));
        m_browser = std::make_unique<FakeGoogleBrowser>();
    }

    void cleanup()
    {
        m_fixture->app.reset();
        m_browser.reset();
        m_google.reset();
        m_fixture.reset();
    }

    // A failed sign-in, its alert closed, and a sign-up, all through the press action.
    void screenReaderWorksTheSignInScreen()
    {
        start();
        // The address is new, so signing in with it must fail and raise the alert, while signing
        // up with it can succeed.
        ui.type(QStringLiteral("emailField"), EmulatorSupport::uniqueEmail(QStringLiteral("sr")));
        ui.type(QStringLiteral("passwordField"), QStringLiteral("secret12"));

        press(QStringLiteral("signInButton"), QStringLiteral("Sign In with Email"));
        QTRY_VERIFY_WITH_TIMEOUT(alertShown(), 15000);
        QVERIFY(session().errorMessage().startsWith(QLatin1String("There is no user record")));

        press(QStringLiteral("alertOkButton"), QStringLiteral("OK"));
        QTRY_VERIFY(!alertShown());
        QVERIFY(ui.shown(QStringLiteral("signInScreen")));

        // Nothing is typed again: the sign-up uses the address and password entered above, so it
        // also shows that the failed sign-in and its alert left the fields filled.
        press(QStringLiteral("signUpButton"), QStringLiteral("Sign Up"));
        QTRY_VERIFY_WITH_TIMEOUT(ui.shown(QStringLiteral("mainScreen")), 15000);
        QVERIFY(!alertShown());
    }

    void screenReaderSignsInWithGoogle()
    {
        start();
        press(QStringLiteral("googleButtonBox"), QStringLiteral("Sign in with Google"));
        QTRY_VERIFY_WITH_TIMEOUT(ui.shown(QStringLiteral("mainScreen")), 15000);
        // One press opens one page; a second entry would mean that the sign-in was started twice.
        QCOMPARE(m_browser->openedUrls.size(), 1);
        QCOMPARE(session().signInMethod(), QStringLiteral("Google"));
        QCOMPARE(ui.text(QStringLiteral("accountLine")),
                 QStringLiteral("Signed in as: ") + m_google->email);
    }

    // Adding, keeping browsers from bypassing blocks, syncing, unblocking, the history and
    // signing out, each by the press action.
    void screenReaderWorksTheMainScreen()
    {
        startSignedIn();
        ui.type(QStringLiteral("websiteField"), QStringLiteral("news.com"));
        press(QStringLiteral("addWebsiteButton"), QStringLiteral("Add Website"));
        QTRY_COMPARE_WITH_TIMEOUT(m_fixture->sandbox().hosts(),
                                  Sandbox::hostsWith({QStringLiteral("news.com")}), 15000);
        QTRY_COMPARE(ui.rows(QStringLiteral("siteList")), QStringList{QStringLiteral("news.com")});

        // The button tells a screen reader why it is there.
        QTRY_VERIFY(ui.shown(QStringLiteral("browserHint")));
        // Compared with the hint on the screen and not with a fixed text, so what is heard and
        // what is seen cannot drift apart.
        QCOMPARE(QAccessible::queryAccessibleInterface(
                     ui.find(QStringLiteral("browserProtectionButton")))
                     ->text(QAccessible::Description),
                 ui.text(QStringLiteral("browserHintLine")));
        press(QStringLiteral("browserProtectionButton"), QStringLiteral("Turn On"));
        QTRY_VERIFY_WITH_TIMEOUT(!ui.shown(QStringLiteral("browserHint")), 15000);
        // The hint going away is only the screen's side of it; the policy file in the sandbox
        // shows that the protection was written.
        QVERIFY(QFile::exists(m_fixture->sandbox().chromiumPolicyPath()));

        // The same preparation as completeTodaysGoals(), but the sync is left to the Sync button,
        // since that button is under test here.
        m_fixture->app->services->preferences().setBool(false, DailyCycle::listBlockedKey());
        QVERIFY(AppHarness::recordGoals(m_fixture->app->accountId(), true));
        press(QStringLiteral("syncButton"), QStringLiteral("Sync"));
        QTRY_COMPARE_WITH_TIMEOUT(ui.text(QStringLiteral("goalLine")),
                                  QStringLiteral("Goals Complete!"), 15000);

        QTRY_VERIFY(unblockButtonOf(QStringLiteral("news.com")));
        press(unblockButtonOf(QStringLiteral("news.com")), QStringLiteral("Unblock news.com"));
        // news.com was the only site, so the hosts text returns to its base form and the list
        // shows its empty label.
        QTRY_COMPARE_WITH_TIMEOUT(m_fixture->sandbox().hosts(), Sandbox::baseHosts, 15000);
        QTRY_VERIFY(ui.shown(QStringLiteral("emptyListLabel")));

        press(QStringLiteral("historyButton"), QStringLiteral("History"));
        QTRY_VERIFY(ui.find(QStringLiteral("historyLoader"))->property("item").value<QObject *>());
        // Unloads the history view without using its own controls, so that the sign-out below
        // starts from the main screen.
        ui.find(QStringLiteral("historyLoader"))->setProperty("active", false);

        press(QStringLiteral("signOutButton"), QStringLiteral("Sign Out"));
        QTRY_VERIFY_WITH_TIMEOUT(ui.shown(QStringLiteral("signInScreen")), 15000);
        QVERIFY(!m_fixture->app->services->accounts().currentAccount());
    }

    // Each screen starts with the keyboard in its first field, so typing needs no click.
    void typingStartsInTheFirstField()
    {
        start();
        // Polled, because the focus may settle a little after the window becomes active.
        QTRY_COMPARE(focused(), QStringLiteral("emailField"));
        QVERIFY(m_fixture->app->signUp(EmulatorSupport::uniqueEmail(QStringLiteral("typist"))));
        QTRY_VERIFY(ui.shown(QStringLiteral("mainScreen")));
        QTRY_COMPARE(focused(), QStringLiteral("websiteField"));
    }

    // The entries are the strings focused() returns: object names, except for the rows' buttons,
    // which appear under their accessible names. The lists run in reading order and need not begin
    // where the focus starts.
    void tabFollowsTheReadingOrder_data()
    {
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<QStringList>("order");
        QTest::newRow("sign-in screen")
            << false
            << QStringList{QStringLiteral("emailField"), QStringLiteral("passwordField"),
                           QStringLiteral("signInButton"), QStringLiteral("signUpButton"),
                           QStringLiteral("googleButtonBox")};
        QTest::newRow("main screen")
            << true
            << QStringList{
                   QStringLiteral("historyButton"),     QStringLiteral("signOutButton"),
                   QStringLiteral("syncButton"),        QStringLiteral("goalField"),
                   QStringLiteral("addGoalButton"),     QStringLiteral("Unblock a.example"),
                   QStringLiteral("Unblock b.example"), QStringLiteral("websiteField"),
                   QStringLiteral("addWebsiteButton"),  QStringLiteral("browserProtectionButton")};
    }
    void tabFollowsTheReadingOrder()
    {
        QFETCH(bool, signedIn);
        QFETCH(QStringList, order);
        if (signedIn) {
            // Stored before the app starts, so both rows are there when the main screen opens.
            m_fixture->sandbox().store(
                QStringList{QStringLiteral("a.example"), QStringLiteral("b.example")},
                BlockList::storageKey());
            startSignedIn();
            // The rows' Unblock buttons are part of the expected order, and they show only once
            // the goals are complete.
            completeTodaysGoals();
        } else {
            start();
        }
        const QStringList ringed{QStringLiteral("signInButton"), QStringLiteral("signUpButton"),
                                 QStringLiteral("googleButtonBox")};
        // A focus ring on the sign-in screen's own buttons, exactly on the focused one.
        const auto ringsFollowFocus = [&] {
            // The ring check covers the sign-in screen's buttons only, so on the main screen it
            // passes without looking.
            if (signedIn)
                return true;
            for (const QString &button : ringed) {
                QQuickItem *ring =
                    ui.find(button)->findChild<QQuickItem *>(QStringLiteral("focusRing"));
                // Works both ways: the focused button must show its ring and the others must hide
                // theirs. With the keyboard in emailField, all three rings must be hidden.
                if (!ring || ring->isVisible() != (focused() == button))
                    return false;
            }
            return true;
        };

        // The screen starts in its first field; Tab goes on from there through every
        // control and round again.
        QTRY_VERIFY(order.contains(focused()));
        const qsizetype at = order.indexOf(focused());
        // Turns the list so that it begins after the focused control and ends with it. On the main
        // screen, with the focus in websiteField (index 7 of 10), it becomes addWebsiteButton,
        // browserProtectionButton, historyButton and so on up to websiteField.
        const QStringList fromStart = order.mid(at + 1) + order.mid(0, at + 1);
        QStringList forward;
        // One press more than there are controls, to show that the round closes. The sign-in
        // screen's five controls get six presses, and the sixth lands on passwordField again,
        // where the first one did.
        for (int i = 0; i <= order.size(); ++i) {
            QTest::keyClick(ui.window(), Qt::Key_Tab);
            forward << focused();
            QVERIFY2(ringsFollowFocus(), qPrintable(focused()));
        }
        QCOMPARE(forward, fromStart + QStringList{fromStart.first()});

        QStringList backward;
        // Starts from the control the extra Tab reached, which is the first of fromStart. Going
        // back from passwordField visits emailField, googleButtonBox, signUpButton, signInButton
        // and passwordField; prepending each turns that into fromStart again, so the two
        // directions must mirror each other.
        for (int i = 0; i < order.size(); ++i) {
            QTest::keyClick(ui.window(), Qt::Key_Backtab, Qt::ShiftModifier);
            backward.prepend(focused());
            QVERIFY2(ringsFollowFocus(), qPrintable(focused()));
        }
        QCOMPARE(backward, fromStart);
    }

    // The keyboard stays where the user was: one button looks focused at a time, History
    // closed with Escape gives it back to its button, a row's Unblock leaves it on the Undo
    // button that names the removed site (Space there brings the row back, with the keyboard
    // on its button), and once that removal's hold ends, on the next row's button (the last
    // row's when it was the last, the entry field when none).
    void focusStaysWhereTheUserWas()
    {
        // Three sites, so that the removals below can cover a row with one after it, the last row
        // of several and the only row left.
        m_fixture->sandbox().store(QStringList{QStringLiteral("a.example"),
                                               QStringLiteral("b.example"),
                                               QStringLiteral("c.example")},
                                   BlockList::storageKey());
        startSignedIn();
        QVERIFY(!ui.find(QStringLiteral("signOutButton"))->property("highlighted").toBool());

        // The Tab reason makes this count as keyboard focus, as if the user had tabbed here, which
        // Qt Quick Controls treats differently from focus by mouse.
        ui.find(QStringLiteral("historyButton"))->forceActiveFocus(Qt::TabFocusReason);
        QTest::keyClick(ui.window(), Qt::Key_Space);
        QTRY_VERIFY(ui.shown(QStringLiteral("historyView")));
        QTest::keyClick(ui.window(), Qt::Key_Escape);
        QTRY_VERIFY(!ui.shown(QStringLiteral("historyView")));
        QCOMPARE(focused(), QStringLiteral("historyButton"));
        // No focus call this time: the history opens again only if Escape truly gave the keyboard
        // back to the button.
        QTest::keyClick(ui.window(), Qt::Key_Space);
        QTRY_VERIFY(ui.shown(QStringLiteral("historyView")));
        QTest::keyClick(ui.window(), Qt::Key_Escape);
        QTRY_VERIFY(!ui.shown(QStringLiteral("historyView")));

        completeTodaysGoals();
        const QString b = QStringLiteral("b.example");
        QTRY_VERIFY(unblockButtonOf(b));
        unblockButtonOf(b)->forceActiveFocus(Qt::TabFocusReason);
        QTest::keyClick(ui.window(), Qt::Key_Space);
        QTRY_VERIFY_WITH_TIMEOUT(!ui.rows(QStringLiteral("siteList")).contains(b), 15000);
        // The removal is still on hold here, as start() set a long undo time, so Undo stays for
        // the checks that follow.
        QTRY_COMPARE(focused(), QStringLiteral("undoButton"));
        QAccessibleInterface *undo =
            QAccessible::queryAccessibleInterface(ui.find(QStringLiteral("undoButton")));
        QVERIFY(undo);
        QCOMPARE(undo->role(), QAccessible::Button);
        QCOMPARE(undo->text(QAccessible::Name), QStringLiteral("Undo"));
        // "Undo" alone does not say what would come back, so the description has to name the site.
        QCOMPARE(undo->text(QAccessible::Description),
                 QStringLiteral("b.example was removed from your list on every computer"));
        QAccessibleInterface *line =
            QAccessible::queryAccessibleInterface(ui.find(QStringLiteral("undoLine")));
        QVERIFY(line);
        // The alert role is what lets a screen reader announce the removal without the user moving
        // to the line.
        QCOMPARE(line->role(), QAccessible::AlertMessage);
        // Sent without moving the focus, so it reaches Undo only because the keyboard is already
        // there.
        QTest::keyClick(ui.window(), Qt::Key_Space);
        QTRY_VERIFY(ui.rows(QStringLiteral("siteList")).contains(b));
        QTRY_COMPARE(focused(), QStringLiteral("Unblock b.example"));
        QVERIFY(!ui.shown(QStringLiteral("undoLine")));

        // Each pair is the site to remove and the control that should have the keyboard
        // afterwards. From a, b, c: removing b leads to c, the next row; removing c, now the last,
        // leads back to a; removing a empties the list and leads to the entry field.
        const QList<std::pair<QString, QString>> steps{
            {QStringLiteral("b.example"), QStringLiteral("Unblock c.example")},
            {QStringLiteral("c.example"), QStringLiteral("Unblock a.example")},
            {QStringLiteral("a.example"), QStringLiteral("websiteField")},
        };
        for (const auto &[site, next] : steps) {
            QTRY_VERIFY(unblockButtonOf(site));
            unblockButtonOf(site)->forceActiveFocus(Qt::TabFocusReason);
            QTest::keyClick(ui.window(), Qt::Key_Space);
            QTRY_VERIFY_WITH_TIMEOUT(!ui.rows(QStringLiteral("siteList")).contains(site), 15000);
            QTRY_COMPARE(focused(), QStringLiteral("undoButton"));
            // Ends the hold at once in place of waiting out the undo time. The focus is checked on
            // Undo before this and on the next control after it, so the order matters.
            m_fixture->app->services->removalHold().commit();
            QTRY_COMPARE(focused(), next);
        }
        QVERIFY(ui.shown(QStringLiteral("emptyListLabel")));
    }

    void spaceClicksTheFocusedButton_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("method");
        QTest::newRow("Sign Up") << QStringLiteral("signUpButton")
                                 << QStringLiteral("Email / Password");
        QTest::newRow("Google") << QStringLiteral("googleButtonBox") << QStringLiteral("Google");
    }
    void spaceClicksTheFocusedButton()
    {
        QFETCH(QString, button);
        QFETCH(QString, method);
        start();
        // The fields are filled for the Google row too, so an email sign-up could also succeed
        // there. The sign-in method compared at the end is what proves that Space worked the
        // focused button.
        ui.type(QStringLiteral("emailField"), EmulatorSupport::uniqueEmail(QStringLiteral("key")));
        ui.type(QStringLiteral("passwordField"), QStringLiteral("secret12"));
        ui.find(button)->forceActiveFocus(Qt::TabFocusReason);
        QCOMPARE(focused(), button);
        QTest::keyClick(ui.window(), Qt::Key_Space);
        QTRY_VERIFY_WITH_TIMEOUT(ui.shown(QStringLiteral("mainScreen")), 15000);
        QCOMPARE(session().signInMethod(), method);
    }

    // The alert that Space on Sign In raises takes the keyboard: its OK has the focus.
    void theAlertTakesTheKeyboard_data()
    {
        QTest::addColumn<int>("key");
        QTest::newRow("Space presses OK") << int(Qt::Key_Space);
        QTest::newRow("Escape") << int(Qt::Key_Escape);
    }
    void theAlertTakesTheKeyboard()
    {
        QFETCH(int, key);
        start();
        // An address nobody has signed up with, so Sign In fails and raises the alert.
        ui.type(QStringLiteral("emailField"), EmulatorSupport::uniqueEmail(QStringLiteral("key")));
        ui.type(QStringLiteral("passwordField"), QStringLiteral("secret12"));
        ui.find(QStringLiteral("signInButton"))->forceActiveFocus(Qt::TabFocusReason);
        QTest::keyClick(ui.window(), Qt::Key_Space);
        QTRY_VERIFY_WITH_TIMEOUT(alertShown(), 15000);
        QTRY_COMPARE(focused(), QStringLiteral("alertOkButton"));
        QTest::keyClick(ui.window(), Qt::Key(key));
        QTRY_VERIFY(!alertShown());
        QVERIFY(ui.shown(QStringLiteral("signInScreen")));
        // The keyboard is back where it was.
        QCOMPARE(focused(), QStringLiteral("signInButton"));
    }

    // No button is a default button: Return or Enter in a field sends nothing.
    void returnInTheSignInFieldsStartsNothing_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<int>("key");
        QTest::newRow("Return in Email") << QStringLiteral("emailField") << int(Qt::Key_Return);
        QTest::newRow("Enter in Email") << QStringLiteral("emailField") << int(Qt::Key_Enter);
        QTest::newRow("Return in Password")
            << QStringLiteral("passwordField") << int(Qt::Key_Return);
        QTest::newRow("Enter in Password") << QStringLiteral("passwordField") << int(Qt::Key_Enter);
    }
    void returnInTheSignInFieldsStartsNothing()
    {
        QFETCH(QString, field);
        QFETCH(int, key);
        start();
        // A new address: a sign-up would succeed, a sign-in would fail; either shows.
        ui.type(QStringLiteral("emailField"), EmulatorSupport::uniqueEmail(QStringLiteral("ret")));
        ui.type(QStringLiteral("passwordField"), QStringLiteral("secret12"));
        // Typing left the keyboard in the password field, so the Email rows need it moved back
        // before the key is sent.
        ui.find(field)->forceActiveFocus();
        // Made after the start and the typing, right before the key, so that lines from those
        // steps are not counted against it.
        ConsoleLineCapture console;
        QTest::keyClick(ui.window(), Qt::Key(key));
        // Long enough for a request to the emulator to come back.
        QTest::qWait(500);
        // Together these rule out either outcome of a request: a success would change the screen
        // and the account, a failure would leave an alert or an error message.
        QVERIFY(ui.shown(QStringLiteral("signInScreen")));
        QVERIFY(!alertShown());
        QCOMPARE(session().errorMessage(), QString());
        QCOMPARE(console.lines, QStringList());
        QVERIFY(!m_fixture->app->services->accounts().currentAccount());
        QCOMPARE(focused(), field);
    }
};

QTEST_MAIN(TestAccessibility)
#include "tst_accessibility.moc"
