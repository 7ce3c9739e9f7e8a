// SPDX-FileCopyrightText: 2026 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "CompletionProbe.h"
#include "RecordingSiteBlocker.h"
#include "blocking/HostsRunQueue.h"

#include <QSignalSpy>
#include <QTest>

#include <memory>
#include <optional>
#include <vector>

namespace {

using Verb = HostsRunQueue::Verb;
using Scope = HostsRunQueue::Scope;
using RunProbe = TaskProbe<HostsRunResult>;

// The data rows hold plain bools; this and scopeOf() turn them into the queue's enums.
Verb verbOf(bool block)
{
    return block ? Verb::Block : Verb::Unblock;
}

Scope scopeOf(bool wholeList)
{
    return wholeList ? Scope::WholeList : Scope::Sites;
}

} // namespace

// Each test starts runs through run(), ends them by hand with m_blocker->complete(index, ok,
// error), and reads from the probes what each caller received. The index counts calls in the order
// they reached the blocker, so a run that was superseded while waiting takes up no index.
class TestHostsRunQueue : public QObject
{
    Q_OBJECT

private:
    // Declared before the queue, which is given a raw pointer to it: members are destroyed in
    // reverse order, so the queue goes first.
    std::unique_ptr<RecordingSiteBlocker> m_blocker;
    std::unique_ptr<HostsRunQueue> m_queue;
    // How many runs were under way each time one started.
    QList<int> m_underWayAtStart;

    // Every run names one site, even a whole-list one. The name serves as a label by which
    // startedSites() later tells the runs apart.
    std::unique_ptr<RunProbe> run(Verb verb, const QString &site, Scope scope = Scope::Sites)
    {
        return std::make_unique<RunProbe>(m_queue->run(verb, {site}, scope));
    }
    // Lists the runs that reached the blocker, in starting order. With one site per run, each
    // entry stands for one run, and a superseded run leaves no entry.
    QStringList startedSites() const
    {
        QStringList sites;
        for (const RecordingSiteBlocker::Call &call : m_blocker->calls)
            sites += call.sites;
        return sites;
    }

private Q_SLOTS:
    void init()
    {
        m_blocker = std::make_unique<RecordingSiteBlocker>();
        m_queue = std::make_unique<HostsRunQueue>(m_blocker.get());
        m_underWayAtStart.clear();
        // open() already counts the run that is just starting, so a run that starts alone records
        // 1, not 0.
        connect(m_blocker.get(), &RecordingSiteBlocker::started, this,
                [this] { m_underWayAtStart.append(m_blocker->open()); });
    }
    void cleanup()
    {
        // The queue must go before the blocker it points to.
        m_queue.reset();
        m_blocker.reset();
    }

    // The whole-list block of c.com replaces nothing here, because the unblock waiting ahead of it
    // is for sites.
    void runsOneAtATimeInOrder()
    {
        std::vector<std::unique_ptr<RunProbe>> probes;
        probes.push_back(run(Verb::Block, QStringLiteral("a.com")));
        probes.push_back(run(Verb::Unblock, QStringLiteral("b.com")));
        probes.push_back(run(Verb::Block, QStringLiteral("c.com"), Scope::WholeList));
        probes.push_back(run(Verb::Unblock, QStringLiteral("d.com")));

        for (qsizetype i = 0; i < qsizetype(probes.size()); ++i) {
            // Runs the event loop for a moment, so that a run started too early would show up as
            // an extra call in the exact count below.
            QTest::qWait(20);
            QCOMPARE(m_blocker->calls.size(), i + 1);
            // A failed run does not hold up the ones behind it.
            const bool ok = i % 2 == 0;
            // Even runs succeed with an empty reason and odd ones fail: i = 1 ends with "reason
            // 1", which must reach that run's caller unchanged.
            const QString reason = ok ? QString() : QStringLiteral("reason %1").arg(i);
            m_blocker->complete(i, ok, reason);
            QVERIFY(probes[i]->wait());
            QCOMPARE(probes[i]->result().ok, ok);
            QCOMPARE(probes[i]->result().error, reason);
            QVERIFY(!probes[i]->result().superseded);
            // One outcome must not leak to callers further back: after i = 1, probes 2 and 3 are
            // still waiting.
            for (qsizetype later = i + 1; later < qsizetype(probes.size()); ++later)
                QVERIFY(!probes[later]->ended());
        }
        QCOMPARE(startedSites(), (QStringList{QStringLiteral("a.com"), QStringLiteral("b.com"),
                                              QStringLiteral("c.com"), QStringLiteral("d.com")}));
        QCOMPARE(m_blocker->calls[0].block, true);
        QCOMPARE(m_blocker->calls[1].block, false);
        QCOMPARE(m_blocker->calls[2].block, true);
        QCOMPARE(m_blocker->calls[3].block, false);
        QCOMPARE(m_underWayAtStart, (QList<int>{1, 1, 1, 1}));
    }

