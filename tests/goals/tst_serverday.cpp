// SPDX-FileCopyrightText: 2027 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "cloud/ServerClock.h"
#include "goals/ServerDay.h"
#include "goals/SystemTimeZone.h"

#include <QTest>
#include <QTimeZone>

namespace {

// Moments are built in UTC, the zone initTestCase sets, so the date passed in is also the day
// expected: at(4, 23, 58) is 23:58 on 4 January.
QDateTime at(int day, int hour, int minute = 0)
{
    return QDateTime(QDate(2027, 1, day), QTime(hour, minute), QTimeZone::utc());
}

} // namespace

class TestServerDay : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Without a fixed zone the rows near midnight would depend on the machine: at(5, 0, 2) is
    // still the 4th anywhere west of UTC.
    void initTestCase() { SystemTimeZone::setForTesting(QTimeZone::utc()); }
    // An invalid zone clears the override, so the system's own zone counts again.
    void cleanupTestCase() { SystemTimeZone::setForTesting(QTimeZone()); }

    void todayIsTheServersWhenTheClocksDisagree_data()
    {
        QTest::addColumn<QDateTime>("computer");
        // Invalid: no answer has told the server's time yet.
        QTest::addColumn<QDateTime>("server");
        QTest::addColumn<QDate>("today");
        // An invalid date means that the server names no day other than the computer's.
        QTest::addColumn<QDate>("serverDayIfOther");

        QTest::newRow("no answer yet") << at(4, 12) << QDateTime() << QDate(2027, 1, 4) << QDate();
        // The clocks are four minutes apart; the server is already in the 5th, but so small a
        // difference leaves the computer's day standing.
        QTest::newRow("within the tolerance, across midnight")
            << at(4, 23, 58) << at(5, 0, 2) << QDate(2027, 1, 4) << QDate();
        // Thirty minutes are too much, but both clocks are in the 4th, so there is no other day to
        // report.
        QTest::newRow("beyond it, the same day")
            << at(4, 10) << at(4, 10, 30) << QDate(2027, 1, 4) << QDate();
        QTest::newRow("the computer's clock set back a day")
            << at(3, 12) << at(4, 12) << QDate(2027, 1, 4) << QDate(2027, 1, 4);
        // Two hours apart: the computer says the 5th, and the server's 4th wins.
        QTest::newRow("the computer's clock ahead into tomorrow")
            << at(5, 1) << at(4, 23) << QDate(2027, 1, 4) << QDate(2027, 1, 4);
    }
    void todayIsTheServersWhenTheClocksDisagree()
    {
        QFETCH(QDateTime, computer);
        QFETCH(QDateTime, server);
        QFETCH(QDate, today);
        QFETCH(QDate, serverDayIfOther);
        ServerClock serverClock;
        // The first row passes an invalid time here, which must count as no answer at all.
        serverClock.observe(server);
        const ServerDay day(&serverClock, [computer] { return computer; });
        QCOMPARE(day.today(), today);
        QCOMPARE(day.serverDayIfOther(), serverDayIfOther);
        QCOMPARE(day.computerDay(), computer.date());
        // One answer's Date decides the same way.
        const QDate ofAnswer = ServerDay::ofAnswer(server, computer);
        // ofAnswer may also return the computer's own day; that case is turned into an invalid
        // date first, to match what serverDayIfOther gives.
        QCOMPARE(ofAnswer.isValid() && ofAnswer != computer.date() ? ofAnswer : QDate(),
                 serverDayIfOther);
    }

    // Without the cloud's clock the computer's day stands, and a new clock is followed.
    void withoutAServerClockTheComputersDayStands()
    {
        ServerDay day(nullptr, [] { return at(4, 23); });
        QCOMPARE(day.today(), QDate(2027, 1, 4));
        QCOMPARE(day.serverDayIfOther(), QDate());
        // The same object must read the new clock from now on: 00:30 on the 5th moves today from
        // the 4th.
        day.setClock([] { return at(5, 0, 30); });
        QCOMPARE(day.today(), QDate(2027, 1, 5));
    }
};

QTEST_GUILESS_MAIN(TestServerDay)
#include "tst_serverday.moc"
