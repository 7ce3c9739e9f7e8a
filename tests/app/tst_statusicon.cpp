// SPDX-FileCopyrightText: 2027 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "AppHarness.h"
#include "InMemorySecretStore.h"
#include "PrivateSessionBus.h"
#include "VirtualDisplay.h"
#include "app/StatusIconHost.h"
#include "app/StatusIconModel.h"

#include <QCryptographicHash>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusVariant>
#include <QGuiApplication>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QtQml/qqmlextensionplugin.h>

#include <functional>
#include <memory>

Q_IMPORT_QML_PLUGIN(TarnwickPlugin)

namespace {

const QString watcherPath = QStringLiteral("/StatusNotifierWatcher");
const QString itemInterface = QStringLiteral("org.kde.StatusNotifierItem");
const QString menuInterface = QStringLiteral("com.canonical.dbusmenu");
constexpr int dbusTimeout = 15000;

// A real desktop panel from Debian: lxqt-panel with its status notifier plugin alone,
// which keeps the bus's org.kde.StatusNotifierWatcher and hosts the icons it lists.
class Panel
{
public:
    Panel()
    {
        QDir dir(m_dir.path());
        QFile config(dir.filePath(QStringLiteral("panel.conf")));
        if (config.open(QIODevice::WriteOnly))
            config.write("[General]\n__userfile__=true\n"
                         "panels=panel1\n\n"
                         "[panel1]\nplugins=statusnotifier\nposition=Bottom\ndesktop=0\n\n"
                         "[statusnotifier]\nalignment=Right\ntype=statusnotifier\n");
        config.close();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // Its own settings, apart from the user's.
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"),
                           dir.filePath(QStringLiteral("config")));
        m_process.setProcessEnvironment(environment);
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.setStandardOutputFile(QProcess::nullDevice());
        m_process.start(QStringLiteral("lxqt-panel"), {QStringLiteral("-c"), config.fileName()});
    }
    ~Panel() { stop(); }
    Panel(const Panel &) = delete;
    Panel &operator=(const Panel &) = delete;

    bool started() { return m_process.waitForStarted(); }
    void stop()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.terminate();
        if (!m_process.waitForFinished(5000)) {
            m_process.kill();
            m_process.waitForFinished();
        }
    }

private:
    QTemporaryDir m_dir;
    QProcess m_process;
};

// One entry of the icon's menu as a panel draws it: "Open Tarnwick", "-" for a separator,
// "[ ] Walk" for an unticked check box; " (disabled)" after one that takes no click.
struct MenuEntry
{
    int id = 0;
    QString text;
};

// What a panel reads of the icon, over a connection of the test's own to the same bus:
// the watcher's list, the item's properties and its D-Bus menu.
class PanelSide
{
public:
    explicit PanelSide(const QString &address)
        : m_bus(QDBusConnection::connectToBus(address, QStringLiteral("panel-side")))
    {}
    ~PanelSide() { QDBusConnection::disconnectFromBus(QStringLiteral("panel-side")); }

    bool connected() const { return m_bus.isConnected(); }

    // Without blocking: the item answers from this same thread.
    QDBusMessage call(const QDBusMessage &message) const
    {
        QDBusPendingCall pending = m_bus.asyncCall(message, dbusTimeout);
        if (!QTest::qWaitFor([&] { return pending.isFinished(); }, dbusTimeout + 1000))
            return {};
        return pending.reply();
    }
    QVariant property(const QString &service, const QString &path, const QString &interface,
                      const QString &name) const
    {
        QDBusMessage get = QDBusMessage::createMethodCall(
            service, path, QStringLiteral("org.freedesktop.DBus.Properties"),
            QStringLiteral("Get"));
        get << interface << name;
        const QDBusMessage reply = call(get);
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
            return {};
        return reply.arguments().first().value<QDBusVariant>().variant();
    }

    bool hostRegistered() const
    {
        return property(StatusIconHost::watcherService(), watcherPath,
                        StatusIconHost::watcherService(),
                        QStringLiteral("IsStatusNotifierHostRegistered"))
            .toBool();
    }

    // The service of the item that this process registered with the watcher; empty while
    // there is none.
    QString ourItem() const
    {
        const QStringList items = property(StatusIconHost::watcherService(), watcherPath,
                                           StatusIconHost::watcherService(),
                                           QStringLiteral("RegisteredStatusNotifierItems"))
                                      .toStringList();
        for (const QString &item : items) {
            const QString service = item.section(QLatin1Char('/'), 0, 0);
            QDBusMessage pid = QDBusMessage::createMethodCall(
                QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                QStringLiteral("org.freedesktop.DBus"),
                QStringLiteral("GetConnectionUnixProcessID"));
            pid << service;
            const QDBusMessage reply = call(pid);
            if (!reply.arguments().isEmpty() &&
                reply.arguments().first().toLongLong() == QCoreApplication::applicationPid())
                return service;
        }
        return {};
    }

