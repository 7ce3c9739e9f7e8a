// SPDX-FileCopyrightText: 2026 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "goals/GoalDocumentPath.h"

#include <QTest>

// Runs date and user id pairs through goalDocumentPath and compares the whole path, so a change to
// the folder names, their order or the padding fails a row.
class TestGoalDocumentPath : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void pathHasTwoDigitMonthAndDay_data()
    {
        QTest::addColumn<QString>("uid");
        QTest::addColumn<QDate>("date");
        QTest::addColumn<QString>("path");
        QTest::newRow("7 March 2025")
            << "u1" << QDate(2025, 3, 7) << "Users/u1/GoalCompletionDates/2025/03/07";
        QTest::newRow("two-digit month and day")
            << "u1" << QDate(2024, 12, 31) << "Users/u1/GoalCompletionDates/2024/12/31";
        QTest::newRow("first day")
            << "Xy9" << QDate(2026, 1, 1) << "Users/Xy9/GoalCompletionDates/2026/01/01";
        // A year below 1000 keeps its own digits, so 987 stays 987 while month 5 and day 4 still
        // become 05 and 04.
        QTest::newRow("year without padding")
            << "u1" << QDate(987, 5, 4) << "Users/u1/GoalCompletionDates/987/05/04";
    }
    void pathHasTwoDigitMonthAndDay()
    {
        QFETCH(QString, uid);
        QFETCH(QDate, date);
        QFETCH(QString, path);
        QCOMPARE(goalDocumentPath(uid, date), path);
    }
};

QTEST_GUILESS_MAIN(TestGoalDocumentPath)
#include "tst_goaldocumentpath.moc"
