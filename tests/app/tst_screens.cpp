#include "FakeGoalLookup.h"
#include "QuickDriver.h"
#include "RecordingSiteBlocker.h"
#include "accounts/AuthenticationViewModel.h"
#include "blocking/ContentView.h"
#include "base/ConsoleLine.h"
#include "InMemoryAccountService.h"
#include "storage/JsonPreferencesStore.h"
#include "services/PreferenceKeys.h"
#include "services/ServiceRegistry.h"

#include <QCoroQml>
#include <QGuiApplication>
#include <QPalette>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

#include <memory>

Q_IMPORT_QML_PLUGIN(TarnwickPlugin)

// Drives the real screens offscreen: the root view with its sign-in and main screens,
// over an in-memory account service and recorded hosts commands.
class TestScreens : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    std::unique_ptr<JsonPreferencesStore> m_prefs;
    std::unique_ptr<InMemoryAccountService> m_accounts;
    std::unique_ptr<RecordingSiteBlocker> m_blocker;
    std::unique_ptr<FakeGoalLookups> m_lookups;
    std::unique_ptr<QQmlEngine> m_engine;
    std::unique_ptr<QQuickWindow> m_window;
    QQuickItem *m_root = nullptr;

    void showRootView()
    {
        m_engine = std::make_unique<QQmlEngine>();
        m_engine->addImportPath(QStringLiteral("qrc:/"));
        QQmlComponent component(m_engine.get());
        component.setData("import QtQuick\nimport QtQuick.Controls\nimport Tarnwick\n"
                          "ApplicationWindow { width: 640; height: 560; visible: true\n"
                          "  MainView { objectName: 'mainView'; anchors.fill: parent } }",
                          QUrl(QStringLiteral("qrc:/test/Window.qml")));
        QObject *object = component.create();
        QVERIFY2(object, qPrintable(component.errorString()));
        m_window.reset(qobject_cast<QQuickWindow *>(object));
        QVERIFY(m_window);
        ui.setWindow(m_window.get());
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        m_root = m_window->findChild<QQuickItem *>(QStringLiteral("mainView"));
        QVERIFY(m_root);
    }

    AuthenticationViewModel *session() const
    {
        return m_root->property("authViewModel").value<AuthenticationViewModel *>();
    }
    QuickDriver ui;

    template <typename T = QQuickItem> T *find(const QString &name) const
    {
        return ui.find<T>(name);
    }
    QString text(const QString &name) const { return ui.text(name); }
    bool shown(const QString &name) const { return ui.shown(name); }
    void click(QQuickItem *item) { ui.click(item); }
    void type(const QString &field, const QString &typed) { ui.type(field, typed); }
    ContentView *contentView() const
    {
        QQuickItem *screen = find(QStringLiteral("contentViewScreen"));
        return screen ? screen->property("contentView").value<ContentView *>() : nullptr;
    }
    QColor resultColour() const
    {
        return find(QStringLiteral("resultLine"))->property("color").value<QColor>();
    }