    QVariant itemProperty(const QString &service, const QString &name) const
    {
        return property(service, QStringLiteral("/StatusNotifierItem"), itemInterface, name);
    }

    // ToolTip is (icon name, icon pixmaps, title, text): the title is the line.
    QString toolTip(const QString &service) const
    {
        const QVariant value = itemProperty(service, QStringLiteral("ToolTip"));
        if (!value.canConvert<QDBusArgument>())
            return QStringLiteral("<no tooltip>");
        const QDBusArgument tip = value.value<QDBusArgument>();
        QString iconName, title, text;
        tip.beginStructure();
        tip >> iconName;
        skipPixmaps(tip);
        tip >> title >> text;
        tip.endStructure();
        return text.isEmpty() ? title : title + QLatin1Char('|') + text;
    }

    // The icon as the panel draws it: every size's ARGB data, hashed; empty without one.
    QByteArray iconPixmaps(const QString &service) const
    {
        const QVariant value = itemProperty(service, QStringLiteral("IconPixmap"));
        if (!value.canConvert<QDBusArgument>())
            return {};
        const QDBusArgument pixmaps = value.value<QDBusArgument>();
        QCryptographicHash hash(QCryptographicHash::Sha256);
        bool any = false;
        pixmaps.beginArray();
        while (!pixmaps.atEnd()) {
            int width = 0, height = 0;
            QByteArray data;
            pixmaps.beginStructure();
            pixmaps >> width >> height >> data;
            pixmaps.endStructure();
            any = any || (width > 0 && !data.isEmpty());
            hash.addData(data);
        }
        pixmaps.endArray();
        return any ? hash.result() : QByteArray();
    }

    QList<MenuEntry> menu(const QString &service) const
    {
        const QString path =
            itemProperty(service, QStringLiteral("Menu")).value<QDBusObjectPath>().path();
        QDBusMessage get = QDBusMessage::createMethodCall(service, path, menuInterface,
                                                          QStringLiteral("GetLayout"));
        get << 0 << -1 << QStringList();
        const QDBusMessage reply = call(get);
        QList<MenuEntry> entries;
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 2)
            return entries;
        // (id, properties, children); the root is the menu itself.
        const QDBusArgument root = reply.arguments().at(1).value<QDBusArgument>();
        int id = 0;
        QVariantMap properties;
        root.beginStructure();
        root >> id >> properties;
        root.beginArray();
        while (!root.atEnd()) {
            QDBusVariant child;
            root >> child;
            entries.append(entry(child.variant().value<QDBusArgument>()));
        }
        root.endArray();
        root.endStructure();
        return entries;
    }

    static QStringList texts(const QList<MenuEntry> &entries)
    {
        QStringList texts;
        for (const MenuEntry &entry : entries)
            texts << entry.text;
        return texts;
    }

    // The id of the entry that reads `text`, or -1.
    static int idOf(const QList<MenuEntry> &entries, const QString &text)
    {
        for (const MenuEntry &entry : entries)
            if (entry.text == text)
                return entry.id;
        return -1;
    }

    // A click on the entry, as the panel sends it.
    bool click(const QString &service, int id) const
    {
        const QString path =
            itemProperty(service, QStringLiteral("Menu")).value<QDBusObjectPath>().path();
        QDBusMessage event =
            QDBusMessage::createMethodCall(service, path, menuInterface, QStringLiteral("Event"));
        event << id << QStringLiteral("clicked") << QVariant::fromValue(QDBusVariant(0)) << uint(0);
        return id >= 0 && call(event).type() == QDBusMessage::ReplyMessage;
    }
    // A click on the icon itself.
    bool activate(const QString &service) const
    {
        QDBusMessage activate =
            QDBusMessage::createMethodCall(service, QStringLiteral("/StatusNotifierItem"),
                                           itemInterface, QStringLiteral("Activate"));
        activate << 0 << 0;
        return call(activate).type() == QDBusMessage::ReplyMessage;
    }

