// SPDX-FileCopyrightText: 2027 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "goals/GoalOutbox.h"
#include "storage/JsonPreferencesStore.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The old record written out as JSON text in anEarlierVersionsRecordBecomesItsTicks spells this
// day as "2027-01-04", while the other records format it from the constant. Change the date here
// and that text has to follow, or the converted "Walk" no longer equals tick("Walk").
const QDate keptDay(2027, 1, 4);

// Account, day and kind are fixed, so two calls with the same title give equal values. The tests
// rely on that: they hand drop() and remove() a freshly made tick rather than the one given to
// add().
GoalOutbox::Kept tick(const QString &title)
{
    return GoalOutbox::Kept{QStringLiteral("uid-1"), keptDay,
                            GoalChange{GoalChange::Kind::SetDone, title, true}};
}

// The child's side: keeps `count` ticks titled <prefix><n>, one store write each, as a run
// of `tarnwick goals done` without a connection would.
int keepTicks(const QString &file, const QString &prefix, int count)
{
    // Each child builds its own store on the path, so the two processes share nothing but the
    // file.
    JsonPreferencesStore preferences(file);
    GoalOutbox outbox(&preferences);
    // The titles must differ, because a later tick of the same goal on the same day replaces the
    // earlier one. With prefix "a" and count 100 they run from a0 to a99. The first add() that
    // fails ends the run with 1, which the parent sees as the exit code.
    for (int i = 0; i < count; ++i)
        if (!outbox.add(tick(prefix + QString::number(i))))
            return 1;
    return 0;
}

// Reads the file itself, past any store's memory. A file that can't be opened or doesn't hold a
// JSON object gives an empty object, so a lookup in it finds nothing and the caller's check fails
// there.
QJsonObject fileObject(const QString &file)
{
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(in.readAll()).object();
}

void writeFile(const QString &file, const QJsonObject &object)
{
    QFile out(file);
    // QVERIFY leaves the enclosing function with a bare return, so this helper has to stay void.
    // The return ends only the helper: a failed open is recorded as a failure, but the calling
    // test goes on.
    QVERIFY(out.open(QIODevice::WriteOnly));
    // `out` is flushed and closed when it goes out of scope, so the JSON is on disk before the
    // caller opens a store on the path.
    out.write(QJsonDocument(object).toJson());
}

} // namespace

