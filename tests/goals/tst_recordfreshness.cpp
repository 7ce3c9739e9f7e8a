// SPDX-FileCopyrightText: 2027 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "goals/RecordFreshness.h"
#include "storage/JsonPreferencesStore.h"

#include <QTemporaryDir>
#include <QTest>

// Which of two versions of a record is the newer, and what is kept of them.
class TestRecordFreshness : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The server writes from none up to nine fraction digits: never compared as text.
    void comparesUpdateTimes_data()
    {
        // Here order is the sign compare(a, b) must give: -1 when a is the earlier, 1 when it is
        // the later, 0 when both name the same instant.
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<int>("order");
        // As text this pair sorts the wrong way round: after "35" comes 'Z' in one and '.' in the
        // other, and '.' is the smaller character.
        QTest::newRow("whole second before its fraction")
            << QStringLiteral("2027-01-04T10:00:35Z") << QStringLiteral("2027-01-04T10:00:35.5Z")
            << -1;
        // One nanosecond is finer than the milliseconds a QDateTime holds, so a comparison through
        // QDateTime alone would call these equal.
        QTest::newRow("a nanosecond later") << QStringLiteral("2027-01-04T10:00:35.000000001Z")
                                            << QStringLiteral("2027-01-04T10:00:35Z") << 1;
        // A trailing zero adds nothing: .120 and .12 are both 120 milliseconds.
        QTest::newRow("the same in other digits") << QStringLiteral("2027-01-04T10:00:35.120Z")
                                                  << QStringLiteral("2027-01-04T10:00:35.12Z") << 0;
        QTest::newRow("an earlier day") << QStringLiteral("2027-01-03T23:59:59.999999Z")
                                        << QStringLiteral("2027-01-04T00:00:00Z") << -1;
    }
    void comparesUpdateTimes()
    {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(int, order);
        // The result is an optional, so a time that could not be read would fail the row instead
        // of passing as equal.
        QCOMPARE(RecordFreshness::compare(a, b), std::optional<int>(order));
        // Swapping the arguments must flip the sign; for the row of equal times both calls give 0.
        QCOMPARE(RecordFreshness::compare(b, a), std::optional<int>(-order));
    }

    void unreadableTimesAreStale_data()
    {
        QTest::addColumn<QString>("updateTime");
        QTest::newRow("no zone") << QStringLiteral("2027-01-04T10:00:35.5");
        // A number parser that accepts a sign would take "-5" as a valid fraction.
        QTest::newRow("a sign in the fraction") << QStringLiteral("2027-01-04T10:00:35.-5Z");
        // One digit more than the nine a nanosecond fraction has room for.
        QTest::newRow("ten digits") << QStringLiteral("2027-01-04T10:00:35.0000000001Z");
        QTest::newRow("words") << QStringLiteral("yesterday");
    }
    void unreadableTimesAreStale()
    {
        QFETCH(QString, updateTime);
        // No preferences and no earlier version of this record: the unreadable time alone must
        // make it stale.
        RecordFreshness freshness(nullptr);
        QVERIFY(freshness.isStale(QStringLiteral("Users/u1/GoalCompletionDates/2027/01/04"),
                                  QDate(2027, 1, 4), updateTime));
    }

    // Each record keeps its own newest; only the two newest days stay in the preferences.
    void keepsTheNewestOfTheLastTwoDays()
    {
        QTemporaryDir home;
        QVERIFY(home.isValid());
        const QString file = home.filePath(QStringLiteral("preferences.json"));
        // The day is padded to two digits, so path("u1", 3) ends in 2027/01/03.
        const auto path = [](const char *account, int day) {
            return QStringLiteral("Users/%1/GoalCompletionDates/2027/01/%2")
                .arg(QLatin1String(account))
                .arg(day, 2, 10, QLatin1Char('0'));
        };
        // The 0 before %1 is fixed, so these patterns hold for days 1 to 9: noon.arg(3) is
        // 2027-01-03T12:00:00Z.
        const QString noon = QStringLiteral("2027-01-0%1T12:00:00Z");
        const QString later = QStringLiteral("2027-01-0%1T13:00:00Z");
        {
            // This store and its freshness end with the block, so what the second pair knows below
            // must have come from the file.
            JsonPreferencesStore preferences(file);
            RecordFreshness freshness(&preferences);
            // isStale also records the version it accepts; after day 3 the record of day 1 has to
            // give way.
            for (int day = 1; day <= 3; ++day)
                QVERIFY(!freshness.isStale(path("u1", day), QDate(2027, 1, day), later.arg(day)));
            // Noon is older than the 13:00 just kept for u1 on the same day, yet it is accepted,
            // because versions are compared per record path.
            QVERIFY(!freshness.isStale(path("u2", 3), QDate(2027, 1, 3), noon.arg(3)));
        }
        JsonPreferencesStore preferences(file);
        RecordFreshness freshness(&preferences);
        QVERIFY(freshness.isStale(path("u1", 3), QDate(2027, 1, 3), noon.arg(3)));
        QVERIFY(freshness.isStale(path("u1", 2), QDate(2027, 1, 2), noon.arg(2)));
        // Another account's record is its own; the oldest day is forgotten.
        QVERIFY(!freshness.isStale(path("u2", 2), QDate(2027, 1, 2), noon.arg(2)));
        // The stored text is searched directly, since isStale would record the version it was
        // asked about.
        QVERIFY(!preferences.string(RecordFreshness::storageKey())->contains(path("u1", 1)));
        // A newer version replaces the one kept.
        QVERIFY(!freshness.isStale(path("u1", 3), QDate(2027, 1, 3),
                                   QStringLiteral("2027-01-03T14:00:00Z")));
        // 13:00 was the newest until the call above put 14:00 in its place.
        QVERIFY(freshness.isStale(path("u1", 3), QDate(2027, 1, 3), later.arg(3)));
    }
};

QTEST_GUILESS_MAIN(TestRecordFreshness)
#include "tst_recordfreshness.moc"
