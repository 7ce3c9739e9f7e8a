// SPDX-FileCopyrightText: 2026 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "cloud/FirestoreValue.h"
#include "goals/GoalRecord.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>
#include <QTimeZone>

namespace {

using Kind = GoalChange::Kind;

// Builds a day as if it had just been read. `elsewhere` left out means that the completion follows
// from the goals; a value stands for a record other software wrote, whose flag holds whatever the
// goals say.
GoalDay dayOf(const QStringList &titles, const QList<DayGoal> &goals,
              std::optional<bool> elsewhere = std::nullopt)
{
    GoalDay day;
    day.dailyTitles = titles;
    day.goals = goals;
    // With Walk and Read both open, `elsewhere` true still gives a complete day, while leaving it
    // out gives an incomplete one.
    day.recordComplete = elsewhere.value_or(GoalRecord::everyGoalDone(goals));
    day.elsewhere = elsewhere;
    // An update time marks the user document as one that exists. The record's own update time is
    // left unset.
    day.userUpdateTime = QStringLiteral("2026-12-15T10:00:00.000001Z");
    return day;
}

const DayGoal walk{QStringLiteral("Walk"), false};
const DayGoal walkDone{QStringLiteral("Walk"), true};
const DayGoal readOpen{QStringLiteral("Read"), false};
const DayGoal readDone{QStringLiteral("Read"), true};

// A record's fields: `goals` as (title, done) pairs unless none, then the flag and the stamp
// when given.
QJsonObject recordFields(std::optional<QList<DayGoal>> goals, std::optional<bool> complete,
                         const QString &updatedAt = {})
{
    QJsonObject fields;
    // No list and an empty list are different records: std::nullopt leaves the field out, while an
    // empty QList writes a "goals" array with nothing in it. decide() is expected to treat the two
    // differently.
    if (goals) {
        QList<QJsonObject> maps;
        for (const DayGoal &goal : *goals)
            maps.append({{QStringLiteral("title"), FirestoreValue::string(goal.title)},
                         {QStringLiteral("done"), FirestoreValue::boolean(goal.done)}});
        fields.insert(QStringLiteral("goals"), FirestoreValue::arrayOfMaps(maps));
    }
    if (complete)
        fields.insert(QStringLiteral("allGoalsComplete"), FirestoreValue::boolean(*complete));
    // The stamp is written as a timestampValue, the type decide() accepts; one row below builds
    // its record by hand to give the same field another type.
    if (!updatedAt.isEmpty())
        fields.insert(QStringLiteral("updatedAt"),
                      QJsonObject{{QStringLiteral("timestampValue"), updatedAt}});
    return fields;
}

QList<DayGoal> doneGoals(int count, qsizetype titleLength = 4)
{
    // A title is titleLength - 1 letters and one digit, so doneGoals(1, 200) makes 199 letters and
    // "0", exactly 200 characters. The remainder keeps the number to one digit for any count;
    // titles therefore repeat from the eleventh goal on. titleLength must be at least 1.
    QList<DayGoal> goals;
    for (int i = 0; i < count; ++i)
        goals.append(
            DayGoal{QString(titleLength - 1, QLatin1Char('g')) + QString::number(i % 10), true});
    return goals;
}

// One name for each outcome a row can expect; the test function turns it into the separate fields
// of GoalRecord::Decision. PastBounds is a kind of unreadable there, and NotComplete is the
// outcome that sets none of them.
enum class Verdict { Complete, NotComplete, NotOnItsDay, Unreadable, PastBounds };

} // namespace

// The declarations let QTest carry these types in its data columns. They specialise a Qt template,
// so they have to stand outside the unnamed namespace, although Verdict is defined within it.
Q_DECLARE_METATYPE(Verdict)

Q_DECLARE_METATYPE(GoalDay)
Q_DECLARE_METATYPE(GoalChange)

