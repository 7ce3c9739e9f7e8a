// SPDX-FileCopyrightText: 2027 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "AppHarness.h"
#include "InMemorySecretStore.h"
#include "PrivateSessionBus.h"
#include "app/DesktopColorScheme.h"

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDir>
#include <QGuiApplication>
#include <QPalette>
#include <QQuickItem>
#include <QQuickWindow>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

#include <algorithm>
#include <cmath>
#include <memory>

Q_IMPORT_QML_PLUGIN(TarnwickPlugin)

// The desktop portal's settings as a desktop without a full portal would serve them: only
// org.freedesktop.portal.Settings, on the test's own session bus. With readOneKnown false
// it answers as a portal of the interface's first version, which knows Read only.
class PortalSettings : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")

public:
    PortalSettings(uint colorScheme, bool readOneKnown)
        : m_colorScheme(colorScheme), m_readOneKnown(readOneKnown)
    {}

    void change(uint colorScheme)
    {
        m_colorScheme = colorScheme;
        Q_EMIT SettingChanged(QStringLiteral("org.freedesktop.appearance"),
                              QStringLiteral("color-scheme"),
                              QDBusVariant(QVariant::fromValue(colorScheme)));
    }

public Q_SLOTS:
    QDBusVariant ReadOne(const QString &settingNamespace, const QString &key)
    {
        if (!m_readOneKnown) {
            sendErrorReply(QDBusError::UnknownMethod, QStringLiteral("No such method ReadOne"));
            return {};
        }
        return value(settingNamespace, key);
    }
    QDBusVariant Read(const QString &settingNamespace, const QString &key)
    {
        // The first version's answer: the value in one more variant.
        const QDBusVariant inner = value(settingNamespace, key);
        return QDBusVariant(QVariant::fromValue(inner));
    }

Q_SIGNALS:
    void SettingChanged(const QString &settingNamespace, const QString &key,
                        const QDBusVariant &value);

private:
    QDBusVariant value(const QString &settingNamespace, const QString &key)
    {
        if (settingNamespace != QLatin1String("org.freedesktop.appearance") ||
            key != QLatin1String("color-scheme")) {
            sendErrorReply(QStringLiteral("org.freedesktop.portal.Error.NotFound"),
                           QStringLiteral("Requested setting not found"));
            return {};
        }
        return QDBusVariant(QVariant::fromValue(m_colorScheme));
    }

    uint m_colorScheme;
    bool m_readOneKnown;
};

