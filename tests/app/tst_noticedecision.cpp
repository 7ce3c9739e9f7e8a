// SPDX-FileCopyrightText: 2027 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "app/NoticeDecision.h"

#include <QTest>

using Facts = NoticeDecision::Facts;
using Said = NoticeDecision::Said;
using Kind = NoticeDecision::Kind;
using What = NoticeDecision::Step::What;

// Checks NoticeDecision::decide as a function of two inputs: the facts of the day and what was
// already said for each kind. Small builders put together the inputs, and describe() flattens each
// returned step into one line of text, so a table row can state the whole expected outcome, order
// included. A second test covers what those lines omit, the body and the fact string, by feeding a
// step's fact back in as said. The rows share no state, and both input types are declared as
// meta-types because they travel as table columns.
Q_DECLARE_METATYPE(Facts)
Q_DECLARE_METATYPE(Said)

namespace {

// Fixed, consecutive days: the expected facts spell out these dates, so the outcome doesn't depend
// on the clock.
const QString today = QStringLiteral("2027-01-04");
const QString yesterday = QStringLiteral("2027-01-03");

// Gives "withdraw done" for a plain step and "post done: Today's goals are done: unblock 12 sites?
// [Unblock]" for a posted offer. The body and the fact are left out, so a change in either goes
// unnoticed here.
QString describe(const NoticeDecision::Step &step)
{
    // Both tables are indexed by enumerator value, so their order and length must follow Kind and
    // Step::What.
    static const char *const kinds[] = {"done", "blocked", "unsaved"};
    static const char *const whats[] = {"post", "remember", "withdraw", "forget"};
    QString line = QStringLiteral("%1 %2").arg(QLatin1String(whats[int(step.what)]),
                                               QLatin1String(kinds[int(step.kind)]));
    if (step.what == What::Post)
        line += QStringLiteral(": ") + step.summary +
                (step.offersUnblock ? QStringLiteral(" [Unblock]") : QString());
    return line;
}

// The quiet baseline: no unblock waiting, no reblock, no failure. The other builders each start
// from it and change only what their case needs.
Facts facts(int sites = 12)
{
    Facts facts;
    facts.day = today;
    facts.sites = sites;
    return facts;
}

Facts done(int sites = 12)
{
    // Named f because a local called facts would hide the function being called.
    Facts f = facts(sites);
    f.unblockWaits = true;
    return f;
}

// The day of the last unblock decides the reason: yesterday gives new-day, today gives unticked.
// With here set, the change was made on this computer.
Facts blockedAgain(const QString &unblockedOn, bool here = false)
{
    Facts f = facts();
    f.blockedAgainAfter = unblockedOn;
    f.changedHere = here;
    return f;
}

Facts notSaved(const QStringList &lines)
{
    Facts f = facts();
    f.notSaved = lines;
    return f;
}

// The arguments follow the order of Kind, by which Said is indexed; an empty string means nothing
// was said for that kind.
Said said(const QString &goalsDone, const QString &blocked = {}, const QString &unsaved = {})
{
    return Said{goalsDone, blocked, unsaved};
}

} // namespace