private:
    static void skipPixmaps(const QDBusArgument &argument)
    {
        argument.beginArray();
        while (!argument.atEnd()) {
            int width = 0, height = 0;
            QByteArray data;
            argument.beginStructure();
            argument >> width >> height >> data;
            argument.endStructure();
        }
        argument.endArray();
    }

    static MenuEntry entry(const QDBusArgument &argument)
    {
        MenuEntry entry;
        QVariantMap properties;
        argument.beginStructure();
        argument >> entry.id >> properties;
        argument.beginArray();
        while (!argument.atEnd()) {
            QDBusVariant grandchild;
            argument >> grandchild;
        }
        argument.endArray();
        argument.endStructure();

        if (properties.value(QStringLiteral("type")).toString() == QLatin1String("separator")) {
            entry.text = QStringLiteral("-");
            return entry;
        }
        // dbusmenu's mnemonic is one underscore; two stand for one.
        QString label = properties.value(QStringLiteral("label")).toString();
        label.replace(QLatin1String("__"), QStringLiteral("\x01"));
        label.remove(QLatin1Char('_'));
        label.replace(QLatin1Char('\x01'), QLatin1Char('_'));
        if (properties.value(QStringLiteral("toggle-type")).toString() ==
            QLatin1String("checkmark"))
            label.prepend(properties.value(QStringLiteral("toggle-state")).toInt() == 1
                              ? QStringLiteral("[x] ")
                              : QStringLiteral("[ ] "));
        if (!properties.value(QStringLiteral("enabled"), true).toBool())
            label += QStringLiteral(" (disabled)");
        if (!properties.value(QStringLiteral("visible"), true).toBool())
            label += QStringLiteral(" (hidden)");
        entry.text = label;
        return entry;
    }

    QDBusConnection m_bus;
};

const QStringList openMenu{QStringLiteral("Open Tarnwick"), QStringLiteral("-")};
const QStringList closingMenu{QStringLiteral("-"), QStringLiteral("Sync"),
                              QStringLiteral("Quit Tarnwick")};

} // namespace

// The status icon in a real panel (lxqt-panel on an X display and a session bus of the
// test's own), over the real services and the emulators: what the panel reads of it, and
// what its menu does. The administrator's prompt is a stand-in that consents.
class TestStatusIcon : public QObject
{
    Q_OBJECT

public:
    explicit TestStatusIcon(const QString &busAddress) : m_busAddress(busAddress) {}

private:
    QString m_busAddress;
    std::unique_ptr<PanelSide> m_panelSide;
    std::unique_ptr<AppFixture> m_fixture;
    std::unique_ptr<InMemorySecretStore> m_secrets;
    std::unique_ptr<Panel> m_panel;

    AppServices::Options options() const
    {
        AppServices::Options options = m_fixture->sandbox().options(m_fixture->consenting());
        options.secretStore = m_secrets.get();
        options.cycleLockPath = m_fixture->filePath(QStringLiteral("cycle.lock"));
        // Only the menu's Sync reads the record again here.
        options.recordFollowInterval = std::chrono::hours(1);
        return options;
    }

    void startPanel()
    {
        m_panel = std::make_unique<Panel>();
        QVERIFY(m_panel->started());
        QTRY_VERIFY_WITH_TIMEOUT(m_panelSide->hostRegistered(), dbusTimeout);
    }

    // The item this process shows in the panel, once the panel lists it.
    QString waitForOurItem() const
    {
        QString service;
        if (!QTest::qWaitFor([&] { return !(service = m_panelSide->ourItem()).isEmpty(); },
                             dbusTimeout))
            qWarning("the panel lists no item of this process");
        return service;
    }

    QStringList menuTexts(const QString &service) const
    {
        return PanelSide::texts(m_panelSide->menu(service));
    }

private Q_SLOTS:
    void initTestCase()
    {
        TARNWICK_START_APP_TESTS();
        QVERIFY(!m_busAddress.isEmpty());
        QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
        m_panelSide = std::make_unique<PanelSide>(m_busAddress);
        QVERIFY(m_panelSide->connected());
    }

    void init()
    {
        m_fixture = std::make_unique<AppFixture>();
        QVERIFY(m_fixture->isValid());
        m_secrets = std::make_unique<InMemorySecretStore>();
    }

    void cleanup()
    {
        m_fixture->app.reset();
        m_panel.reset();
        m_secrets.reset();
        m_fixture.reset();
    }

