// SPDX-FileCopyrightText: 2026 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "AppHarness.h"
#include "LocalDays.h"
#include "TcpStandIn.h"
#include "cloud/FirebaseAuthError.h"
#include "goals/GoalHistory.h"

#include <QAbstractItemModelTester>
#include <QAccessible>
#include <QLocale>
#include <QQuickItem>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

#include <algorithm>
#include <memory>

// Runs the history view of the main screen against a running app and an emulated Firestore, and
// checks what the user sees: squares, colours, accessible names, positions, streak texts and the
// error line. Each test function gets a new fixture from init(). It then calls start() to sign up
// and open the window, seeds day documents under the returned account id, and calls openHistory(),
// which waits for the read to end. Documents have to be seeded before openHistory() to be part of
// that first read; later ones show after a sync.
Q_IMPORT_QML_PLUGIN(TarnwickPlugin)

namespace {

// Firestore's REST format wraps each value in an object named after its type, so true becomes
// {"allGoalsComplete": {"booleanValue": true}}.
QJsonObject goalsField(bool complete)
{
    return {{QStringLiteral("allGoalsComplete"),
             QJsonObject{{QStringLiteral("booleanValue"), complete}}}};
}

// The object name by which a day's square is found, such as day-2025-03-05 for m_today.
QString squareName(QDate day)
{
    return QStringLiteral("day-") + day.toString(Qt::ISODate);
}

} // namespace

// The history view of the real main screen, over the real services and the Firestore
// emulator, on a clock set to Wednesday 5 March 2025: the weeks shown run from Monday
// 16 December 2024.
class TestHistoryView : public QObject
{
    Q_OBJECT

private:
    const QDate m_today{2025, 3, 5};
    std::unique_ptr<AppFixture> m_fixture;
    std::unique_ptr<QAbstractItemModelTester> m_tester;
    QuickDriver ui;

