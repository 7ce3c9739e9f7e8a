// SPDX-FileCopyrightText: 2026 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "goals/DayText.h"
#include "goals/SystemTimeZone.h"

#include <QTest>

#include <ctime>

// The day is counted in the system's time zone, whatever the process's TZ says.
class TestSystemTimeZone : public QObject
{
    Q_OBJECT

private:
    QByteArray m_savedTz;
    bool m_hadTz = false;

    static void setTz(const QByteArray &value)
    {
        if (value.isNull())
            qunsetenv("TZ");
        else
            qputenv("TZ", value);
        tzset();
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_hadTz = qEnvironmentVariableIsSet("TZ");
        m_savedTz = qgetenv("TZ");
    }

    void cleanup()
    {
        setTz(m_hadTz ? m_savedTz : QByteArray());
        SystemTimeZone::setForTesting({});
    }

    void idOfZoneFile_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("id");
        QTest::newRow("Debian's link")
            << "/usr/share/zoneinfo/Europe/Berlin" << QByteArray("Europe/Berlin");
        QTest::newRow("one level") << "/usr/share/zoneinfo/UTC" << QByteArray("UTC");
        QTest::newRow("three levels") << "/usr/share/zoneinfo/America/Argentina/Buenos_Aires"
                                      << QByteArray("America/Argentina/Buenos_Aires");
        QTest::newRow("posix variant")
            << "/usr/share/zoneinfo/posix/Asia/Tokyo" << QByteArray("Asia/Tokyo");
        QTest::newRow("right variant")
            << "/usr/share/zoneinfo/right/Etc/UTC" << QByteArray("Etc/UTC");
        QTest::newRow("another prefix")
            << "/usr/lib/zoneinfo/Pacific/Apia" << QByteArray("Pacific/Apia");
        QTest::newRow("not a zone file") << "/etc/localtime.copy" << QByteArray();
        QTest::newRow("no link") << QString() << QByteArray();
    }
    void idOfZoneFile()
    {
        QFETCH(QString, path);
        QFETCH(QByteArray, id);
        QCOMPARE(SystemTimeZone::idOfZoneFile(path), id);
    }

    // TZ set to a zone a day away from the system's in either direction (or to nonsense)
    // changes neither the zone nor the day of any moment of a day.
    void tzDoesNotMoveTheDay_data()
    {
        QTest::addColumn<QByteArray>("tz");
        QTest::newRow("UTC-12") << QByteArray("Etc/GMT+12");
        QTest::newRow("UTC+14") << QByteArray("Pacific/Kiritimati");
        QTest::newRow("a POSIX rule") << QByteArray("XYZ-13");
        QTest::newRow("nonsense") << QByteArray(":no/such/zone");
    }
    void tzDoesNotMoveTheDay()
    {
        QFETCH(QByteArray, tz);
        setTz(QByteArray());
        const QTimeZone system = SystemTimeZone::zone();
        QVERIFY(system.isValid());

        setTz(tz);
        QCOMPARE(SystemTimeZone::zone().id(), system.id());
        const QDateTime start = QDateTime(QDate(2026, 12, 15), QTime(0, 0), system);
        bool processDayDiffers = false;
        for (int hour = 0; hour < 24; ++hour) {
            const QDateTime moment = start.addSecs(hour * 3600 + 1800);
            const QDate systemDay = moment.toTimeZone(system).date();
            QCOMPARE(DayText::dayOf(moment), systemDay);
            QCOMPARE(DayText::dayOf(moment.toLocalTime()), systemDay);
            QCOMPARE(DayText::dayOf(moment.toUTC()), systemDay);
            QCOMPARE(DayText::of(moment), systemDay.toString(u"MM-dd-yy"));
            processDayDiffers = processDayDiffers || moment.toLocalTime().date() != systemDay;
        }
        // The process's own local time did move (else the rows would prove nothing), except
        // for a TZ that glibc cannot read.
        if (!tz.startsWith(':'))
            QVERIFY(processDayDiffers);
    }

    // The clock gives moments that carry no zone of the process.
    void systemClockIsUtc()
    {
        setTz("Pacific/Kiritimati");
        const QDateTime now = DayText::systemClock()();
        QCOMPARE(now.timeSpec(), Qt::UTC);
        QVERIFY(qAbs(now.secsTo(QDateTime::currentDateTimeUtc())) <= 5);
    }

    // The server's day, when it decides, is counted in the same zone.
    void serverDayIsTheSystemZonesDay()
    {
        SystemTimeZone::setForTesting(QTimeZone("Asia/Kolkata"));
        setTz("Etc/GMT+12");
        const QDateTime now(QDate(2026, 12, 15), QTime(20, 0), Qt::UTC);
        // 01:30 on the 16th in Kolkata; the 15th in UTC and in the process's zone.
        QCOMPARE(DayText::serverDay(now, now.addDays(-2)), QDate(2026, 12, 16));
        QCOMPARE(DayText::dayOf(now), QDate(2026, 12, 16));
    }

    void aTestZoneStandsUntilCleared()
    {
        const QTimeZone system = SystemTimeZone::zone();
        SystemTimeZone::setForTesting(QTimeZone("Pacific/Chatham"));
        QCOMPARE(SystemTimeZone::zone().id(), QByteArray("Pacific/Chatham"));
        SystemTimeZone::setForTesting({});
        QCOMPARE(SystemTimeZone::zone().id(), system.id());
    }
};

QTEST_GUILESS_MAIN(TestSystemTimeZone)
#include "tst_systemtimezone.moc"