    // No panel hosts icons: nothing is shown, nothing breaks, and closing the last window
    // quits as it always did.
    void withoutAPanelTheLastWindowQuits()
    {
        m_fixture->app = std::make_unique<RunningApp>(options());
        QQuickWindow *window = m_fixture->app->openWindow();
        QVERIFY(window);
        QTest::qWait(500);
        QVERIFY(!m_fixture->app->application->statusIcon().shown());
        QVERIFY(!m_fixture->app->application->statusIcon().model());
        QSignalSpy ready(m_fixture->app->application.get(), &TarnwickApplication::readyToQuit);

        QCOMPARE(AppHarness::runUntilQuit([&] { window->close(); }), 0);
        QCOMPARE(ready.count(), 1);
    }

    // A panel that starts after the window shows the icon; its tooltip and menu follow the
    // day, and its menu ticks goals (the last tick unblocking the list) and syncs as the
    // window does.
    void theIconShowsTheDayAndItsMenuActs()
    {
        m_fixture->app = std::make_unique<RunningApp>(options());
        QQuickWindow *window = m_fixture->app->openWindow();
        QVERIFY(window);
        QTest::qWait(500);
        QVERIFY(!m_fixture->app->application->statusIcon().shown());

        startPanel();
        const QString item = waitForOurItem();
        QVERIFY(!item.isEmpty());
        QTRY_VERIFY(m_fixture->app->application->statusIcon().shown());
        QTRY_COMPARE(m_panelSide->toolTip(item), QStringLiteral("Not signed in · no sites listed"));
        const QStringList signedOutMenu =
            openMenu + QStringList{QStringLiteral("-"), QStringLiteral("Sync (disabled)"),
                                   QStringLiteral("Quit Tarnwick")};
        QCOMPARE(menuTexts(item), signedOutMenu);

        QVERIFY(m_fixture->app->signUp(EmulatorSupport::uniqueEmail(QStringLiteral("statusicon"))));
        DailyGoals &goals = m_fixture->app->services->dailyGoals();
        QTRY_VERIFY_WITH_TIMEOUT(goals.day().isValid() && !goals.loading(), 15000);
        for (const QString &title : {QStringLiteral("Walk"), QStringLiteral("Read & note_it")})
            QCOMPARE(QCoro::waitFor(goals.add(title)), QString());
        QVERIFY(QCoro::waitFor(
            m_fixture->app->services->blockList().addSite(QStringLiteral("news.example"), true)));
        QCOMPARE(m_fixture->sandbox().hosts(),
                 Sandbox::hostsWith({QStringLiteral("news.example")}));
        QTRY_COMPARE_WITH_TIMEOUT(m_panelSide->toolTip(item),
                                  QStringLiteral("0 of 2 goals done · 1 site blocked"), 15000);
        const QList<MenuEntry> twoOpen = m_panelSide->menu(item);
        const QStringList twoOpenMenu =
            openMenu +
            QStringList{QStringLiteral("[ ] Walk"), QStringLiteral("[ ] Read & note_it")} +
            closingMenu;
        QCOMPARE(PanelSide::texts(twoOpen), twoOpenMenu);
        const QByteArray blockedIcon = m_panelSide->iconPixmaps(item);
        QVERIFY(!blockedIcon.isEmpty());

        // A click ticks the goal, through the window's own path: the server takes it.
        QVERIFY(m_panelSide->click(item, PanelSide::idOf(twoOpen, QStringLiteral("[ ] Walk"))));
        QTRY_VERIFY_WITH_TIMEOUT(!goals.saving() && goals.goals().value(0).done, 15000);
        QVERIFY(!goals.goals().value(1).done);
        QVERIFY(goals.record().goals.value(0).done);
        QTRY_COMPARE(m_panelSide->toolTip(item),
                     QStringLiteral("1 of 2 goals done · 1 site blocked"));
        const QStringList oneOpenMenu =
            openMenu + QStringList{QStringLiteral("[ ] Read & note_it")} + closingMenu;
        QTRY_COMPARE(menuTexts(item), oneOpenMenu);

        // Another computer unticks it: Sync brings that here as the window's Sync does.
        QVERIFY(AppHarness::recordElsewhere(
            m_fixture->app->accountId(),
            {{QStringLiteral("Walk"), false}, {QStringLiteral("Read & note_it"), false}}));
        QVERIFY(m_panelSide->click(
            item, PanelSide::idOf(m_panelSide->menu(item), QStringLiteral("Sync"))));
        QTRY_COMPARE_WITH_TIMEOUT(m_panelSide->toolTip(item),
                                  QStringLiteral("0 of 2 goals done · 1 site blocked"), 15000);
        QTRY_COMPARE(menuTexts(item), twoOpenMenu);

        // The last tick completes the day, and the unblock follows that click.
        for (const QString &title :
             {QStringLiteral("[ ] Walk"), QStringLiteral("[ ] Read & note_it")}) {
            QVERIFY(m_panelSide->click(item, PanelSide::idOf(m_panelSide->menu(item), title)));
            QTRY_VERIFY_WITH_TIMEOUT(!goals.saving() && !menuTexts(item).contains(title), 15000);
        }
        QVERIFY(goals.record().recordComplete);
        QTRY_COMPARE_WITH_TIMEOUT(m_fixture->sandbox().hosts(), Sandbox::baseHosts, 15000);
        QTRY_COMPARE_WITH_TIMEOUT(m_panelSide->toolTip(item),
                                  QStringLiteral("All 2 goals done · 1 site unblocked"), 15000);
        const QStringList noneOpenMenu = openMenu + closingMenu;
        QCOMPARE(menuTexts(item), noneOpenMenu);
        QTRY_VERIFY(!m_panelSide->iconPixmaps(item).isEmpty() &&
                    m_panelSide->iconPixmaps(item) != blockedIcon);
    }