// The change a user asked for, applied to the day as the server holds it when it is sent.
class TestGoalRecord : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Only the goals and the flag together complete a day, only when last written on that
    // day in the system's zone, and only within the bounds the rules hold.
    void decidesFromGoalsFlagAndStamp_data()
    {
        QTest::addColumn<QJsonObject>("fields");
        QTest::addColumn<QByteArray>("zone");
        QTest::addColumn<Verdict>("verdict");
        // The zone decides where the day begins. In December Berlin is one hour ahead of UTC, so
        // 2026-12-16 there starts at 23:00 UTC on the 15th.
        const QByteArray utc("UTC");
        const QByteArray berlin("Europe/Berlin");
        const QList<DayGoal> both{walkDone, readDone};
        const QList<DayGoal> oneOpen{walkDone, readOpen};
        // The day decided is 2026-12-16.
        QTest::newRow("every goal done and the flag")
            << recordFields(both, true) << utc << Verdict::Complete;
        // Done goals aren't enough: a false flag keeps the day open, just as a true flag does
        // nothing for an open goal in the next row.
        QTest::newRow("every goal done, flag false")
            << recordFields(both, false) << utc << Verdict::NotComplete;
        QTest::newRow("flag true with a goal open")
            << recordFields(oneOpen, true) << utc << Verdict::NotComplete;
        QTest::newRow("flag true with every goal open")
            << recordFields(QList<DayGoal>{walk, readOpen}, true) << utc << Verdict::NotComplete;
        // An empty list isn't "every goal done", even with the flag set. Compare the record
        // without a goals field further down, where the flag alone decides.
        QTest::newRow("flag true with no goals")
            << recordFields(QList<DayGoal>{}, true) << utc << Verdict::NotComplete;
        // A goal whose done field is missing counts as open; the record remains readable.
        QTest::newRow("a goal without done")
            << QJsonDocument::fromJson(R"({"allGoalsComplete":{"booleanValue":true},
                   "goals":{"arrayValue":{"values":[{"mapValue":{"fields":{
                   "title":{"stringValue":"Walk"}}}}]}}})")
                   .object()
            << utc << Verdict::NotComplete;
        QTest::newRow("other software's flag true")
            << recordFields(std::nullopt, true) << utc << Verdict::Complete;
        QTest::newRow("other software's flag false")
            << recordFields(std::nullopt, false) << utc << Verdict::NotComplete;
        // Without the flag there is no verdict to give: the record is unreadable, not merely
        // incomplete, although both goals are done.
        QTest::newRow("no flag") << recordFields(both, std::nullopt) << utc << Verdict::Unreadable;
        // A goals field of the wrong type must not pass for a missing one, or the flag alone would
        // complete the day.
        QTest::newRow("goals that are not a list")
            << QJsonObject{{QStringLiteral("goals"), FirestoreValue::string(QStringLiteral("all"))},
                           {QStringLiteral("allGoalsComplete"), FirestoreValue::boolean(true)}}
            << utc << Verdict::Unreadable;
        // Thirty goals is the last count allowed, and the next row goes one past it. The title
        // rows do the same with 200 and 201 characters.
        QTest::newRow("30 goals done")
            << recordFields(doneGoals(30), true) << utc << Verdict::Complete;
        QTest::newRow("31 goals") << recordFields(doneGoals(31), true) << utc
                                  << Verdict::PastBounds;
        QTest::newRow("10,000 goals")
            << recordFields(doneGoals(10000), true) << utc << Verdict::PastBounds;
        QTest::newRow("a title of 200 characters")
            << recordFields(doneGoals(1, 200), true) << utc << Verdict::Complete;
        QTest::newRow("a title of 201 characters")
            << recordFields(doneGoals(1, 201), true) << utc << Verdict::PastBounds;
        // The bounds are checked for records that wouldn't be complete anyway: here the goal is
        // open and the flag false, and the answer is still PastBounds.
        QTest::newRow("an open goal's long title")
            << recordFields(QList<DayGoal>{DayGoal{QString(201, QLatin1Char('x')), false}}, false)
            << utc << Verdict::PastBounds;

        // Tomorrow's record completed today where the date is already tomorrow (UTC+14).
        QTest::newRow("completed the day before, as UTC+14 saw it")
            << recordFields(both, true, QStringLiteral("2026-12-15T10:30:00.123456Z")) << berlin
            << Verdict::NotOnItsDay;
        // The day of the stamp is checked for a record with only a flag as well, not just for one
        // with goals.
        QTest::newRow("other software's record, completed the day before")
            << recordFields(std::nullopt, true, QStringLiteral("2026-12-15T10:30:00Z")) << utc
            << Verdict::NotOnItsDay;
        // 23:00 UTC on the 15th is 00:00 on the 16th in Berlin, so the first moment belongs to the
        // day.
        QTest::newRow("completed at the first moment of the day here")
            << recordFields(both, true, QStringLiteral("2026-12-15T23:00:00Z")) << berlin
            << Verdict::Complete;
        // One microsecond earlier it is still the 15th in Berlin. Together the two rows pin the
        // start of the day from both sides.
        QTest::newRow("completed a moment before the day here")
            << recordFields(both, true, QStringLiteral("2026-12-15T22:59:59.999999Z")) << berlin
            << Verdict::NotOnItsDay;
        // Nine decimals are finer than the milliseconds QDateTime holds. Rounding up instead of
        // cutting off would move this stamp to the 17th and fail the row.
        QTest::newRow("completed at its last moment")
            << recordFields(both, true, QStringLiteral("2026-12-16T23:59:59.999999999Z")) << utc
            << Verdict::Complete;
        QTest::newRow("completed after its day")
            << recordFields(both, true, QStringLiteral("2026-12-17T00:00:00Z")) << utc
            << Verdict::NotOnItsDay;
        // In Berlin 23:30 UTC would be 00:30 on the 16th and so on its day; in UTC it is still the
        // 15th.
        QTest::newRow("the same moment, on the day before in UTC")
            << recordFields(both, true, QStringLiteral("2026-12-15T23:30:00Z")) << utc
            << Verdict::NotOnItsDay;
        // The text would be a time on the right day, but it is stored as a string value. A stamp
        // that can't be read as a time counts against the record, whereas a missing stamp, as in
        // the first rows, doesn't.
        QTest::newRow("a stamp that is not a time")
            << QJsonObject{{QStringLiteral("goals"),
                            recordFields(both, true).value(QLatin1String("goals"))},
                           {QStringLiteral("allGoalsComplete"), FirestoreValue::boolean(true)},
                           {QStringLiteral("updatedAt"),
                            FirestoreValue::string(QStringLiteral("2026-12-16T12:00:00Z"))}}
            << utc << Verdict::NotOnItsDay;
        // The stamp matters only once goals and flag say complete. Otherwise this record, stamped
        // the day before, would come out as NotOnItsDay.
        QTest::newRow("an open record's stamp is no matter")
            << recordFields(oneOpen, false, QStringLiteral("2026-12-15T10:30:00Z")) << utc
            << Verdict::NotComplete;
    }
    void decidesFromGoalsFlagAndStamp()
    {
        QFETCH(QJsonObject, fields);
        QFETCH(QByteArray, zone);
        QFETCH(Verdict, verdict);

        // The day and the zone are passed in, so the result doesn't hang on the clock or the zone
        // of the machine running the test.
        const GoalRecord::Decision decision =
            GoalRecord::decide(fields, QDate(2026, 12, 16), QTimeZone(zone));

        // Each field is compared for equality with what the verdict implies, so a row fails both
        // when an expected field is missing and when an unexpected one is set.
        QCOMPARE(decision.complete, verdict == Verdict::Complete);
        QCOMPARE(decision.notOnItsDay.isEmpty(), verdict != Verdict::NotOnItsDay);
        // Past the bounds the decision must give a reason in `unreadable` too; `pastBounds` then
        // tells the two cases apart.
        QCOMPARE(decision.unreadable.isEmpty(),
                 verdict != Verdict::Unreadable && verdict != Verdict::PastBounds);
        QCOMPARE(decision.pastBounds, verdict == Verdict::PastBounds);
    }

    // The window refuses a record past the bounds as it is read, and never writes one.
    void boundsHoldForReadsAndChanges()
    {
        // Both results have the status Ok, the record's taken over by the copy below, so the 31
        // goals are what is left to cause an error.
        FirestoreClient::Result user;
        user.status = FirestoreClient::Result::Status::Ok;
        FirestoreClient::Result record = user;
        record.json = {{QStringLiteral("fields"), recordFields(doneGoals(31), true)}};
        QVERIFY(!GoalRecord::read(user, record, QDate(2026, 12, 16)).error.isEmpty());

        // The list of daily titles is empty, so the limit of 30 has to be counted on the day's own
        // goals.
        const GoalDay full = dayOf({}, doneGoals(30));
        QCOMPARE(GoalRecord::apply(full, GoalChange{Kind::Add, QStringLiteral("One more"), false})
                     .refusal,
                 QStringLiteral("A day holds at most 30 goals."));
        QCOMPARE(GoalRecord::apply(dayOf({}, {}),
                                   GoalChange{Kind::Add, QString(201, QLatin1Char('t')), false})
                     .refusal,
                 QStringLiteral("A goal's title has at most 200 characters."));
        // The accepted length right beside the refused one: 200 characters pass, 201 don't.
        QVERIFY(GoalRecord::apply(dayOf({}, {}),
                                  GoalChange{Kind::Add, QString(200, QLatin1Char('t')), false})
                    .refusal.isEmpty());
    }

    void applyKeepsWhatOthersChanged_data()
    {
        QTest::addColumn<GoalDay>("before");
        QTest::addColumn<GoalChange>("change");
        // An empty refusal means that the change was applied. The goals, titles and flag are those
        // of the day afterwards; for a refused change that is the day as it was.
        QTest::addColumn<QString>("refusal");
        QTest::addColumn<QList<DayGoal>>("goals");
        QTest::addColumn<QStringList>("titles");
        QTest::addColumn<bool>("complete");
        QTest::addColumn<bool>("recordWritten");
        const QStringList both{QStringLiteral("Walk"), QStringLiteral("Read")};

        // The change says "walk" and the goal is "Walk": titles match whatever the case, and the
        // goal keeps the spelling it had.
        QTest::newRow("tick one of two")
            << dayOf(both, {walk, readOpen})
            << GoalChange{Kind::SetDone, QStringLiteral("walk"), true} << QString()
            << QList<DayGoal>{walkDone, readOpen} << both << false << true;
        QTest::newRow("tick the last one")
            << dayOf(both, {walkDone, readOpen})
            << GoalChange{Kind::SetDone, QStringLiteral("Read"), true} << QString()
            << QList<DayGoal>{walkDone, readDone} << both << true << true;
        // Ticking what is ticked already is no refusal, but it must not report a changed record
        // either.
        QTest::newRow("a tick already there writes nothing")
            << dayOf(both, {walkDone, readOpen})
            << GoalChange{Kind::SetDone, QStringLiteral("Walk"), true} << QString()
            << QList<DayGoal>{walkDone, readOpen} << both << false << false;
        QTest::newRow("the ticked goal is gone")
            << dayOf({QStringLiteral("Read")}, {readOpen})
            << GoalChange{Kind::SetDone, QStringLiteral("Walk"), true}
            << QStringLiteral("There is no goal called \"Walk\" any more.")
            << QList<DayGoal>{readOpen} << QStringList{QStringLiteral("Read")} << false << false;
        // An open goal added to a finished day opens it again: the two ticks stay, while the flag
        // goes from true to false. The new title goes to the end of both the goals and the daily
        // titles.
        QTest::newRow("add keeps the other goals' ticks")
            << dayOf(both, {walkDone, readDone})
            << GoalChange{Kind::Add, QStringLiteral("Stretch"), false} << QString()
            << QList<DayGoal>{walkDone, readDone, DayGoal{QStringLiteral("Stretch"), false}}
            << QStringList{QStringLiteral("Walk"), QStringLiteral("Read"),
                           QStringLiteral("Stretch")}
            << false << true;
        // "read" collides with "Read", and the refusal names the title as the user typed it.
        QTest::newRow("add a title taken meanwhile")
            << dayOf(both, {walk, readOpen}) << GoalChange{Kind::Add, QStringLiteral("read"), false}
            << QStringLiteral("There is already a goal called \"read\".")
            << QList<DayGoal>{walk, readOpen} << both << false << false;
        // Completion is worked out again after a removal: without the open "Read" only the done
        // "Walk" is left, so the flag turns true with no tick made.
        QTest::newRow("remove the one open goal completes the day")
            << dayOf(both, {walkDone, readOpen})
            << GoalChange{Kind::Remove, QStringLiteral("Read"), false} << QString()
            << QList<DayGoal>{walkDone} << QStringList{QStringLiteral("Walk")} << true << true;
        // The goal leaves both lists, but the flag stays true although "Walk" is open, since it
        // came from elsewhere and the record isn't to be written.
        QTest::newRow("remove leaves other software's record alone")
            << dayOf(both, {walk, readOpen}, true)
            << GoalChange{Kind::Remove, QStringLiteral("Read"), false} << QString()
            << QList<DayGoal>{walk} << QStringList{QStringLiteral("Walk")} << true << false;
        // A tick, unlike a removal, does write the record. From then on the goals decide, and with
        // "Read" open the flag goes from true to false.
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

        // The refusal comes first, so a change turned away by surprise shows its text rather than
        // a difference in the goals.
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
        // An empty update time stands for a record document that didn't exist when the day was
        // read.
        before.recordUpdateTime.clear();
        const GoalRecord::Applied applied =
            GoalRecord::apply(before, GoalChange{Kind::Add, QStringLiteral("Read"), false});

        // `before` supplies the update times to hold to, `applied` the new content. Adding a goal
        // touches the daily titles and the day's record, hence two writes.
        const QList<FirestoreClient::Write> writes =
            GoalRecord::writes(QStringLiteral("u1"), QDate(2026, 12, 15), before, applied);

        QCOMPARE(writes.size(), 2);
        QCOMPARE(writes.at(0).documentPath, QStringLiteral("Users/u1"));
        // The user document was there, so its write names the time it was read at and doesn't
        // expect it to be missing. The record below is the reverse: no time, but expected missing,
        // so a record made meanwhile by someone else isn't overwritten.
        QCOMPARE(writes.at(0).expectedUpdateTime, before.userUpdateTime);
        QVERIFY(!writes.at(0).expectMissing);
        QVERIFY(writes.at(1).expectedUpdateTime.isEmpty());
        QVERIFY(writes.at(1).expectMissing);
        // The server fills in updatedAt, so the stamp doesn't depend on this machine's clock. It
        // is the same field decide() later uses to tell whether the day was completed on its day.
        QCOMPARE(writes.at(1).serverTimeFields, QStringList{QStringLiteral("updatedAt")});
    }

    // A document that could not be read is no empty day.
    void anUnreadableDocumentIsAnError()
    {
        FirestoreClient::Result user;
        user.status = FirestoreClient::Result::Status::Ok;
        // The user document reads well, though it has a name and no fields. Any error must
        // therefore come from the record.
        user.json = {{QStringLiteral("name"),
                      QStringLiteral("projects/p/databases/(default)/documents/Users/u1")}};
        FirestoreClient::Result record;
        // The status is left at its default and just the text is set; read() must pass that text
        // on unchanged.
        record.errorText = QStringLiteral("The server's answer could not be read.");

        const GoalRecord::Read read = GoalRecord::read(user, record, QDate(2026, 12, 15));

        QCOMPARE(read.error, record.errorText);
    }
};

// Makes a main() with a QCoreApplication and no GUI. These tests work on values alone and start no
// child process, so they need no main() of their own.
QTEST_GUILESS_MAIN(TestGoalRecord)
#include "tst_goalrecord.moc"