    // A waiting run is replaced when both runs are for the whole list and their verbs differ, as
    // in the first two rows. Each later row breaks at least one of these conditions, and the
    // waiting run stays.
    void aNewRunMaySupersedeAWaitingOne_data()
    {
        QTest::addColumn<bool>("waitingBlocks");
        QTest::addColumn<bool>("waitingWholeList");
        QTest::addColumn<bool>("newerBlocks");
        QTest::addColumn<bool>("newerWholeList");
        QTest::addColumn<bool>("superseded");
        QTest::newRow("whole-list block replaces whole-list unblock")
            << false << true << true << true << true;
        QTest::newRow("whole-list unblock replaces whole-list block")
            << true << true << false << true << true;
        QTest::newRow("same verb stays") << false << true << false << true << false;
        QTest::newRow("waiting sites run stays") << false << false << true << true << false;
        QTest::newRow("newer sites run replaces nothing")
            << false << true << true << false << false;
        QTest::newRow("both for sites") << true << false << false << false << false;
    }

    void aNewRunMaySupersedeAWaitingOne()
    {
        QFETCH(bool, waitingBlocks);
        QFETCH(bool, waitingWholeList);
        QFETCH(bool, newerBlocks);
        QFETCH(bool, newerWholeList);
        QFETCH(bool, superseded);

        // Keeps the queue occupied; without it the second run would start at once and could not be
        // superseded.
        const auto underWay = run(Verb::Block, QStringLiteral("under-way.com"));
        const auto waiting =
            run(verbOf(waitingBlocks), QStringLiteral("waiting.com"), scopeOf(waitingWholeList));
        const auto newer =
            run(verbOf(newerBlocks), QStringLiteral("newer.com"), scopeOf(newerWholeList));

        if (superseded) {
            // Its caller hears at once, not only when the run under way has ended.
            QVERIFY(waiting->wait());
            // A superseded run is not ok, yet carries no error text, so a caller has to look at
            // superseded to tell it from a failure.
            QVERIFY(!waiting->result().ok);
            QVERIFY(waiting->result().superseded);
            QCOMPARE(waiting->result().error, QString());
        } else {
            // Gives a wrong early outcome time to arrive before checking that there is none.
            QTest::qWait(20);
            QVERIFY(!waiting->ended());
        }
        QVERIFY(!underWay->ended());

        const QStringList next =
            superseded ? QStringList{QStringLiteral("newer.com")}
                       : QStringList{QStringLiteral("waiting.com"), QStringLiteral("newer.com")};
        // Runs to next.size() inclusive because call 0 is the run under way: with one name in
        // next, calls 0 and 1 are completed; with two names, calls 0 to 2.
        for (qsizetype i = 0; i <= next.size(); ++i) {
            // Polls while events run, since the next run need not start inside complete().
            QTRY_COMPARE(m_blocker->calls.size(), i + 1);
            m_blocker->complete(i, true);
        }
        for (RunProbe *probe : {underWay.get(), waiting.get(), newer.get()})
            QVERIFY(probe->wait());
        // The exact list also proves that a superseded run never reached the blocker.
        QCOMPARE(startedSites(), QStringList{QStringLiteral("under-way.com")} + next);
        QVERIFY(!newer->result().superseded);
        QVERIFY(newer->result().ok);
        QCOMPARE(waiting->result().ok, !superseded);
    }

