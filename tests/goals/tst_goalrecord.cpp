// SPDX-FileCopyrightText: 2026 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "cloud/FirestoreValue.h"
#include "goals/GoalRecord.h"

#include <QTest>

namespace {

using Kind = GoalChange::Kind;

// Builds a day as read from the server. Without a value for elsewhere, completeness follows from
// the goals; with one, that value wins even if it contradicts them, as in a day marked complete
// while Walk is open. Titles and goals are separate lists, so callers must keep them in step.
// recordUpdateTime is left at its default.
GoalDay dayOf(const QStringList &titles, const QList<DayGoal> &goals,
              std::optional<bool> elsewhere = std::nullopt)
{
    GoalDay day;
    day.dailyTitles = titles;
    day.goals = goals;
    day.recordComplete = elsewhere.value_or(GoalRecord::everyGoalDone(goals));
    day.elsewhere = elsewhere;
    day.userUpdateTime = QStringLiteral("2026-12-15T10:00:00.000001Z");
    return day;
}

// Open and done variants share a title, so a row can state its expected result by swapping one
// constant for the other.
const DayGoal walk{QStringLiteral("Walk"), false};
const DayGoal walkDone{QStringLiteral("Walk"), true};
const DayGoal readOpen{QStringLiteral("Read"), false};
const DayGoal readDone{QStringLiteral("Read"), true};

} // namespace

// Lets QtTest carry these structs in data columns and hand them back through QFETCH. The macro has
// to stand at global scope, outside the unnamed namespace.
Q_DECLARE_METATYPE(GoalDay)
Q_DECLARE_METATYPE(GoalChange)