private Q_SLOTS:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        QCoro::Qml::registerTypes();
    }

    void init()
    {
        m_prefs = std::make_unique<JsonPreferencesStore>(
            m_dir.filePath(QStringLiteral("%1.json").arg(QTest::currentTestFunction())));
        m_accounts = std::make_unique<InMemoryAccountService>();
        m_blocker = std::make_unique<RecordingSiteBlocker>();
        m_lookups = std::make_unique<FakeGoalLookups>();
        ServiceRegistry &registry = ServiceRegistry::instance();
        registry.preferences = m_prefs.get();
        registry.accounts = m_accounts.get();
        registry.siteBlocker = m_blocker.get();
        registry.goalLookups = m_lookups->factory();
        registry.google = nullptr;
    }

    void cleanup()
    {
        m_window.reset();
        m_engine.reset();
        m_root = nullptr;
    }

    void firstStartShowsTheSignInScreen()
    {
        m_prefs->setBool(true, PreferenceKeys::isLoggedIn); // plays no part in the choice
        showRootView();
        QVERIFY(shown(QStringLiteral("loginView")));
        QCOMPARE(text(QStringLiteral("title")), QStringLiteral("Login"));
        QCOMPARE(find(QStringLiteral("emailField"))->property("placeholderText").toString(),
                 QStringLiteral("Email"));
        QCOMPARE(find(QStringLiteral("passwordField"))->property("placeholderText").toString(),
                 QStringLiteral("Password"));
        QCOMPARE(find(QStringLiteral("passwordField"))->property("echoMode").toInt(),
                 2); // TextInput.Password
        QCOMPARE(text(QStringLiteral("signInButton")), QStringLiteral("Sign In with Email"));
        QCOMPARE(text(QStringLiteral("signUpButton")), QStringLiteral("Sign Up"));
        QVERIFY(!shown(QStringLiteral("successLine")));
        QCOMPARE(find(QStringLiteral("googleButtonBox"))->width(), 210.0);
        QCOMPARE(find(QStringLiteral("googleButtonBox"))->height(), 40.0);
        QCOMPARE(find(QStringLiteral("signInButton"))->width(), 200.0);
        QCOMPARE(find(QStringLiteral("signInButton"))->height(), 40.0);
    }

    void keptAccountGoesStraightToTheMainScreen()
    {
        m_accounts->setCurrentAccount(
            SignedInAccount{QStringLiteral("ann@example.com"), QStringLiteral("u1")});
        ConsoleLineCapture console;
        showRootView();
        QTRY_VERIFY(shown(QStringLiteral("contentViewScreen")));
        QVERIFY(!find(QStringLiteral("loginView")));
        QCOMPARE(text(QStringLiteral("accountLine")),
                 QStringLiteral("Signed in as: ann@example.com"));
        // Once from the sign-in screen's appearance, once from the main screen's.
        QTRY_COMPARE(console.lines.count(QStringLiteral("Signed in")), 2);
    }

    void failedSignInRaisesTheAlertAndKeepsTheFields()
    {
        showRootView();
        type(QStringLiteral("emailField"), QStringLiteral("nobody@example.com"));
        type(QStringLiteral("passwordField"), QStringLiteral("secret1"));
        // Return in a field starts nothing.
        QTest::keyClick(m_window.get(), Qt::Key_Return);
        QVERIFY(!find<QObject>(QStringLiteral("loginErrorAlert"))->property("visible").toBool());
        QCOMPARE(session()->errorMessage(), QString());

        click(find(QStringLiteral("signInButton")));
        QObject *alert = find<QObject>(QStringLiteral("loginErrorAlert"));
        QVERIFY(alert);
        QTRY_VERIFY(alert->property("visible").toBool());
        QCOMPARE(alert->property("title").toString(), QStringLiteral("Login Error"));
        QCOMPARE(alert->findChild<QObject *>(QStringLiteral("alertMessage"))
                     ->property("text")
                     .toString(),
                 QStringLiteral("There is no user record corresponding to this identifier. The "
                                "user may have been deleted."));

        QMetaObject::invokeMethod(alert, "accept");
        QTRY_VERIFY(!alert->property("visible").toBool());
        QCOMPARE(text(QStringLiteral("emailField")), QStringLiteral("nobody@example.com"));
        QCOMPARE(text(QStringLiteral("passwordField")), QStringLiteral("secret1"));
        QVERIFY(shown(QStringLiteral("loginView")));
    }

    void signUpLeadsToAFreshMainScreenAndSignOutBack()
    {
        m_prefs->setObject(QStringList{QStringLiteral("kept.com")},
                           PreferenceKeys::blockedWebsites);
        showRootView();
        type(QStringLiteral("emailField"), QStringLiteral("new@example.com"));
        type(QStringLiteral("passwordField"), QStringLiteral("secret12"));
        click(find(QStringLiteral("signUpButton")));
        QTRY_VERIFY(shown(QStringLiteral("contentViewScreen")));
        QVERIFY(!find<QObject>(QStringLiteral("loginErrorAlert")));
        QCOMPARE(contentView()->blockedWebsites(), QStringList{QStringLiteral("kept.com")});

        click(find(QStringLiteral("signOutButton")));
        QTRY_VERIFY(shown(QStringLiteral("loginView")));
        QCOMPARE(text(QStringLiteral("emailField")), QString());
        QCOMPARE(text(QStringLiteral("passwordField")), QString());
        QVERIFY(!find<QObject>(QStringLiteral("loginErrorAlert"))->property("visible").toBool());
    }

    void mainScreenStatusLines()
    {
        m_accounts->setCurrentAccount(SignedInAccount{std::nullopt, QStringLiteral("u1")});
        showRootView();
        QTRY_VERIFY(shown(QStringLiteral("contentViewScreen")));
        QCOMPARE(text(QStringLiteral("accountLine")), QStringLiteral("No user email available"));

        // Before any answer: not complete, and the result line reports success.
        QCOMPARE(text(QStringLiteral("goalLine")), QStringLiteral("Goals Not Yet Complete."));
        QCOMPARE(text(QStringLiteral("resultLine")), QStringLiteral("Websites Blocked"));
        QVERIFY(resultColour() != QColor(Qt::red));
        QVERIFY(shown(QStringLiteral("emptyListLabel")));
        QCOMPARE(text(QStringLiteral("emptyListLabel")), QStringLiteral("No websites blocked"));
        QVERIFY(find(QStringLiteral("emptyListLabel"))->property("font").value<QFont>().italic());
        QVERIFY(shown(QStringLiteral("websiteField")));
        QVERIFY(shown(QStringLiteral("addWebsiteButton")));

        // The appearance ran one lookup; false re-blocks, and a refusal turns the line red.
        QCOMPARE(m_lookups->created.size(), 1);
        m_lookups->answer(0, false);
        QCOMPARE(m_blocker->calls.size(), 1);
        m_blocker->complete(0, false);
        QCOMPARE(text(QStringLiteral("resultLine")),
                 QStringLiteral("Failed To Block Websites. Sync To Try Again"));
        QCOMPARE(resultColour(), QColor(Qt::red));

        click(find(QStringLiteral("syncButton")));
        QCOMPARE(m_lookups->created.size(), 2);
        m_lookups->answer(1, true);
        QCOMPARE(text(QStringLiteral("goalLine")), QStringLiteral("Goals Complete!"));
        // Switches to the unblock flag at once, before the unblock finishes.
        QCOMPARE(text(QStringLiteral("resultLine")), QStringLiteral("Websites Unblocked."));
        m_blocker->complete(1, false);
        QCOMPARE(text(QStringLiteral("resultLine")),
                 QStringLiteral("Websites Failed To Unblock. Sync To Try Again"));
        QCOMPARE(resultColour(), QColor(Qt::red));
    }

    void addingAndUnblockingFromTheList()
    {
        m_accounts->setCurrentAccount(
            SignedInAccount{QStringLiteral("a@b.c"), QStringLiteral("u1")});
        showRootView();
        QTRY_VERIFY(shown(QStringLiteral("contentViewScreen")));
        m_lookups->answer(0, false);
        m_blocker->complete(0, true);

        // Return in the entry field adds, like the button.
        type(QStringLiteral("websiteField"), QStringLiteral("www.news.com"));
        QTest::keyClick(m_window.get(), Qt::Key_Return);
        QCOMPARE(m_blocker->calls.size(), 2);
        QCOMPARE(m_blocker->calls[1].sites,
                 (QStringList{QStringLiteral("news.com"), QStringLiteral("www.news.com")}));
        m_blocker->complete(1, true);
        QCOMPARE(text(QStringLiteral("websiteField")), QString());

        type(QStringLiteral("websiteField"), QStringLiteral("video.com"));
        click(find(QStringLiteral("addWebsiteButton")));
        m_blocker->complete(2, true);
        QTRY_VERIFY(shown(QStringLiteral("siteList")));
        QVERIFY(!shown(QStringLiteral("emptyListLabel")));

        auto unblockButtons = [this] { return ui.findVisible(QStringLiteral("unblockButton")); };
        QCOMPARE(unblockButtons().size(), 0);

        // Goals complete: every row gets its button; one click unblocks that row's site.
        m_prefs->setObject(DayText::of(QDateTime::currentDateTime()),
                           PreferenceKeys::lastUnblockDate);
        click(find(QStringLiteral("syncButton")));
        m_lookups->answer(1, true);
        QTRY_COMPARE(unblockButtons().size(), 2);
        click(unblockButtons().first());
        QCOMPARE(m_blocker->calls.last().block, false);
        m_blocker->complete(m_blocker->calls.size() - 1, true);
        QCOMPARE(contentView()->blockedWebsites(), QStringList{QStringLiteral("video.com")});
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
        showRootView();
        QPalette palette = original;
        palette.setColor(QPalette::Window, window);
        QGuiApplication::setPalette(palette);
        QTRY_COMPARE(find(QStringLiteral("googlePill"))->property("color").value<QColor>(), pill);
        QCOMPARE(find(QStringLiteral("googleLabel"))->property("color").value<QColor>(), label);
        // The pill keeps its natural size inside the 210 x 40 box.
        QQuickItem *button = find(QStringLiteral("googleSignInButton"));
        QQuickItem *labelItem = find(QStringLiteral("googleLabel"));
        QVERIFY(button->height() < 40.5);
        QVERIFY(button->width() > labelItem->width() + 40);
        QGuiApplication::setPalette(original);
    }
};

QTEST_MAIN(TestScreens)
#include "tst_screens.moc"