    // Signs up a new account and shows its main screen; the account id, or empty.
    QString start()
    {
        AppServices::Options options = m_fixture->sandbox().options(m_fixture->consenting());
        // Captures the date by value, so the clock stands at 10:00 on m_today however long the
        // test runs.
        options.clock = [today = m_today] { return QDateTime(today, QTime(10, 0)); };
        options.cycleLockPath = m_fixture->filePath(QStringLiteral("cycle.lock"));
        m_fixture->app = std::make_unique<RunningApp>(options);
        // Attached before sign-up, so the model's changes are checked from then on, and a broken
        // model rule is reported as a failure of the running test.
        m_tester = std::make_unique<QAbstractItemModelTester>(
            &history(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        if (!m_fixture->app->signUp(EmulatorSupport::uniqueEmail(QStringLiteral("history"))))
            return {};
        QQuickWindow *window = m_fixture->app->openWindow();
        if (!window)
            return {};
        ui.setWindow(window);
        return m_fixture->app->accountId();
    }

    GoalHistory &history() const { return m_fixture->app->services->goalHistory(); }

    static bool seed(const QString &uid, QDate day, bool complete)
    {
        return EmulatorSupport::putDocument(goalDocumentPath(uid, day), goalsField(complete));
    }

    // Opens the view from the main screen and waits for its read.
    void openHistory()
    {
        QTRY_VERIFY_WITH_TIMEOUT(ui.shown(QStringLiteral("historyButton")), 15000);
        ui.click(QStringLiteral("historyButton"));
        QTRY_VERIFY(ui.shown(QStringLiteral("historyView")));
        // Loading also ends when the read fails, which failedReadSaysWhy() relies on.
        QTRY_VERIFY_WITH_TIMEOUT(!history().loading(), 15000);
    }

    // Null for a day outside the weeks shown.
    QQuickItem *square(QDate day) const { return ui.find(squareName(day)); }
    // The day must be one of those shown, since the square is used without a null check.
    bool filled(QDate day) const { return square(day)->property("complete").toBool(); }
    static QString accessibleName(QQuickItem *item)
    {
        QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(item);
        // The placeholder tells an item with no accessible interface from one whose name is empty.
        return accessible ? accessible->text(QAccessible::Name) : QStringLiteral("<none>");
    }
    // Looks only among the square's own children, because other squares hold a hidden item of the
    // same name.
    QQuickItem *outline(QDate day) const
    {
        const QList<QQuickItem *> children = square(day)->childItems();
        for (QQuickItem *child : children)
            if (child->objectName() == QLatin1String("todayOutline"))
                return child;
        return nullptr;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        countDaysInLocalTime();
        // The expected names, such as "28 February", depend on English words with the day before
        // the month.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom));
        TARNWICK_REQUIRE_EMULATORS();
    }

    void init()
    {
        m_fixture = std::make_unique<AppFixture>();
        QVERIFY(m_fixture->isValid());
    }

    void cleanup()
    {
        // The tester watches a model that belongs to the app's services, so it goes before the
        // app, and the app goes before the fixture that holds it.
        m_tester.reset();
        m_fixture->app.reset();
        m_fixture.reset();
    }

    void calendarShowsTheRecordsOfTheWeeks()
    {
        const QString uid = start();
        QVERIFY(!uid.isEmpty());
        // Six days across the end of February up to yesterday; nine in January; refusals.
        for (QDate day(2025, 2, 27); day < m_today; day = day.addDays(1))
            QVERIFY(seed(uid, day, true));
        for (QDate day(2025, 1, 20); day <= QDate(2025, 1, 28); day = day.addDays(1))
            QVERIFY(seed(uid, day, true));
        // A document that says false, unlike 26 February, which has no document at all; both must
        // read as not complete.
        QVERIFY(seed(uid, QDate(2025, 1, 29), false));
        QVERIFY(seed(uid, QDate(2024, 12, 15), true)); // the Sunday before the weeks shown

        openHistory();
        QVERIFY(!ui.shown(QStringLiteral("syncButton")));
        const QList<QQuickItem *> cells = ui.find(QStringLiteral("historyGrid"))->childItems();
        // Counts by name, so that other children of the grid are left out. From 16 December to 5
        // March there are 16 + 31 + 28 + 5 = 80 days, so no square stands for a day after today.
        QCOMPARE(std::count_if(cells.cbegin(), cells.cend(),
                               [](QQuickItem *cell) {
                                   return cell->objectName().startsWith(QLatin1String("day-"));
                               }),
                 80);

        const QDate lastOfFebruary(2025, 2, 28);
        QVERIFY(filled(lastOfFebruary));
        QVERIFY(filled(QDate(2025, 3, 1)));
        QVERIFY(filled(QDate(2025, 1, 20)));
        QVERIFY(!filled(QDate(2025, 1, 29)));
        QVERIFY(!filled(QDate(2025, 2, 26)));
        QVERIFY(!filled(m_today));
        QVERIFY(!square(QDate(2024, 12, 15)));
        QCOMPARE(
            square(lastOfFebruary)->property("color").value<QColor>(),
            ui.find(QStringLiteral("historyView"))->property("completeColour").value<QColor>());
        QVERIFY(square(QDate(2025, 1, 29))->property("color").value<QColor>() !=
                square(lastOfFebruary)->property("color").value<QColor>());

        QCOMPARE(accessibleName(square(lastOfFebruary)),
                 QStringLiteral("28 February: goals complete"));
        QCOMPARE(accessibleName(square(QDate(2025, 1, 29))),
                 QStringLiteral("29 January: goals not complete"));
        QCOMPARE(accessibleName(square(QDate(2025, 2, 26))),
                 QStringLiteral("26 February: goals not complete"));
        QCOMPARE(accessibleName(square(m_today)),
                 QStringLiteral("5 March, today: goals not complete"));

        // Only today is outlined.
        QVERIFY(outline(m_today) && outline(m_today)->isVisible());
        QVERIFY(outline(lastOfFebruary) && !outline(lastOfFebruary)->isVisible());
        QCOMPARE(ui.findVisible(QStringLiteral("todayOutline")).size(), 1);

        // Columns are weeks from Monday 16 December, rows weekdays from Monday.
        const qreal step = square(QDate(2024, 12, 17))->y() - square(QDate(2024, 12, 16))->y();
        QVERIFY(step > 0);
        QCOMPARE(square(QDate(2024, 12, 16))->position(), QPointF(0, 0));
        // Monday 3 March is 77 days, or 11 full weeks, after 16 December, and Wednesday is two
        // rows below Monday. The same step serves both directions, so the squares are spaced
        // equally across and down.
        QCOMPARE(square(m_today)->position(), QPointF(11 * step, 2 * step));

        // 27 February to 4 March. Today is not complete yet, and that does not end the streak.
        QCOMPARE(ui.text(QStringLiteral("currentStreakValue")), QStringLiteral("6 days"));
        // 20 to 28 January, ended by the false document of the 29th.
        QCOMPARE(ui.text(QStringLiteral("bestStreakValue")), QStringLiteral("9 days"));
        QVERIFY(!ui.shown(QStringLiteral("historyErrorLine")));

        ui.click(QStringLiteral("historyBackButton"));
        // Waits until the view no longer exists, not just until it is hidden.
        QTRY_VERIFY(!ui.find(QStringLiteral("historyView")));
        QVERIFY(ui.shown(QStringLiteral("syncButton")));
    }

    // Another window, or the new day's check, syncs while the view is open.
    void openViewFollowsASync()
    {
        const QString uid = start();
        QVERIFY(!uid.isEmpty());
        QVERIFY(seed(uid, m_today.addDays(-1), true));
        openHistory();
        QCOMPARE(ui.text(QStringLiteral("currentStreakValue")), QStringLiteral("1 day"));

        // Written straight to the emulator, so the app learns of it only by reading again.
        QVERIFY(seed(uid, m_today, true));
        m_fixture->app->services->dailyCycle().syncGoals();

        // The sync finishes through the event loop, so the square is polled; the texts below are
        // then compared at once.
        QTRY_VERIFY_WITH_TIMEOUT(filled(m_today), 15000);
        QCOMPARE(accessibleName(square(m_today)), QStringLiteral("5 March, today: goals complete"));
        QCOMPARE(ui.text(QStringLiteral("currentStreakValue")), QStringLiteral("2 days"));
        QCOMPARE(ui.text(QStringLiteral("bestStreakValue")), QStringLiteral("2 days"));
    }

    void failedReadSaysWhy()
    {
        DroppingServer dropping;
        // Set before start(), which builds the app from the sandbox's options. Only the Firestore
        // endpoint is replaced, so sign-up still succeeds and the history read is what fails.
        m_fixture->sandbox().writeConfig(
            {{QStringLiteral("firestoreEndpoint"),
              QStringLiteral("http://%1/v1").arg(dropping.hostAndPort())}});
        QVERIFY(!start().isEmpty());

        openHistory();

        QVERIFY(ui.shown(QStringLiteral("historyErrorLine")));
        QCOMPARE(ui.text(QStringLiteral("historyErrorLine")),
                 QStringLiteral("The history could not be read: ") +
                     FirebaseAuthError::networkErrorText());
        QCOMPARE(ui.text(QStringLiteral("currentStreakValue")), QStringLiteral("0 days"));
        // Shows that the app did reach the replaced endpoint.
        QVERIFY(dropping.connections > 0);

        ui.window()->requestActivate();
        // The window needs to be active for the Escape key to reach the item with focus.
        QVERIFY(QTest::qWaitForWindowActive(ui.window()));
        QTest::keyClick(ui.window(), Qt::Key_Escape);
        QTRY_VERIFY(!ui.find(QStringLiteral("historyView")));
        QVERIFY(ui.shown(QStringLiteral("syncButton")));
    }
};

// The test functions are found through the class's meta-object, whose code comes from the moc file
// included below.
QTEST_MAIN(TestHistoryView)
#include "tst_historyview.moc"
