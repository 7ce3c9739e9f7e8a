// SPDX-FileCopyrightText: 2026 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "LocalDays.h"
#include "goals/DayWatcher.h"

#include <QSignalSpy>
#include <QTest>

#include <chrono>

using namespace std::chrono_literals;

// The local day as the clock says it, looked at on a short timer.
class TestDayWatcher : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { countDaysInLocalTime(); }

    void emitsOnceForEachChangeOfDay_data()
    {
        QTest::addColumn<QDateTime>("later");
        QTest::addColumn<QString>("newDay");
        const QDateTime start(QDate(2026, 3, 7), QTime(23, 59, 50));
        QTest::newRow("later the same day") << start.addSecs(5) << QString();
        QTest::newRow("past midnight") << start.addSecs(15) << QStringLiteral("03-08-26");
        // A resume from a suspend that lasted days.
        QTest::newRow("days later") << start.addDays(3) << QStringLiteral("03-10-26");
        // The clock was set back.
        QTest::newRow("the day before") << start.addDays(-1) << QStringLiteral("03-06-26");
    }
    void emitsOnceForEachChangeOfDay()
    {
        QFETCH(QDateTime, later);
        QFETCH(QString, newDay);
        QDateTime now(QDate(2026, 3, 7), QTime(23, 59, 50));
        DayWatcher watcher([&now] { return now; }, 10ms);
        QCOMPARE(watcher.day(), QStringLiteral("03-07-26"));
        QSignalSpy changed(&watcher, &DayWatcher::dayChanged);

        now = later;
        if (newDay.isEmpty()) {
            QTest::qWait(100);
            QCOMPARE(changed.count(), 0);
            return;
        }
        QTRY_COMPARE(changed.count(), 1);
        QCOMPARE(changed.first().first().toString(), newDay);
        QCOMPARE(watcher.day(), newDay);
        // Once per change, not on every look.
        QTest::qWait(100);
        QCOMPARE(changed.count(), 1);
    }
};

QTEST_GUILESS_MAIN(TestDayWatcher)
#include "tst_daywatcher.moc"