    // With the icon in the panel, closing the last window leaves Tarnwick running there:
    // the File menu says so, the icon opens a window again (and raises one that is open
    // rather than opening another), and its Quit ends the application.
    void withTheIconClosingTheLastWindowKeepsRunning()
    {
        startPanel();
        m_fixture->app = std::make_unique<RunningApp>(options());
        // Nothing of the icon before the first frame.
        QTest::qWait(300);
        QVERIFY(!m_fixture->app->application->statusIcon().model());
        QVERIFY(m_panelSide->ourItem().isEmpty());

        QQuickWindow *window = m_fixture->app->openWindow();
        QVERIFY(window);
        const QString item = waitForOurItem();
        QVERIFY(!item.isEmpty());
        QTRY_VERIFY(m_fixture->app->application->statusIcon().shown());
        auto *closeWindow = window->findChild<QObject *>(QStringLiteral("closeWindowAction"));
        QVERIFY(closeWindow);
        QCOMPARE(closeWindow->property("toolTip").toString(),
                 QStringLiteral("Tarnwick keeps running in the panel; its icon opens a window "
                                "again."));

        QSignalSpy ready(m_fixture->app->application.get(), &TarnwickApplication::readyToQuit);
        QMetaObject::invokeMethod(closeWindow, "trigger");
        QTRY_VERIFY(m_fixture->app->application->windows().isEmpty());
        QTest::qWait(500);
        QCOMPARE(ready.count(), 0);
        QVERIFY(!m_fixture->app->application->quitting());
        QCOMPARE(m_panelSide->ourItem(), item);

        const QList<MenuEntry> menu = m_panelSide->menu(item);
        QVERIFY(m_panelSide->click(item, PanelSide::idOf(menu, QStringLiteral("Open Tarnwick"))));
        QTRY_COMPARE(m_fixture->app->application->windows().size(), 1);
        QQuickWindow *reopened = m_fixture->app->application->windows().first();
        QVERIFY(QTest::qWaitForWindowExposed(reopened));
        // Again, and a click on the icon itself: the same window comes to the front.
        QVERIFY(m_panelSide->click(item, PanelSide::idOf(menu, QStringLiteral("Open Tarnwick"))));
        QVERIFY(m_panelSide->activate(item));
        QTest::qWait(300);
        QCOMPARE(m_fixture->app->application->windows(), QList<QQuickWindow *>{reopened});
        QVERIFY(reopened->isVisible());

        QCOMPARE(AppHarness::runUntilQuit([&] {
                     m_panelSide->click(item,
                                        PanelSide::idOf(menu, QStringLiteral("Quit Tarnwick")));
                 }),
                 0);
        QCOMPARE(ready.count(), 1);
        QVERIFY(m_fixture->app->application->windows().isEmpty());
    }

