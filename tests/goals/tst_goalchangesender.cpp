// SPDX-FileCopyrightText: 2027 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "cloud/FirestoreClient.h"
#include "cloud/IdTokenSource.h"
#include "goals/GoalChangeSender.h"
#include "goals/GoalsNotice.h"
#include "goals/ServerDay.h"
#include "goals/SystemTimeZone.h"
#include "storage/JsonPreferencesStore.h"

#include <QCoroTask>
#include <QNetworkAccessManager>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>

namespace {

// Noon on 4 January 2027, in UTC like the zone that initTestCase sets, so the day in progress is 4
// January and the day before it, 3 January, is over.
const QDateTime now(QDate(2027, 1, 4), QTime(12, 0), QTimeZone::utc());

// Answers at once with the same token and ignores its argument, so a send needs no signed-in
// account and fails at the connection.
struct FixedToken : IdTokenSource
{
    QCoro::Task<IdToken> freshIdToken(bool) override { co_return IdToken{QStringLiteral("t"), {}}; }
};

// Builds a change that marks the goal `title` as done. Calling it twice with the same arguments
// gives equal values, which the comparisons with `kept()` rely on.
GoalOutbox::Kept tick(const QString &uid, QDate day, const QString &title)
{
    return GoalOutbox::Kept{uid, day, GoalChange{GoalChange::Kind::SetDone, title, true}};
}

} // namespace

// Runs the sender against a real preferences file and a port that refuses connections. What is
// kept or dropped can be checked both through the sender and through a second outbox over the same
// storage.
class TestGoalChangeSender : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    FixedToken m_token;
    QNetworkAccessManager m_network;
    // A port nothing listens on: every request fails as a lost connection does.
    QUrl m_nowhere;

    // One path for the whole class: a second store opened on it sees the same outbox, as another
    // process would.
    QString preferencesPath() const { return m_dir.filePath(QStringLiteral("preferences.json")); }