    // The whole-list block drops both waiting unblocks, not just the nearest, and leaves the sites
    // run between them in its place. The second unblock drops nothing when it is added: u1.com has
    // the same verb and sites.com is not a whole-list run.
    void oneDecisionReplacesEveryWaitingOpposite()
    {
        const auto underWay = run(Verb::Block, QStringLiteral("under-way.com"));
        const auto firstUnblock = run(Verb::Unblock, QStringLiteral("u1.com"), Scope::WholeList);
        const auto sites = run(Verb::Block, QStringLiteral("sites.com"));
        const auto secondUnblock = run(Verb::Unblock, QStringLiteral("u2.com"), Scope::WholeList);
        const auto reblock = run(Verb::Block, QStringLiteral("all.com"), Scope::WholeList);

        QVERIFY(firstUnblock->wait());
        QVERIFY(secondUnblock->wait());
        QVERIFY(firstUnblock->result().superseded);
        QVERIFY(secondUnblock->result().superseded);
        // Three calls for five runs: under-way.com, sites.com and all.com.
        for (qsizetype i = 0; i < 3; ++i) {
            QTRY_COMPARE(m_blocker->calls.size(), i + 1);
            m_blocker->complete(i, true);
        }
        QVERIFY(reblock->wait());
        // Needs no wait: the sites run was ahead of the re-block, so its caller has heard by now.
        QVERIFY(sites->ended());
        QCOMPARE(startedSites(),
                 (QStringList{QStringLiteral("under-way.com"), QStringLiteral("sites.com"),
                              QStringLiteral("all.com")}));
    }

    void aRunUnderWayIsNeverSuperseded()
    {
        // Starts at once on the empty queue, so the opposite whole-list run that follows finds it
        // under way rather than waiting.
        const auto unblock = run(Verb::Unblock, QStringLiteral("all.com"), Scope::WholeList);
        const auto reblock = run(Verb::Block, QStringLiteral("all.com"), Scope::WholeList);
        QTest::qWait(20);
        QVERIFY(!unblock->ended());
        QCOMPARE(m_blocker->calls.size(), 1);

        // The caller of the run under way gets the blocker's own error, not a superseded outcome,
        // and the block behind it still starts after this failure.
        m_blocker->complete(0, false, QStringLiteral("refused"));
        QVERIFY(unblock->wait());
        QVERIFY(!unblock->result().superseded);
        QCOMPARE(unblock->result().error, QStringLiteral("refused"));
        QTRY_COMPARE(m_blocker->calls.size(), 2);
        QVERIFY(m_blocker->calls[1].block);
        m_blocker->complete(1, true);
        QVERIFY(reblock->wait());
        QVERIFY(reblock->result().ok);
    }

    void busyFromFirstRunToLastOutcome()
    {
        QList<bool> seen;
        // What the application does before quitting: act on idle only after the events
        // already queued, by which time every caller must hold its outcome.
        std::optional<bool> outcomeHeldWhenIdleHandled;
        // Declared ahead of the lambda that captures it by reference; it is null until the second
        // run is made, hence the null check there.
        std::unique_ptr<RunProbe> second;
        connect(m_queue.get(), &HostsRunQueue::busyChanged, this, [&] {
            seen.append(m_queue->busy());
            if (!m_queue->busy())
                QMetaObject::invokeMethod(
                    this, [&] { outcomeHeldWhenIdleHandled = second && second->ended(); },
                    Qt::QueuedConnection);
        });
        QVERIFY(!m_queue->busy());

        const auto first = run(Verb::Block, QStringLiteral("a.com"));
        // Busy is already set and announced when run() returns, with no event loop turn in
        // between.
        QVERIFY(m_queue->busy());
        QCOMPARE(seen, QList<bool>{true});
        second = run(Verb::Unblock, QStringLiteral("b.com"), Scope::WholeList);
        m_blocker->complete(0, true);
        QVERIFY(first->wait());
        QTRY_COMPARE(m_blocker->calls.size(), 2);
        QVERIFY(m_queue->busy());
        // Still a single signal: the queue must not report idle in the gap between the first run's
        // end and the second one's start.
        QCOMPARE(seen, QList<bool>{true});

        m_blocker->complete(1, true);
        QVERIFY(second->wait());
        // The queued call may come after the second probe ends, so wait until it has stored a
        // value before reading it.
        QTRY_VERIFY(outcomeHeldWhenIdleHandled.has_value());
        QVERIFY(*outcomeHeldWhenIdleHandled);
        QVERIFY(!m_queue->busy());
        QCOMPARE(seen, (QList<bool>{true, false}));
    }
};

// Gives the tests a QCoreApplication, whose event loop they need, without a display. The moc file
// is included below because the Q_OBJECT class is defined in this .cpp.
QTEST_GUILESS_MAIN(TestHostsRunQueue)
#include "tst_hostsrunqueue.moc"