// Each test works on a preferences.json in a temporary directory of its own, so no state passes
// between tests. The first one runs real child processes; elsewhere two stores on one path play
// the part of two processes. A store is declared before the outbox that is given its address, so
// it is destroyed after it.
class TestGoalOutbox : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Two processes keeping ticks into one preferences file at the same time: each keeps
    // its own and the other's.
    void twoProcessesKeepingAtOnceLoseNone()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("preferences.json"));
        constexpr int each = 100;
        // Declared after `dir` and so destroyed before it: if a check below returns early, the
        // QProcess destructors end the children before their directory is removed.
        QProcess first, second;
        // Both children are started before either is waited for. Starting and waiting in one loop
        // would run them one after the other, and their writes would never meet.
        for (auto [process, prefix] : {std::pair{&first, "a"}, std::pair{&second, "b"}}) {
            process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
            // The child is this same test program. main() takes the --keep path only for exactly
            // five arguments, the program's path included, so an argument added here without
            // changing that check would send the child to qExec instead of keepTicks().
            process->start(QCoreApplication::applicationFilePath(),
                           {QStringLiteral("--keep"), file, QString::fromLatin1(prefix),
                            QString::number(each)});
        }
        // Waiting on the first doesn't hold up the second. The limit is in milliseconds, so each
        // wait may last two minutes.
        for (QProcess *process : {&first, &second}) {
            QVERIFY(process->waitForFinished(120000));
            // Zero means that every add() in the child reported success. Whether those ticks are
            // still in the file is a separate question, answered by the count below.
            QCOMPARE(process->exitCode(), 0);
        }

        // Made after both children have ended, so it starts from the file they left behind.
        JsonPreferencesStore preferences(file);
        // A set counts distinct titles, so a tick listed twice can't hide a lost one. Here a0 to
        // a99 and b0 to b99 must give 200; one overwritten write would give 199.
        QSet<QString> titles;
        for (const GoalOutbox::Kept &kept : GoalOutbox(&preferences).changes())
            titles.insert(kept.change.title);
        QCOMPARE(titles.size(), 2 * each);
    }

    // A change dropped by one process is told by another, once, and no write of a store
    // whose memory is older takes the note away.
    void aDropIsToldOnceWhereverItHappened()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("preferences.json"));
        // Both stores are made before the first change, so neither starts out knowing what the
        // other will write. Each later step has to take in the other side's changes.
        JsonPreferencesStore windowStore(file);
        JsonPreferencesStore commandStore(file);
        GoalOutbox window(&windowStore);
        GoalOutbox command(&commandStore);
        QVERIFY(window.add(tick(QStringLiteral("Walk"))));
        QVERIFY(command.drop(tick(QStringLiteral("Walk")), QStringLiteral("Walk was dropped")));
        // Dropping what another process has already taken out says nothing more.
        QVERIFY(window.drop(tick(QStringLiteral("Walk")), QStringLiteral("told twice")));
        // This write comes from the side that didn't make the drop. If it saved its own older
        // picture, "Walk" would return to the changes or the note would vanish; the checks below
        // look for both.
        QVERIFY(window.add(tick(QStringLiteral("Read"))));

        QCOMPARE(window.changes(), QList<GoalOutbox::Kept>{tick(QStringLiteral("Read"))});
        // dropped() only looks: the note must still be there for takeDropped() further down.
        const QList<GoalOutbox::Dropped> seen = window.dropped();
        // The size is checked first because first() must not be called on an empty list; a failed
        // QCOMPARE returns before reaching it.
        QCOMPARE(seen.size(), 1);
        QCOMPARE(seen.first().text, QStringLiteral("Walk was dropped"));

        // takeDropped() hands over the notes and clears them for both sides: the second call gets
        // none, and neither does the other outbox. The kept "Read" is untouched by it.
        QCOMPARE(command.takeDropped(), seen);
        QCOMPARE(command.takeDropped(), QList<GoalOutbox::Dropped>{});
        QCOMPARE(window.dropped(), QList<GoalOutbox::Dropped>{});
        QCOMPARE(window.changes(), QList<GoalOutbox::Kept>{tick(QStringLiteral("Read"))});
    }

    // A dismissed note goes; one dropped meanwhile by another process stays.
    void dismissingForgetsOnlyTheNotesShown()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("preferences.json"));
        JsonPreferencesStore storeA(file);
        JsonPreferencesStore storeB(file);
        GoalOutbox a(&storeA);
        GoalOutbox b(&storeB);
        QVERIFY(a.add(tick(QStringLiteral("Walk"))));
        QVERIFY(a.add(tick(QStringLiteral("Read"))));
        QVERIFY(a.drop(tick(QStringLiteral("Walk")), QStringLiteral("first")));
        // Taken before the second drop, so it holds the note "first" alone. Moving this line below
        // that drop would leave nothing to tell the shown notes from the later one.
        const QList<GoalOutbox::Dropped> shown = a.dropped();
        QVERIFY(b.drop(tick(QStringLiteral("Read")), QStringLiteral("second")));
        // Notes are forgotten by id, not all at once, which is what lets "second" survive although
        // it is in the file by now.
        QVERIFY(a.forgetDropped({shown.first().id}));
        const QList<GoalOutbox::Dropped> left = b.dropped();
        QCOMPARE(left.size(), 1);
        QCOMPARE(left.first().text, QStringLiteral("second"));
        // Both ticks were dropped, so no change is left even though one note still is.
        QVERIFY(a.changes().isEmpty());
    }

    // Only the latest tick or untick of one goal of one day of one account counts; every
    // other change is kept beside it, in the order made.
    void onlyTheLatestTickOfAGoalCounts_data()
    {
        using Kind = GoalChange::Kind;
        // "made" lists the changes in the order they are added, "kept" what the outbox must hold
        // afterwards.
        QTest::addColumn<QList<GoalOutbox::Kept>>("made");
        QTest::addColumn<QList<GoalOutbox::Kept>>("kept");
        const QString uid = QStringLiteral("uid-1");
        const GoalOutbox::Kept walkDone{
            uid, keptDay, {Kind::SetDone, QStringLiteral("Walk"), true}};
        const GoalOutbox::Kept walkOpen{
            uid, keptDay, {Kind::SetDone, QStringLiteral("Walk"), false}};
        const GoalOutbox::Kept walkOpenOtherCase{
            uid, keptDay, {Kind::SetDone, QStringLiteral("WALK"), false}};
        const GoalOutbox::Kept walkDoneNextDay{
            uid, keptDay.addDays(1), {Kind::SetDone, QStringLiteral("Walk"), true}};
        const GoalOutbox::Kept walkDoneOtherAccount{
            QStringLiteral("uid-2"), keptDay, {Kind::SetDone, QStringLiteral("Walk"), true}};
        const GoalOutbox::Kept readDone{
            uid, keptDay, {Kind::SetDone, QStringLiteral("Read"), true}};
        const GoalOutbox::Kept walkAdded{uid, keptDay, {Kind::Add, QStringLiteral("Walk"), false}};
        const GoalOutbox::Kept walkRemoved{
            uid, keptDay, {Kind::Remove, QStringLiteral("Walk"), false}};
        QTest::newRow("tick, untick") << QList{walkDone, walkOpen} << QList{walkOpen};
        // The later change is kept whole, its own spelling included, so "WALK" is expected and not
        // "Walk".
        QTest::newRow("titles match whatever the case")
            << QList{walkDone, walkOpenOtherCase} << QList{walkOpenOtherCase};
        QTest::newRow("another day")
            << QList{walkDone, walkDoneNextDay} << QList{walkDone, walkDoneNextDay};
        QTest::newRow("another account")
            << QList{walkDone, walkDoneOtherAccount} << QList{walkDone, walkDoneOtherAccount};
        // The newer tick goes to the end instead of taking the old one's place: Walk, Read, Walk
        // leaves Read, Walk.
        QTest::newRow("another goal between")
            << QList{walkDone, readDone, walkOpen} << QList{readDone, walkOpen};
        // Only ticks replace one another. Of four changes to "Walk" three remain, since the untick
        // takes out the tick but neither the add nor the remove.
        QTest::newRow("add and remove are kept")
            << QList{walkAdded, walkDone, walkOpen, walkRemoved}
            << QList{walkAdded, walkOpen, walkRemoved};
    }
    void onlyTheLatestTickOfAGoalCounts()
    {
        QFETCH(QList<GoalOutbox::Kept>, made);
        QFETCH(QList<GoalOutbox::Kept>, kept);
        QTemporaryDir dir;
        JsonPreferencesStore preferences(dir.filePath(QStringLiteral("preferences.json")));
        GoalOutbox outbox(&preferences);
        for (const GoalOutbox::Kept &change : made)
            QVERIFY(outbox.add(change));
        QCOMPARE(outbox.changes(), kept);
    }

    // Kept changes outlive the process that kept them; a sent one goes alone.
    void keptChangesOutliveTheirProcess()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("preferences.json"));
        {
            // The inner scope ends this store and outbox before the next pair is made, so what is
            // read afterwards can only have come from the file.
            JsonPreferencesStore preferences(file);
            GoalOutbox outbox(&preferences);
            QVERIFY(outbox.add(tick(QStringLiteral("Walk"))));
            QVERIFY(outbox.add(tick(QStringLiteral("Read"))));
        }
        JsonPreferencesStore preferences(file);
        GoalOutbox outbox(&preferences);
        // The extra parentheses keep the comma between the two ticks from being read by the
        // preprocessor as a separator of QCOMPARE's arguments.
        QCOMPARE(outbox.changes(), (QList<GoalOutbox::Kept>{tick(QStringLiteral("Walk")),
                                                            tick(QStringLiteral("Read"))}));
        QVERIFY(outbox.holdsAnyOf(QStringLiteral("uid-1")));
        QVERIFY(!outbox.holdsAnyOf(QStringLiteral("uid-2")));

        QVERIFY(outbox.remove(tick(QStringLiteral("Walk"))));
        QCOMPARE(outbox.changes(), QList<GoalOutbox::Kept>{tick(QStringLiteral("Read"))});
        QVERIFY(outbox.remove(tick(QStringLiteral("Read"))));
        QVERIFY(outbox.changes().isEmpty());
        QVERIFY(!outbox.holdsAnyOf(QStringLiteral("uid-1")));
    }

    // An earlier version kept the day's whole record: its ticks become kept ticks, once,
    // and nothing is unticked or added by it.
    void anEarlierVersionsRecordBecomesItsTicks()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("preferences.json"));
        {
            JsonPreferencesStore preferences(file);
            // Three goals cover the three cases: "Walk" is done and becomes a tick, "Read" is open
            // and gives nothing, and the one with an empty title is skipped although it is done.
            QVERIFY(preferences.setObject(
                QStringLiteral(R"({"uid":"uid-1","day":"2027-01-04","goals":[)"
                               R"({"title":"Walk","done":true},{"title":"Read","done":false},)"
                               R"({"title":"","done":true}]})"),
                GoalOutbox::legacyKey()));
            // The old record is already in place when this outbox is made. Its ticks must come
            // before the new change, so the list reads Walk, Cook.
            QVERIFY(GoalOutbox(&preferences).add(tick(QStringLiteral("Cook"))));
        }
        JsonPreferencesStore preferences(file);
        GoalOutbox outbox(&preferences);
        QCOMPARE(outbox.changes(), (QList<GoalOutbox::Kept>{tick(QStringLiteral("Walk")),
                                                            tick(QStringLiteral("Cook"))}));
        // With the old key gone, there is nothing left to convert a second time.
        QVERIFY(!preferences.string(GoalOutbox::legacyKey()));
    }

    // What an earlier version kept as JSON text is read, and the next change holds it as an
    // object in the file, with nothing lost on the way.
    void keptTextIsReadAndHeldAsAnObject()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("preferences.json"));
        const QJsonObject earlier{
            {QStringLiteral("changes"),
             QJsonArray{QJsonObject{{QStringLiteral("uid"), QStringLiteral("uid-1")},
                                    {QStringLiteral("day"), keptDay.toString(Qt::ISODate)},
                                    {QStringLiteral("kind"), QStringLiteral("done")},
                                    {QStringLiteral("title"), QStringLiteral("Walk")},
                                    {QStringLiteral("done"), true}}}},
            {QStringLiteral("dropped"),
             QJsonArray{QJsonObject{{QStringLiteral("id"), QStringLiteral("n1")},
                                    {QStringLiteral("text"), QStringLiteral("Swim dropped")}}}}};
        // The outbox's value goes in as a string holding compact JSON, not as a nested object;
        // that is the older form under test.
        writeFile(file,
                  {{GoalOutbox::storageKey(),
                    QString::fromUtf8(QJsonDocument(earlier).toJson(QJsonDocument::Compact))}});
        JsonPreferencesStore preferences(file);
        GoalOutbox outbox(&preferences);
        QCOMPARE(outbox.changes(), QList<GoalOutbox::Kept>{tick(QStringLiteral("Walk"))});
        QCOMPARE(outbox.dropped(), (QList<GoalOutbox::Dropped>{
                                       {QStringLiteral("n1"), QStringLiteral("Swim dropped")}}));

        QVERIFY(outbox.add(tick(QStringLiteral("Read"))));
        // Looks at the file directly, because the form of the value on disk is what matters here
        // and the outbox reads both forms.
        const QJsonValue stored = fileObject(file).value(GoalOutbox::storageKey());
        QVERIFY(stored.isObject());
        QCOMPARE(stored.toObject().value(QLatin1String("changes")).toArray().size(), 2);
        QCOMPARE(stored.toObject().value(QLatin1String("dropped")).toArray().size(), 1);
        JsonPreferencesStore again(file);
        QCOMPARE(
            GoalOutbox(&again).changes(),
            (QList<GoalOutbox::Kept>{tick(QStringLiteral("Walk")), tick(QStringLiteral("Read"))}));
    }

    // The whole record an older version kept becomes its ticks, once, even when two
    // processes start on it: its unticked goals change nothing.
    void anOlderRecordBecomesItsTicksOnce()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("preferences.json"));
        const QJsonObject record{
            {QStringLiteral("uid"), QStringLiteral("uid-1")},
            {QStringLiteral("day"), keptDay.toString(Qt::ISODate)},
            {QStringLiteral("goals"),
             QJsonArray{QJsonObject{{QStringLiteral("title"), QStringLiteral("Walk")},
                                    {QStringLiteral("done"), true}},
                        QJsonObject{{QStringLiteral("title"), QStringLiteral("Read")},
                                    {QStringLiteral("done"), false}}}}};
        writeFile(file,
                  {{GoalOutbox::legacyKey(),
                    QString::fromUtf8(QJsonDocument(record).toJson(QJsonDocument::Compact))}});
        JsonPreferencesStore windowStore(file);
        JsonPreferencesStore commandStore(file);
        GoalOutbox window(&windowStore);
        GoalOutbox command(&commandStore);
        // No add() is made in this test: making the outboxes and reading the list has to be enough
        // to turn the record into its tick and remove the old key.
        QCOMPARE(command.changes(), QList<GoalOutbox::Kept>{tick(QStringLiteral("Walk"))});
        QVERIFY(!commandStore.string(GoalOutbox::legacyKey()));
    }
};

int main(int argc, char **argv)
{
    // Made before either path is taken, since arguments() and applicationFilePath() need the
    // application object.
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    // The size is tested first, so at(1) to at(4) are within range. A count that isn't a number
    // becomes 0, and the child then keeps nothing and returns 0.
    if (arguments.size() == 5 && arguments.at(1) == QLatin1String("--keep"))
        return keepTicks(arguments.at(2), arguments.at(3), arguments.at(4).toInt());
    TestGoalOutbox test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_goaloutbox.moc"