// The main screen's layout as a user meets it with the mouse and the keyboard, in light and
// dark, over the real services and the emulators, on a session bus of the test's own where
// a stand-in serves the desktop portal's settings.
class TestMainLayout : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<PrivateSessionBus> m_bus;
    std::unique_ptr<AppFixture> m_fixture;
    std::unique_ptr<PortalSettings> m_portal;
    std::optional<QDBusConnection> m_portalBus;
    QuickDriver ui;
    InMemorySecretStore m_secrets;

    // The portal's name on the test's bus, owned by a connection of its own, as the
    // desktop's portal would own it.
    void servePortal(uint colorScheme, bool readOneKnown = true)
    {
        m_portalBus = QDBusConnection::connectToBus(m_bus->address(), QStringLiteral("portal"));
        QVERIFY(m_portalBus->isConnected());
        m_portal = std::make_unique<PortalSettings>(colorScheme, readOneKnown);
        QVERIFY(m_portalBus->registerObject(
            QStringLiteral("/org/freedesktop/portal/desktop"), m_portal.get(),
            QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals));
        QVERIFY(m_portalBus->registerService(QStringLiteral("org.freedesktop.portal.Desktop")));
    }
    void stopPortal()
    {
        if (!m_portalBus)
            return;
        m_portalBus->unregisterService(QStringLiteral("org.freedesktop.portal.Desktop"));
        m_portalBus->unregisterObject(QStringLiteral("/org/freedesktop/portal/desktop"));
        QDBusConnection::disconnectFromBus(QStringLiteral("portal"));
        m_portalBus.reset();
        m_portal.reset();
    }

    // Signed in, in a window of `size`, with `goals` goals today and `sites` listed.
    void startSignedIn(QSize size, int goals, int sites = 0, bool keyring = false)
    {
        QStringList list;
        for (int i = 0; i < sites; ++i)
            list << QStringLiteral("site%1.example").arg(i, 2, 10, QLatin1Char('0'));
        if (sites > 0)
            m_fixture->sandbox().store(list, BlockList::storageKey());
        AppServices::Options options = m_fixture->sandbox().options(m_fixture->consenting());
        // The session kept as a keyring would keep it: the screen shows no keyring line.
        if (keyring)
            options.secretStore = &m_secrets;
        m_fixture->app = std::make_unique<RunningApp>(options);
        ui.setWindow(m_fixture->app->openWindow());
        QVERIFY(ui.window());
        QVERIFY(m_fixture->app->signUp(EmulatorSupport::uniqueEmail(QStringLiteral("layout"))));
        QTRY_VERIFY(ui.shown(QStringLiteral("mainScreen")));
        DailyGoals &daily = m_fixture->app->services->dailyGoals();
        QCOMPARE(QCoro::waitFor(daily.loadToday()), QString());
        for (int i = 1; i <= goals; ++i)
            QCOMPARE(QCoro::waitFor(daily.add(QStringLiteral("Goal %1").arg(i))), QString());
        ui.window()->resize(size);
        QTRY_COMPARE(ui.window()->contentItem()->size().toSize().width(), size.width());
        QTRY_COMPARE(ui.findVisible(QStringLiteral("goalCheckBox")).size(), goals);
        QTRY_VERIFY_WITH_TIMEOUT(!m_fixture->app->services->dailyCycle().running(), 15000);
        // The first frame is shown by now, and the portal was asked after it.
        QTest::qWait(200);
    }

    QQuickItem *goalBox(const QString &title) const
    {
        for (QQuickItem *box : ui.findVisible(QStringLiteral("goalCheckBox")))
            if (box->property("text").toString() == title)
                return box;
        return nullptr;
    }
    QList<QQuickItem *> goalRows() const
    {
        QList<QQuickItem *> rows = ui.findVisible(QStringLiteral("goalRow"));
        std::sort(rows.begin(), rows.end(),
                  [](QQuickItem *a, QQuickItem *b) { return a->y() < b->y(); });
        return rows;
    }
    static QRectF sceneRect(QQuickItem *item)
    {
        return item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
    }
    // The part of the goal list that shows rows.
    QRectF goalViewport() const
    {
        QQuickItem *scroll = ui.find(QStringLiteral("goalScroll"));
        const qreal top = scroll->property("topPadding").toReal();
        return scroll->mapRectToScene(QRectF(0, top, scroll->property("availableWidth").toReal(),
                                             scroll->property("availableHeight").toReal()));
    }
    bool wholyInView(QQuickItem *item) const
    {
        return item && goalViewport().adjusted(-0.5, -0.5, 0.5, 0.5).contains(sceneRect(item));
    }
    QPointF scenePosition(const QString &name) const
    {
        return ui.find(name)->mapToScene(QPointF(0, 0));
    }
    QQuickItem *focusedItem() const { return ui.window()->activeFocusItem(); }

    // Relative luminance and contrast ratio as WCAG 2 defines them.
    static double luminance(const QColor &colour)
    {
        const auto channel = [](double c) {
            return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * channel(colour.redF()) + 0.7152 * channel(colour.greenF()) +
               0.0722 * channel(colour.blueF());
    }
    static double contrast(const QColor &a, const QColor &b)
    {
        const double la = luminance(a);
        const double lb = luminance(b);
        return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
    }
    QColor windowColour() const
    {
        return ui.window()->property("palette").value<QPalette>().color(QPalette::Window);
    }

    // The site rows read as the goal rows do, on the window (every other one shaded a
    // little), and their names stand out of them.
    void verifySiteRowsReadable()
    {
        QList<QQuickItem *> rows = ui.findVisible(QStringLiteral("siteRow"));
        QVERIFY(rows.size() >= 2);
        const QColor window = windowColour();
        for (QQuickItem *row : rows) {
            const QColor drawn = row->property("background")
                                     .value<QQuickItem *>()
                                     ->property("color")
                                     .value<QColor>();
            const double alpha = drawn.alphaF();
            const QColor fill =
                QColor::fromRgbF(drawn.redF() * alpha + window.redF() * (1 - alpha),
                                 drawn.greenF() * alpha + window.greenF() * (1 - alpha),
                                 drawn.blueF() * alpha + window.blueF() * (1 - alpha));
            QVERIFY2(contrast(fill, window) < 1.5, qPrintable(fill.name()));
            QQuickItem *name = nullptr;
            for (QQuickItem *label : ui.findVisible(QStringLiteral("siteName")))
                if (row->isAncestorOf(label))
                    name = label;
            QVERIFY(name);
            const QColor text = name->property("color").value<QColor>();
            QVERIFY2(contrast(text, fill) >= 7, qPrintable(text.name() + " on " + fill.name()));
        }
    }

    // Each row of the goal list as tall as it needs, and the list showing whole rows only,
    // as it stands after its rows came (scrolled to the newest).
    void verifyRowsWhole()
    {
        const QRectF viewport = goalViewport();
        const QList<QQuickItem *> rows = goalRows();
        QVERIFY(!rows.isEmpty());
        for (QQuickItem *row : rows) {
            const QString title = row->property("title").toString();
            QVERIFY2(row->height() >= row->implicitHeight() - 0.5, qPrintable(title));
            for (QQuickItem *child : row->childItems())
                if (child->isVisible() && child->implicitHeight() > 0)
                    QVERIFY2(child->height() >= child->implicitHeight() - 0.5 &&
                                 sceneRect(row)
                                     .adjusted(-0.5, -0.5, 0.5, 0.5)
                                     .contains(sceneRect(child)),
                             qPrintable(title + QLatin1Char('/') + child->objectName()));
            const QRectF at = sceneRect(row);
            const bool inside = viewport.adjusted(-0.5, -0.5, 0.5, 0.5).contains(at);
            const bool outside =
                at.top() >= viewport.bottom() - 0.5 || at.bottom() <= viewport.top() + 0.5;
            QVERIFY2(inside || outside,
                     qPrintable(title + QStringLiteral(" is cut by the list's edge")));
        }
    }

private Q_SLOTS:
    void initTestCase()
    {
        TARNWICK_START_APP_TESTS();
        m_bus = std::make_unique<PrivateSessionBus>();
        QVERIFY(!m_bus->address().isEmpty());
        // Before anything in this process reaches for the session bus.
        qputenv("DBUS_SESSION_BUS_ADDRESS", m_bus->address().toUtf8());
    }

    void init()
    {
        m_fixture = std::make_unique<AppFixture>();
        QVERIFY(m_fixture->isValid());
    }

    void cleanup()
    {
        m_fixture->app.reset();
        stopPortal();
        m_fixture.reset();
    }

    // Eight goals in the window's first size: a lasting scroll bar says there are more,
    // Tab reaches each one in view, the count stands beside the heading, and the list shows
    // whole rows.
    void eightGoalsAreAllReachable()
    {
        startSignedIn(QSize(640, 600), 8);
        QQuickItem *bar = ui.find(QStringLiteral("goalScrollBar"));
        QVERIFY(bar);
        QVERIFY(bar->isVisible());
        QCOMPARE(bar->property("policy").toInt(), int(Qt::ScrollBarAlwaysOn));
        QVERIFY(bar->property("size").toReal() < 1);
        // The bar has its own column: no Remove lies under it.
        for (QQuickItem *button : ui.findVisible(QStringLiteral("removeGoalButton")))
            QVERIFY(!sceneRect(button).intersects(sceneRect(bar)));
        verifyRowsWhole();
        if (QTest::currentTestFailed())
            return;

        QCOMPARE(ui.text(QStringLiteral("goalsTitle")), QStringLiteral("Today's Goals"));
        QCOMPARE(ui.text(QStringLiteral("goalsCount")), QStringLiteral("· 0 of 8 done"));
        ui.click(goalBox(QStringLiteral("Goal 8")));
        QTRY_COMPARE_WITH_TIMEOUT(ui.text(QStringLiteral("goalsCount")),
                                  QStringLiteral("· 1 of 8 done"), 15000);
        // Beside the heading, on its line.
        QQuickItem *title = ui.find(QStringLiteral("goalsTitle"));
        QQuickItem *count = ui.find(QStringLiteral("goalsCount"));
        QVERIFY(sceneRect(count).left() >= sceneRect(title).right());
        QVERIFY(qAbs(sceneRect(count).center().y() - sceneRect(title).center().y()) < 2);

        // From the goal field on, Tab goes through every goal, each in view when it has
        // the keyboard.
        ui.window()->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(ui.window()));
        ui.find(QStringLiteral("goalField"))->forceActiveFocus(Qt::TabFocusReason);
        QStringList reached;
        for (int i = 0; i < 20 && reached.size() < 8; ++i) {
            QTest::keyClick(ui.window(), Qt::Key_Tab);
            QQuickItem *focused = focusedItem();
            if (focused && focused->objectName() == QLatin1String("goalCheckBox")) {
                const QString goal = focused->property("text").toString();
                QTRY_VERIFY2(wholyInView(focused), qPrintable(goal));
                reached << goal;
            }
        }
        QCOMPARE(reached.size(), 8);
        QCOMPARE(reached.last(), QStringLiteral("Goal 8"));
    }

    // A goal added in the window comes into view below the others, and the count follows.
    void aNewGoalComesIntoView()
    {
        startSignedIn(QSize(640, 600), 8);
        // Scrolled back to the first goals, as a user reading from the top would.
        ui.find(QStringLiteral("goalScroll"))
            ->property("contentItem")
            .value<QQuickItem *>()
            ->setProperty("contentY", 0);
        QVERIFY(!wholyInView(goalBox(QStringLiteral("Goal 8"))));
        ui.type(QStringLiteral("goalField"), QStringLiteral("Goal 9"));
        ui.pressReturn();
        QTRY_VERIFY_WITH_TIMEOUT(wholyInView(goalBox(QStringLiteral("Goal 9"))), 15000);
        QCOMPARE(ui.text(QStringLiteral("goalsCount")), QStringLiteral("· 0 of 9 done"));
        QTRY_COMPARE(ui.text(QStringLiteral("goalField")), QString());
    }

    // The entry fields and their buttons stay under the pointer when the first goal and
    // the first site arrive.
    void fieldsStayPutWhenTheFirstGoalAndSiteArrive()
    {
        startSignedIn(QSize(640, 600), 0);
        const QStringList fields{QStringLiteral("goalField"), QStringLiteral("addGoalButton"),
                                 QStringLiteral("websiteField"),
                                 QStringLiteral("addWebsiteButton")};
        QList<QPointF> before;
        for (const QString &field : fields)
            before << scenePosition(field);

        ui.type(QStringLiteral("goalField"), QStringLiteral("Walk"));
        ui.click(QStringLiteral("addGoalButton"));
        QTRY_VERIFY_WITH_TIMEOUT(goalBox(QStringLiteral("Walk")), 15000);
        QTRY_VERIFY_WITH_TIMEOUT(!m_fixture->app->services->dailyCycle().running(), 15000);
        QTest::qWait(100);
        for (int i = 0; i < fields.size(); ++i)
            QCOMPARE(scenePosition(fields.at(i)), before.at(i));

        ui.type(QStringLiteral("websiteField"), QStringLiteral("news.example"));
        ui.click(QStringLiteral("addWebsiteButton"));
        QTRY_VERIFY_WITH_TIMEOUT(ui.shown(QStringLiteral("siteList")), 15000);
        QTRY_VERIFY(ui.shown(QStringLiteral("browserHintLine")));
        QTRY_VERIFY_WITH_TIMEOUT(!m_fixture->app->services->dailyCycle().running(), 15000);
        QTest::qWait(100);
        for (int i = 0; i < fields.size(); ++i)
            QCOMPARE(scenePosition(fields.at(i)), before.at(i));
    }

    // Only the box and its title tick a goal: a click further along the row, where the
    // row is empty, changes nothing.
    void onlyTheBoxAndItsTitleTickAGoal()
    {
        startSignedIn(QSize(640, 600), 2);
        QQuickItem *box = goalBox(QStringLiteral("Goal 1"));
        QQuickItem *row = goalRows().first();
        QQuickItem *remove = row->findChild<QQuickItem *>(QStringLiteral("removeGoalButton"));
        const QRectF rowRect = sceneRect(row);
        const QPointF empty(rowRect.right() - 20, rowRect.center().y());
        QVERIFY(!sceneRect(box).contains(empty) && !sceneRect(remove).contains(empty));
        QTest::mouseClick(ui.window(), Qt::LeftButton, {}, empty.toPoint());
        QTest::qWait(500);
        QVERIFY(!box->property("checked").toBool());
        QVERIFY(!m_fixture->app->services->dailyGoals().saving());

        // On the title's last letters it ticks.
        const QRectF boxRect = sceneRect(box);
        QTest::mouseClick(ui.window(), Qt::LeftButton, {},
                          QPointF(boxRect.right() - 3, boxRect.center().y()).toPoint());
        QTRY_VERIFY_WITH_TIMEOUT(box->property("checked").toBool(), 15000);
    }

    // Each goal's Remove stands beside its title, in a wide window too.
    void removeStandsBesideItsGoal_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::newRow("640 x 600") << QSize(640, 600);
        QTest::newRow("1400 x 1000") << QSize(1400, 1000);
    }
    void removeStandsBesideItsGoal()
    {
        QFETCH(QSize, size);
        startSignedIn(size, 2);
        for (QQuickItem *row : goalRows()) {
            auto *box = row->findChild<QQuickItem *>(QStringLiteral("goalCheckBox"));
            auto *remove = row->findChild<QQuickItem *>(QStringLiteral("removeGoalButton"));
            auto *label = box->property("contentItem").value<QQuickItem *>();
            const qreal textEnd =
                label
                    ->mapToScene(QPointF(label->property("leftPadding").toReal() +
                                             label->property("contentWidth").toReal(),
                                         0))
                    .x();
            const qreal gap = sceneRect(remove).left() - textEnd;
            QVERIFY2(gap >= 0 && gap < 24, qPrintable(QString::number(gap)));
        }
    }

    // Sign Out is filled (prominent) in a colour of its own, not the highlight colour that
    // the focus ring uses, and the ring shows only with the keyboard on it. The screen's
    // parts stand 20 px apart.
    void signOutIsProminentAndPartsStandApart()
    {
        startSignedIn(QSize(640, 600), 3, 5);
        QQuickItem *signOut = ui.find(QStringLiteral("signOutButton"));
        auto *background = signOut->property("background").value<QQuickItem *>();
        const QColor fill = background->property("color").value<QColor>();
        const QPalette palette = ui.window()->property("palette").value<QPalette>();
        QVERIFY(fill.alphaF() > 0.5);
        QVERIFY(contrast(fill, palette.color(QPalette::Window)) > 2);
        QVERIFY(fill.rgb() != palette.color(QPalette::Highlight).rgb());
        QVERIFY(!signOut->property("highlighted").toBool());
        auto *ring = signOut->findChild<QQuickItem *>(QStringLiteral("focusRing"));
        QVERIFY(ring);
        QVERIFY(!ring->isVisible());
        ui.window()->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(ui.window()));
        ui.find(QStringLiteral("historyButton"))->forceActiveFocus(Qt::TabFocusReason);
        QTest::keyClick(ui.window(), Qt::Key_Tab);
        QCOMPARE(focusedItem(), signOut);
        QVERIFY(ring->isVisible());
        QTest::keyClick(ui.window(), Qt::Key_Tab);
        QVERIFY(!ring->isVisible());

        const auto gap = [&](const QString &upper, const QString &lower) {
            return sceneRect(ui.find(lower)).top() - sceneRect(ui.find(upper)).bottom();
        };
        QCOMPARE(gap(QStringLiteral("accountPart"), QStringLiteral("dayPart")), 20.0);
        QCOMPARE(gap(QStringLiteral("dayPart"), QStringLiteral("goalsSection")), 20.0);
        // The site part opens with its heading; its lines stand close under it.
        QCOMPARE(gap(QStringLiteral("goalsSection"), QStringLiteral("sitesPart")), 20.0);
        QCOMPARE(gap(QStringLiteral("sitesPart"), QStringLiteral("siteList")), 8.0);
    }

    // Escape closes the File menu opened under the pointer, and File no longer looks open.
    void fileIsNotHighlightedAfterEscape()
    {
        startSignedIn(QSize(640, 600), 0);
        auto *menu = ui.window()->findChild<QObject *>(QStringLiteral("fileMenu"));
        QQuickItem *bar = ui.window()->property("menuBar").value<QQuickItem *>();
        QQuickItem *file = nullptr;
        QVERIFY(QMetaObject::invokeMethod(bar, "itemAt", Q_RETURN_ARG(QQuickItem *, file),
                                          Q_ARG(int, 0)));
        QVERIFY(file);
        // As on a desktop with a pointer: the offscreen platform turns hover effects off.
        file->setProperty("hoverEnabled", true);
        ui.window()->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(ui.window()));
        const QPoint centre = sceneRect(file).center().toPoint();
        QTest::mouseMove(ui.window(), centre);
        QTRY_VERIFY(file->property("hovered").toBool());
        QTest::mouseClick(ui.window(), Qt::LeftButton, {}, centre);
        QTRY_VERIFY(menu->property("opened").toBool());
        QVERIFY(file->property("highlighted").toBool());

        QTest::keyClick(ui.window(), Qt::Key_Escape);
        QTRY_VERIFY(!menu->property("visible").toBool());
        QTRY_VERIFY(!file->property("highlighted").toBool());
        QTest::mouseMove(ui.window(), QPoint(centre.x(), 300));
        QTest::qWait(50);
        QVERIFY(!file->property("highlighted").toBool());
    }

    // The windows follow the desktop portal's colour scheme, read after the first frame
    // (its first version's Read, too) and as it changes: dark with every goal row whole and
    // readable boxes and titles; back to the desktop's colours when the desktop changes.
    void windowsFollowTheDesktopsColourScheme_data()
    {
        QTest::addColumn<bool>("portal");
        QTest::addColumn<uint>("scheme");
        QTest::addColumn<bool>("readOneKnown");
        QTest::addColumn<bool>("dark");
        QTest::newRow("prefers dark") << true << 1u << true << true;
        QTest::newRow("prefers dark, first version") << true << 1u << false << true;
        QTest::newRow("prefers light") << true << 2u << true << false;
        QTest::newRow("no preference") << true << 0u << true << false;
        QTest::newRow("no portal") << false << 0u << true << false;
    }
    void windowsFollowTheDesktopsColourScheme()
    {
        QFETCH(bool, portal);
        QFETCH(uint, scheme);
        QFETCH(bool, readOneKnown);
        QFETCH(bool, dark);
        const QColor desktopWindow = QGuiApplication::palette().color(QPalette::Window);
        if (portal)
            servePortal(scheme, readOneKnown);
        startSignedIn(QSize(640, 600), 8, 3);
        const DesktopColorScheme *colorScheme = m_fixture->app->application->colorScheme();
        QVERIFY(colorScheme);
        QTRY_COMPARE(colorScheme->prefersDark(), dark);
        QTest::qWait(portal ? 0 : int(DesktopColorScheme::readTimeLimit.count()) / 4);
        QCOMPARE(colorScheme->prefersDark(), dark);
        QTRY_COMPARE(windowColour().lightnessF() < 0.5, dark);
        verifySiteRowsReadable();
        if (QTest::currentTestFailed())
            return;
        if (!dark) {
            QCOMPARE(windowColour(), desktopWindow);
            return;
        }
        verifyRowsWhole();
        if (QTest::currentTestFailed())
            return;
        // The newest, in view.
        QQuickItem *box = goalBox(QStringLiteral("Goal 8"));
        QVERIFY(wholyInView(box));
        auto *indicator = box->property("indicator").value<QQuickItem *>();
        auto *label = box->property("contentItem").value<QQuickItem *>();
        const QColor boxFill = indicator->property("color").value<QColor>();
        QVERIFY2(contrast(boxFill, windowColour()) >= 2,
                 qPrintable(QString::number(contrast(boxFill, windowColour()))));
        QVERIFY(contrast(label->property("color").value<QColor>(), windowColour()) >= 7);
        // The lasting scroll bar can be seen on it.
        auto *handle =
            ui.find(QStringLiteral("goalScrollBar"))->property("contentItem").value<QQuickItem *>();
        const QColor drawn = handle->property("color").value<QColor>();
        const qreal opacity = handle->opacity();
        const QColor blended =
            QColor::fromRgbF(drawn.redF() * opacity + windowColour().redF() * (1 - opacity),
                             drawn.greenF() * opacity + windowColour().greenF() * (1 - opacity),
                             drawn.blueF() * opacity + windowColour().blueF() * (1 - opacity));
        QVERIFY2(contrast(blended, windowColour()) >= 3,
                 qPrintable(QString::number(contrast(blended, windowColour()))));
        ui.click(box);
        QTRY_VERIFY_WITH_TIMEOUT(box->property("checked").toBool(), 15000);
        QVERIFY(contrast(indicator->property("checkMarkColor").value<QColor>(), boxFill) >= 4.5);

        // The desktop turns light again.
        m_portal->change(2);
        QTRY_COMPARE(windowColour(), desktopWindow);
        m_portal->change(1);
        QTRY_VERIFY(windowColour().lightnessF() < 0.5);
    }

    // With TARNWICK_SHOTS_DIR set: the main screen with 8 goals and 30 sites at 640 x 600
    // and 1400 x 1000, light and dark, saved there as PNG files.
    void savesScreenshots()
    {
        const QString directory = qEnvironmentVariable("TARNWICK_SHOTS_DIR");
        if (directory.isEmpty())
            QSKIP("TARNWICK_SHOTS_DIR is not set");
        QVERIFY(QDir().mkpath(directory));
        servePortal(2);
        startSignedIn(QSize(640, 600), 8, 30, true);
        QCOMPARE(QCoro::waitFor(m_fixture->app->services->dailyGoals().setDone(1, true)),
                 QString());
        QCOMPARE(QCoro::waitFor(m_fixture->app->services->dailyGoals().setDone(4, true)),
                 QString());
        for (const bool dark : {false, true}) {
            m_portal->change(dark ? 1 : 2);
            QTRY_COMPARE(windowColour().lightnessF() < 0.5, dark);
            for (const QSize size : {QSize(640, 600), QSize(1400, 1000)}) {
                ui.window()->resize(size);
                QTRY_COMPARE(ui.window()->contentItem()->size().toSize(), size);
                // Past the scroll bars' fading.
                QTest::qWait(1000);
                const QString name =
                    QStringLiteral("%1/main-%2x%3-%4.png")
                        .arg(directory)
                        .arg(size.width())
                        .arg(size.height())
                        .arg(dark ? QStringLiteral("dark") : QStringLiteral("light"));
                QVERIFY2(ui.window()->grabWindow().save(name), qPrintable(name));
            }
        }
    }
};

QTEST_MAIN(TestMainLayout)
#include "tst_mainlayout.moc"