    // Running in the panel alone, the panel goes: a panel that restarts in time shows the
    // icon again; one that stays away leaves no way to reach Tarnwick, which then quits.
    void thePanelGoingAway_data()
    {
        QTest::addColumn<bool>("comesBack");
        QTest::newRow("restarted") << true;
        QTest::newRow("gone") << false;
    }
    void thePanelGoingAway()
    {
        QFETCH(bool, comesBack);
        startPanel();
        AppServices::Options shortWait = options();
        shortWait.panelGoneWait = comesBack ? std::chrono::seconds(20) : std::chrono::seconds(2);
        m_fixture->app = std::make_unique<RunningApp>(shortWait);
        QQuickWindow *window = m_fixture->app->openWindow();
        QVERIFY(window);
        QVERIFY(!waitForOurItem().isEmpty());
        QTRY_VERIFY(m_fixture->app->application->statusIcon().shown());
        window->close();
        QTRY_VERIFY(m_fixture->app->application->windows().isEmpty());
        QSignalSpy ready(m_fixture->app->application.get(), &TarnwickApplication::readyToQuit);

        m_panel->stop();
        QTRY_VERIFY(!m_fixture->app->application->statusIcon().shown());
        if (comesBack) {
            startPanel();
            QVERIFY(!waitForOurItem().isEmpty());
            QTRY_VERIFY(m_fixture->app->application->statusIcon().shown());
            QVERIFY(!m_fixture->app->application->quitting());
            QCOMPARE(ready.count(), 0);
        } else {
            QCOMPARE(AppHarness::runUntilQuit([] {}), 0);
            QCOMPARE(ready.count(), 1);
        }
    }

    // The tooltip's other lines, which the panel shows as they are made.
    void toolTipLines_data()
    {
        QTest::addColumn<bool>("read");
        QTest::addColumn<int>("done");
        QTest::addColumn<int>("total");
        QTest::addColumn<int>("list");
        QTest::addColumn<int>("sites");
        QTest::addColumn<bool>("reading");
        QTest::addColumn<bool>("tickWaiting");
        QTest::addColumn<QString>("line");
        const int blocked = int(DayStatus::List::Blocked);
        const int unblocked = int(DayStatus::List::Unblocked);
        const int empty = int(DayStatus::List::Empty);
        QTest::newRow("some done") << true << 3 << 5 << blocked << 12 << false << false
                                   << QStringLiteral("3 of 5 goals done · 12 sites blocked");
        QTest::newRow("all done, unblocked")
            << true << 5 << 5 << unblocked << 12 << false << false
            << QStringLiteral("All 5 goals done · 12 sites unblocked");
        QTest::newRow("one goal, one site") << true << 0 << 1 << blocked << 1 << false << false
                                            << QStringLiteral("0 of 1 goal done · 1 site blocked");
        QTest::newRow("the one goal done")
            << true << 1 << 1 << unblocked << 1 << false << false
            << QStringLiteral("Today's goal is done · 1 site unblocked");
        QTest::newRow("no goals, no sites")
            << true << 0 << 0 << empty << 0 << false << false
            << QStringLiteral("No goals for today · no sites listed");
        QTest::newRow("first read under way")
            << false << 0 << 0 << blocked << 2 << true << false
            << QStringLiteral("Reading today's goals… · 2 sites blocked");
        QTest::newRow("not read") << false << 0 << 0 << blocked << 2 << false << false
                                  << QStringLiteral("Today's goals not read · 2 sites blocked");
        QTest::newRow("a tick waits")
            << true << 1 << 2 << blocked << 2 << false << true
            << QStringLiteral(
                   "1 of 2 goals done · 2 sites blocked · a tick waits for a connection");
    }
    void toolTipLines()
    {
        QFETCH(bool, read);
        QFETCH(int, done);
        QFETCH(int, total);
        QFETCH(int, list);
        QFETCH(int, sites);
        QFETCH(bool, reading);
        QFETCH(bool, tickWaiting);
        QFETCH(QString, line);
        DayStatus status;
        status.goalsRead = read;
        status.goalsDone = done;
        status.goalsTotal = total;
        status.list = DayStatus::List(list);
        status.sites = sites;
        QCOMPARE(StatusIconModel::toolTipText(status, reading, tickWaiting), line);
    }
};

int main(int argc, char **argv)
{
    // The panel and the application meet on an X display, a session bus and a runtime
    // folder of the test's own, set before anything in this process reaches for them.
    VirtualDisplay display;
    PrivateSessionBus bus;
    QTemporaryDir runtime;
    if (display.name().isEmpty() || !runtime.isValid()) {
        qCritical("Xvfb did not start, or no runtime folder");
        return 1;
    }
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    qputenv("DISPLAY", display.name().toUtf8());
    qputenv("DBUS_SESSION_BUS_ADDRESS", bus.address().toUtf8());
    qputenv("QT_QPA_PLATFORM", "xcb");
    QGuiApplication application(argc, argv);
    TestStatusIcon test(bus.address());
    return QTest::qExec(&test, argc, argv);
}

#include "tst_statusicon.moc"
