// SPDX-FileCopyrightText: 2026 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "cloud/ServerClock.h"

#include <QTest>

// The server's time as the last Date said, carried forward: a window left open for hours
// must not go on living in the hour of its last answer.
class TestServerClock : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void carriesTheLastDateForward()
    {
        ServerClock clock;
        QVERIFY(!clock.now().isValid());

        const QDateTime told(QDate(2031, 5, 6), QTime(23, 59, 59, 900), Qt::UTC);
        clock.observe(told);
        QTest::qWait(200);
        const QDateTime now = clock.now();
        QVERIFY(now >= told.addMSecs(200));
        QVERIFY(now < told.addSecs(30));
        // Past the server's midnight, whatever this computer's clock says.
        QCOMPARE(now.date(), QDate(2031, 5, 7));

        // An answer without a usable Date leaves what the last one said.
        clock.observe(QDateTime());
        QVERIFY(clock.now() >= now);
        QVERIFY(clock.now() < told.addSecs(30));
    }
};

QTEST_GUILESS_MAIN(TestServerClock)
#include "tst_serverclock.moc"