// The change a user asked for, applied to the day as the server holds it when it is sent.
class TestGoalRecord : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void applyKeepsWhatOthersChanged_data()
    {
        QTest::addColumn<GoalDay>("before");
        QTest::addColumn<GoalChange>("change");
        QTest::addColumn<QString>("refusal");
        QTest::addColumn<QList<DayGoal>>("goals");
        QTest::addColumn<QStringList>("titles");
        QTest::addColumn<bool>("complete");
        QTest::addColumn<bool>("recordWritten");
        const QStringList both{QStringLiteral("Walk"), QStringLiteral("Read")};

        // The change says "walk" and the stored title is "Walk": the match ignores case, and the
        // result keeps the stored spelling. One goal is still open, so the record is written with
        // complete as false.
        QTest::newRow("tick one of two")
            << dayOf(both, {walk, readOpen})
            << GoalChange{Kind::SetDone, QStringLiteral("walk"), true} << QString()
            << QList<DayGoal>{walkDone, readOpen} << both << false << true;
        QTest::newRow("tick the last one")
            << dayOf(both, {walkDone, readOpen})
            << GoalChange{Kind::SetDone, QStringLiteral("Read"), true} << QString()
            << QList<DayGoal>{walkDone, readDone} << both << true << true;
        // Repeating a tick, for example after another device has set it, succeeds without a
        // refusal but reports no change to the record.
        QTest::newRow("a tick already there writes nothing")
            << dayOf(both, {walkDone, readOpen})
            << GoalChange{Kind::SetDone, QStringLiteral("Walk"), true} << QString()
            << QList<DayGoal>{walkDone, readOpen} << both << false << false;
        QTest::newRow("the ticked goal is gone")
            << dayOf({QStringLiteral("Read")}, {readOpen})
            << GoalChange{Kind::SetDone, QStringLiteral("Walk"), true}
            << QStringLiteral("There is no goal called \"Walk\" any more.")
            << QList<DayGoal>{readOpen} << QStringList{QStringLiteral("Read")} << false << false;
        // The day was complete before. The new goal starts open, so completeness falls to false
        // and the record must be written although no existing tick changed.
        QTest::newRow("add keeps the other goals' ticks")
            << dayOf(both, {walkDone, readDone})
            << GoalChange{Kind::Add, QStringLiteral("Stretch"), false} << QString()
            << QList<DayGoal>{walkDone, readDone, DayGoal{QStringLiteral("Stretch"), false}}
            << QStringList{QStringLiteral("Walk"), QStringLiteral("Read"),
                           QStringLiteral("Stretch")}
            << false << true;
        // Titles that differ only in case count as the same goal. The refusal quotes the title as
        // it was asked for, "read", and the day stays as it was.
        QTest::newRow("add a title taken meanwhile")
            << dayOf(both, {walk, readOpen}) << GoalChange{Kind::Add, QStringLiteral("read"), false}
            << QStringLiteral("There is already a goal called \"read\".")
            << QList<DayGoal>{walk, readOpen} << both << false << false;
        // With Read gone, Walk is the only goal left and is done, so the day turns complete
        // without a tick being made.
        QTest::newRow("remove the one open goal completes the day")
            << dayOf(both, {walkDone, readOpen})
            << GoalChange{Kind::Remove, QStringLiteral("Read"), false} << QString()
            << QList<DayGoal>{walkDone} << QStringList{QStringLiteral("Walk")} << true << true;
        // Walk is still open, so working completeness out from the goals would give false. The
        // value from elsewhere stays true and the record is not written, while the goal does leave
        // both lists.
        QTest::newRow("remove leaves other software's record alone")
            << dayOf(both, {walk, readOpen}, true)
            << GoalChange{Kind::Remove, QStringLiteral("Read"), false} << QString()
            << QList<DayGoal>{walk} << QStringList{QStringLiteral("Walk")} << true << false;
        // Ticking is a statement about this day, so completeness is worked out from the goals
        // again: Read is open, and the value from elsewhere changes from true to false.
        QTest::newRow("a tick takes over other software's record")
            << dayOf(both, {walk, readOpen}, true)
            << GoalChange{Kind::SetDone, QStringLiteral("Walk"), true} << QString()
            << QList<DayGoal>{walkDone, readOpen} << both << false << true;
    }
    void applyKeepsWhatOthersChanged()
    {
        QFETCH(GoalDay, before);
        QFETCH(GoalChange, change);
        QFETCH(QString, refusal);
        QFETCH(QList<DayGoal>, goals);
        QFETCH(QStringList, titles);
        QFETCH(bool, complete);
        QFETCH(bool, recordWritten);

        const GoalRecord::Applied applied = GoalRecord::apply(before, change);

        // A refused change is checked as fully as an accepted one, which proves that a refusal
        // leaves the goals, the titles and completeness alone.
        QCOMPARE(applied.refusal, refusal);
        QVERIFY(applied.day.goals == goals);
        QCOMPARE(applied.day.dailyTitles, titles);
        QCOMPARE(applied.day.recordComplete, complete);
        QCOMPARE(applied.recordChanged, recordWritten);
    }

    // Every write holds to the document as it was read: its update time, or still missing.
    void writesHoldToWhatWasRead()
    {
        GoalDay before = dayOf({QStringLiteral("Walk")}, {walk});
        before.userUpdateTime = QStringLiteral("2026-12-15T10:00:00.000001Z");
        // An empty record time stands for a day without a record, while the user document has a
        // time. This gives one write of each kind.
        before.recordUpdateTime.clear();
        const GoalRecord::Applied applied =
            GoalRecord::apply(before, GoalChange{Kind::Add, QStringLiteral("Read"), false});

        // Takes the day as it was before the change as well as the result, because the conditions
        // come from what was read and the new contents from what was applied.
        const QList<FirestoreClient::Write> writes =
            GoalRecord::writes(QStringLiteral("u1"), QDate(2026, 12, 15), before, applied);

        // Completeness is false before and after the addition, yet both documents are written: the
        // user's document first, then the day's record. The checks below rely on that order.
        QCOMPARE(writes.size(), 2);
        QCOMPARE(writes.at(0).documentPath, QStringLiteral("Users/u1"));
        QCOMPARE(writes.at(0).expectedUpdateTime, before.userUpdateTime);
        QVERIFY(!writes.at(0).expectMissing);
        // A write carries one condition, not both: Firestore accepts either an update time or a
        // statement about existence. If another device creates the record in the meantime,
        // expecting it to be missing makes this write fail instead of overwriting it.
        QVERIFY(writes.at(1).expectedUpdateTime.isEmpty());
        QVERIFY(writes.at(1).expectMissing);
        // The server fills in updatedAt, so the stored time does not depend on the clock of the
        // device.
        QCOMPARE(writes.at(1).serverTimeFields, QStringList{QStringLiteral("updatedAt")});
    }

    // A document that could not be read is no empty day.
    void anUnreadableDocumentIsAnError()
    {
        FirestoreClient::Result user;
        user.status = FirestoreClient::Result::Status::Ok;
        user.json = {{QStringLiteral("name"),
                      QStringLiteral("projects/p/databases/(default)/documents/Users/u1")}};
        FirestoreClient::Result record;
        // The user document reads well and only the record fails. The error must come through
        // unchanged, because taking the record as absent would present the day as one with nothing
        // recorded.
        record.errorText = QStringLiteral("The server's answer could not be read.");

        const GoalRecord::Read read = GoalRecord::read(user, record);

        QCOMPARE(read.error, record.errorText);
    }
};

QTEST_GUILESS_MAIN(TestGoalRecord)
#include "tst_goalrecord.moc"