private Q_SLOTS:
    void initTestCase()
    {
        SystemTimeZone::setForTesting(QTimeZone::utc());
        // Listening without naming a port lets the system pick a free one. The port has to be read
        // while the server still listens; the server then goes out of scope and leaves it closed.
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost));
        m_nowhere = QUrl(QStringLiteral("http://127.0.0.1:%1/v1/projects/p/databases/(default)/"
                                        "documents")
                             .arg(closed.serverPort()));
    }
    // Runs before each test, so that ticks kept by one test are not found by the next. The file
    // may not exist yet, and the result is ignored for that reason.
    void init() { QFile::remove(preferencesPath()); }

    // Kept ticks of a day that is over are dropped, each with a note until dismissed, and
    // without a request; another account's wait for that account.
    void ticksOfAnEndedDayAreDroppedWithANote()
    {
        JsonPreferencesStore preferences(preferencesPath());
        FirestoreClient client(&m_token, m_nowhere, &m_network);
        ServerDay day(nullptr, [] { return now; });
        GoalsNotice notice(&preferences);
        const QDate yesterday = now.date().addDays(-1);
        {
            // The outbox is filled and gone before the sender is built, so the sender meets ticks
            // left over from earlier, and `pending()` is true from the start.
            GoalOutbox outbox(&preferences);
            QVERIFY(outbox.add(tick(QStringLiteral("u1"), yesterday, QStringLiteral("Walk"))));
            QVERIFY(outbox.add(tick(QStringLiteral("u2"), yesterday, QStringLiteral("Read"))));
        }
        GoalChangeSender sender(&client, &preferences, &day, &notice);
        QVERIFY(sender.pending());
        QSignalSpy dropped(&sender, &GoalChangeSender::droppedChanged);
        QList<GoalOutbox::Kept> told;
        // The callback must stay silent for a dropped tick: `told` is checked to be empty below,
        // and the returned line is the only report of the drop.
        const QString line = QCoro::waitFor(sender.sendKept(
            QStringLiteral("u1"),
            [&](const GoalOutbox::Kept &kept, const GoalChangeSender::Sent &) { told << kept; }));
        const QString note = QStringLiteral("A change could not be saved and was dropped: tick "
                                            "\u201cWalk\u201d (the day ended before it could be "
                                            "saved).");
        QCOMPARE(line, note);
        QVERIFY(told.isEmpty());
        QCOMPARE(dropped.count(), 1);
        QCOMPARE(sender.droppedNotes().size(), 1);
        QCOMPARE(sender.droppedNotes().first().text, note);
        // The tick of u2 is just as old, but the call was for u1, so it stays and keeps
        // `pending()` true.
        QCOMPARE(sender.kept(), (QList<GoalOutbox::Kept>{tick(QStringLiteral("u2"), yesterday,
                                                              QStringLiteral("Read"))}));
        QVERIFY(sender.pending());

        sender.dismissDropped();
        QCOMPARE(dropped.count(), 2);
        QVERIFY(sender.droppedNotes().isEmpty());
        // A new outbox reads the preferences afresh, which shows that the dismissal reached the
        // storage as well as the sender.
        QVERIFY(GoalOutbox(&preferences).dropped().isEmpty());
    }

    // A tick that meets no server stays kept, in its place ahead of later ones, and is tried
    // again on the timer until another process takes it out.
    void aTickThatMeetsNoServerStaysAndIsTriedAgain()
    {
        JsonPreferencesStore preferences(preferencesPath());
        FirestoreClient client(&m_token, m_nowhere, &m_network);
        ServerDay day(nullptr, [] { return now; });
        GoalsNotice notice(&preferences);
        GoalChangeSender sender(&client, &preferences, &day, &notice);
        // Short enough for a retry to fall well within the five seconds waited for below.
        sender.setRetryInterval(std::chrono::milliseconds(50));
        QSignalSpy pending(&sender, &GoalChangeSender::pendingChanged);
        QSignalSpy retry(&sender, &GoalChangeSender::retryDue);
        QVERIFY(!sender.pending());
        const GoalOutbox::Kept walk =
            tick(QStringLiteral("u1"), now.date(), QStringLiteral("Walk"));
        const GoalOutbox::Kept read =
            tick(QStringLiteral("u1"), now.date(), QStringLiteral("Read"));
        QVERIFY(sender.keep(walk));
        QVERIFY(sender.keep(read));
        // Two ticks kept, one signal: it tells of the change from nothing waiting to something
        // waiting, not of each tick.
        QCOMPARE(pending.count(), 1);
        QVERIFY(sender.pending());

        QVERIFY(!QCoro::waitFor(sender.sendKept(QStringLiteral("u1"), {})).isEmpty());
        QCOMPARE(sender.kept(), (QList<GoalOutbox::Kept>{walk, read}));
        QVERIFY(sender.droppedNotes().isEmpty());
        QVERIFY(retry.wait(5000));

        // Sent meanwhile by another process.
        JsonPreferencesStore other(preferencesPath());
        QVERIFY(GoalOutbox(&other).remove(walk));
        QVERIFY(GoalOutbox(&other).remove(read));
        // The removals went through another store, so the sender has to be told to look at the
        // outbox again. Finding it empty gives the second `pendingChanged`.
        sender.followOutbox();
        QVERIFY(!sender.pending());
        QCOMPARE(pending.count(), 2);
        // Forgets the retries counted so far. The 300 ms that follow would hold about six
        // intervals of 50 ms, so a timer still running would show up.
        retry.clear();
        QTest::qWait(300);
        QCOMPARE(retry.count(), 0);
    }

    // Without preferences nothing is kept, and nothing is tried.
    void withoutPreferencesNothingIsKept()
    {
        FirestoreClient client(&m_token, m_nowhere, &m_network);
        ServerDay day(nullptr, [] { return now; });
        GoalsNotice notice(nullptr);
        GoalChangeSender sender(&client, nullptr, &day, &notice);
        QVERIFY(!sender.keeps());
        QVERIFY(!sender.keep(tick(QStringLiteral("u1"), now.date(), QStringLiteral("Walk"))));
        QVERIFY(!sender.pending());
        // An empty line means there is nothing to tell the user, unlike the failed send in the
        // test above.
        QCOMPARE(QCoro::waitFor(sender.sendKept(QStringLiteral("u1"), {})), QString());
    }
};

QTEST_GUILESS_MAIN(TestGoalChangeSender)
#include "tst_goalchangesender.moc"