// What is said, written out by hand for each kind: once per fact, replaced when the fact
// changes, taken back when it no longer stands, and nothing when nothing is new.
class TestNoticeDecision : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void decide_data()
    {
        QTest::addColumn<Facts>("facts");
        QTest::addColumn<Said>("said");
        QTest::addColumn<QStringList>("steps");
        // The facts carry the day and the count or reason, so a change in any of these makes the
        // fact new.
        const QString offer12 = QStringLiteral("done 2027-01-04 12");
        const QString newDay = QStringLiteral("blocked 2027-01-04 new-day");
        const QString unticked = QStringLiteral("blocked 2027-01-04 unticked");

        QTest::newRow("nothing happened") << facts() << said({}) << QStringList();
        QTest::newRow("goals done, list blocked: the offer")
            << done() << said({})
            << QStringList{"post done: Today's goals are done: unblock 12 sites? [Unblock]"};
        QTest::newRow("one site") << done(1) << said({})
                                  << QStringList{"post done: Today's goals are done: unblock 1 "
                                                 "site? [Unblock]"};
        QTest::newRow("the offer again, nothing new") << done() << said(offer12) << QStringList();
        QTest::newRow("yesterday's offer: new") << done() << said("done 2027-01-03 12")
                                                << QStringList{"post done: Today's goals are "
                                                               "done: unblock 12 sites? [Unblock]"};
        QTest::newRow("a site added: the offer replaced")
            << done(13) << said(offer12)
            << QStringList{"post done: Today's goals are done: unblock 13 sites? [Unblock]"};
        // The unblock still waits here, but a count of zero leaves nothing to post.
        QTest::newRow("an empty list: nothing to offer") << done(0) << said({}) << QStringList();
        QTest::newRow("unblocked since: the offer withdrawn")
            << facts() << said(offer12) << QStringList{"withdraw done"};
        // Differs from the row above only in recordRead: while the record is unread, a missing
        // unblockWaits is no ground to withdraw the offer.
        Facts unread = facts();
        unread.recordRead = false;
        QTest::newRow("record not read: the offer stays")
            << unread << said(offer12) << QStringList();

        QTest::newRow("blocked again on a new day")
            << blockedAgain(yesterday) << said({})
            << QStringList{"post blocked: 12 sites blocked again"};
        QTest::newRow("blocked again after an untick elsewhere")
            << blockedAgain(today) << said({})
            << QStringList{"post blocked: 12 sites blocked again"};
        QTest::newRow("the same reblock, told already")
            << blockedAgain(today) << said({}, unticked) << QStringList();
        // The fact is recorded without a notification, so a later decision finds it already said,
        // as in the row before.
        QTest::newRow("an untick here: noted, not said")
            << blockedAgain(today, true) << said({}) << QStringList{"remember blocked"};
        QTest::newRow("a new day is said even here")
            << blockedAgain(yesterday, true) << said({}, unticked)
            << QStringList{"post blocked: 12 sites blocked again"};
        // Steps are compared in order: the stale offer goes before the reblock is posted.
        QTest::newRow("blocked again while the offer stood")
            << blockedAgain(today) << said(offer12)
            << QStringList{"withdraw done", "post blocked: 12 sites blocked again"};
        QTest::newRow("yesterday's reblock told, today's new")
            << blockedAgain(yesterday) << said({}, QStringLiteral("blocked 2027-01-03 new-day"))
            << QStringList{"post blocked: 12 sites blocked again"};
        // Unlike a failure's note, this one isn't forgotten when the fact is absent; its date
        // keeps it from matching another day's reblock.
        QTest::newRow("no reblock: the last one's note stays")
            << facts() << said({}, newDay) << QStringList();

        QTest::newRow("a tick dropped")
            << notSaved({QStringLiteral("Walk could not be saved")}) << said({})
            << QStringList{"post unsaved: A change could not be saved"};
        QTest::newRow("the same failure again: nothing")
            << notSaved({QStringLiteral("Walk could not be saved")})
            << said({}, {}, QStringLiteral("Walk could not be saved")) << QStringList();
        // The summary is the same as for one failure; the step comes from the changed set of
        // lines.
        QTest::newRow("another failure: replaced")
            << notSaved({QStringLiteral("Walk could not be saved"),
                         QStringLiteral("The list could not be synced")})
            << said({}, {}, QStringLiteral("Walk could not be saved"))
            << QStringList{"post unsaved: A change could not be saved"};
        // A failure's fact is its text with no day in it, so if it were kept it would silence the
        // same failure next time.
        QTest::newRow("saved since: forgotten, so the next failure is news")
            << facts() << said({}, {}, QStringLiteral("Walk could not be saved"))
            << QStringList{"forget unsaved"};
    }
    void decide()
    {
        // These locals take the column names and hide the builders of the same name within this
        // function.
        QFETCH(Facts, facts);
        QFETCH(Said, said);
        QFETCH(QStringList, steps);
        QStringList described;
        for (const NoticeDecision::Step &step : NoticeDecision::decide(facts, said))
            described << describe(step);
        QCOMPARE(described, steps);
    }

    // Why the list is blocked again, in the notification's own words; and a fact noted as
    // said is the one the next decision compares with.
    void reasonsAndFacts_data()
    {
        QTest::addColumn<QString>("unblockedOn");
        QTest::addColumn<QString>("body");
        QTest::newRow("new day") << yesterday
                                 << QStringLiteral("A new day has begun: the sites stay blocked "
                                                   "until today's goals are done.");
        QTest::newRow("unticked") << today
                                  << QStringLiteral("Today's goals are no longer all done: a goal "
                                                    "was unticked or added on another computer.");
    }
    void reasonsAndFacts()
    {
        QFETCH(QString, unblockedOn);
        QFETCH(QString, body);
        const QList<NoticeDecision::Step> first =
            NoticeDecision::decide(blockedAgain(unblockedOn), {});
        // Stops the test before first() is called on an empty list.
        QCOMPARE(first.size(), 1);
        QCOMPARE(first.first().body, body);
        // Plays the part of the memory: the fact is stored under its kind, and the same facts must
        // then yield no step at all.
        Said now;
        now[size_t(Kind::BlockedAgain)] = first.first().fact;
        QVERIFY(NoticeDecision::decide(blockedAgain(unblockedOn), now).isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestNoticeDecision)
#include "tst_noticedecision.moc"
