// SPDX-FileCopyrightText: 2026 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "goals/BlockingGate.h"

#include <QTest>

using BlockingGate::Action;
using BlockingGate::ListState;

// Checks the decision table behind blocking and unblocking by feeding sets of facts to
// BlockingGate::decide and comparing the fields of the decision it returns. Two data-driven tests
// share that path: a _data function builds rows through the facts() helper, and Qt Test then runs
// the matching test function once per row. The first test covers permission, the state of the
// hosts file and what is shown as complete; the second covers what a pass does with runs,
// held-back unblocks and removals. Both compare the action. Facts and Action are declared as
// metatypes because test columns store their values in QVariant-like form.
Q_DECLARE_METATYPE(BlockingGate::Facts)
Q_DECLARE_METATYPE(BlockingGate::Action)

namespace {

// Each row names its facts; everything not named is false (or an unknown list).
struct Row
{
    // Becomes the row's tag in the test output, so a failure is found by this text.
    const char *name;
    BlockingGate::Facts facts;
    // Permission, not action: a complete record with the list still unsynced expects true here and
    // Action::Wait below.
    bool mayUnblock;
    // Where the decision counts the list as being, not an echo of the recorded state: "nothing
    // read, unblocked today" has an unblocked list and still expects true.
    bool inFile;
    // Can be true while mayUnblock is false: today's history is enough as long as the record is
    // unread, but a record read as incomplete overrides it.
    bool showsComplete;
    Action action;
};

// Rows are filled by position, and the three trailing flags have the same type, so swapping two of
// them still compiles and tests something else.
struct PassRow
{
    const char *name;
    BlockingGate::Facts facts;
    Action action;
    // Separate from the action: Block with the list already blocked in this pass expects no new
    // run, unless sites are waiting.
    bool runBlock;
    // Expected only where an unblock was otherwise due. With the same "withheld" fact, an unsynced
    // list, an incomplete record or a list already unblocked expects false.
    bool withheld;
    // Needs a complete record for the signed-in account's list; today's history alone does not let
    // removals through.
    bool removalsGo;
};

constexpr ListState unknown = ListState::Unknown;
constexpr ListState blocked = ListState::Blocked;
// Says nothing about the day. The fact "unblocked today" adds that: with nothing read, an
// unblocked list expects Wait with the fact and Block without it.
constexpr ListState unblocked = ListState::Unblocked;

// Builds the input of one row from readable names. Names only switch flags on, so their order and
// repeats do not matter, and an empty list means nothing has been read. For example,
// facts(blocked, {"read complete", "synced"}) sets recordRead, goalsCompleteToday and listSynced.
// An unknown name aborts the run, so a misspelled fact cannot quietly test a different case.
BlockingGate::Facts facts(ListState list, std::initializer_list<const char *> named)
{
    BlockingGate::Facts f;
    f.list = list;
    for (const char *fact : named) {
        // Wrapped so that == compares the text; on two const char pointers it would compare
        // addresses.
        const QByteArray name(fact);
        // Sets two flags, since a complete day implies a record that was read; "read incomplete"
        // sets recordRead alone.
        if (name == "read complete")
            f.recordRead = f.goalsCompleteToday = true;
        else if (name == "read incomplete")
            f.recordRead = true;
        else if (name == "unblocked today")
            f.unblockedToday = true;
        else if (name == "history")
            f.historySaysComplete = true;
        else if (name == "other account")
            f.anotherAccountsSites = true;
        else if (name == "synced")
            f.listSynced = true;
        else if (name == "withheld")
            f.unblockWithheld = true;
        else if (name == "blocked in pass")
            f.blockedInPass = true;
        else if (name == "sites waiting")
            f.sitesWaiting = true;
        else if (name == "removals")
            f.removalsWaiting = true;
        else
            qFatal("unknown fact %s", fact);
    }
    return f;
}

} // namespace

// The one table the window, the sync and the commands ask: a site leaves the hosts file
// only while today's record, as read today, says complete and the list is the signed-in
// account's; a block never waits for the list.
class TestBlockingGate : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void decisions_data()
    {
        // Columns must exist before the first row, and their order is the order in which the loop
        // below streams the values.
        QTest::addColumn<BlockingGate::Facts>("facts");
        QTest::addColumn<bool>("mayUnblock");
        QTest::addColumn<bool>("inFile");
        QTest::addColumn<bool>("showsComplete");
        QTest::addColumn<Action>("action");
        // Neighbouring rows often differ by one fact, which shows what that fact changes: for a
        // complete record and a blocked list, adding "synced" turns Wait into Unblock while
        // mayUnblock stays true.
        const Row rows[] = {
            // Nothing read yet in this pass.
            {"nothing read, list blocked", facts(blocked, {}), false, true, false, Action::Wait},
            {"nothing read, state unknown", facts(unknown, {}), false, true, false, Action::Wait},
            {"nothing read, unblocked today", facts(unblocked, {"unblocked today"}), false, true,
             false, Action::Wait},
            {"nothing read, yesterday's unblock (the day turned)", facts(unblocked, {}), false,
             true, false, Action::Block},
            // The record as read; the list's sync may still run.
            {"incomplete, yesterday's unblock, list page held",
             facts(unblocked, {"read incomplete"}), false, true, false, Action::Block},
            {"incomplete (unticked elsewhere), unblocked today, list page held",
             facts(unblocked, {"read incomplete", "unblocked today"}), false, true, false,
             Action::Block},
            {"incomplete, blocked, synced", facts(blocked, {"read incomplete", "synced"}), false,
             true, false, Action::Block},
            {"complete, blocked, list page held", facts(blocked, {"read complete"}), true, true,
             true, Action::Wait},
            {"complete, blocked, synced", facts(blocked, {"read complete", "synced"}), true, true,
             true, Action::Unblock},
            {"complete, state unknown, synced", facts(unknown, {"read complete", "synced"}), true,
             true, true, Action::Unblock},
            {"complete, unblocked today", facts(unblocked, {"read complete", "unblocked today"}),
             true, false, true, Action::Stay},
            {"complete, unblocked yesterday, synced", facts(unblocked, {"read complete", "synced"}),
             true, false, true, Action::Stay},
            // The history shortcut shows the line and opens nothing.
            {"history today, record not read, blocked", facts(blocked, {"history"}), false, true,
             true, Action::Wait},
            {"history today, record not read, list synced", facts(blocked, {"history", "synced"}),
             false, true, true, Action::Wait},
            {"history today, yesterday's unblock", facts(unblocked, {"history"}), false, true, true,
             Action::Block},
            {"history today, record read incomplete",
             facts(blocked, {"history", "read incomplete"}), false, true, false, Action::Block},
            // Sites kept for another account: only that account's goals could free them.
            {"another account's sites, complete, synced",
             facts(blocked, {"other account", "read complete", "synced"}), false, true, true,
             Action::Block},
            {"another account's sites, unblocked today, nothing read",
             facts(unblocked, {"other account", "unblocked today"}), false, true, false,
             Action::Block},
            {"another account's sites, unblocked today, complete",
             facts(unblocked, {"other account", "unblocked today", "read complete", "synced"}),
             false, true, true, Action::Block},
            {"another account's sites, history today", facts(blocked, {"other account", "history"}),
             false, true, true, Action::Block},
        };
        // Qt Test copies the tag and the values, so the local array may go when this function
        // returns. Streaming two of the flags in the wrong order would pass the type check.
        for (const Row &row : rows)
            QTest::newRow(row.name)
                << row.facts << row.mayUnblock << row.inFile << row.showsComplete << row.action;
    }
    void decisions()
    {
        // The name and type must match the column. This local also hides the facts() helper for
        // the rest of the function.
        QFETCH(BlockingGate::Facts, facts);
        QFETCH(bool, mayUnblock);
        QFETCH(bool, inFile);
        QFETCH(bool, showsComplete);
        QFETCH(Action, action);

        const BlockingGate::Decision decision = BlockingGate::decide(facts);
        // A failed QCOMPARE leaves the function, so one wrong field keeps the later ones from
        // being checked for that row.
        QCOMPARE(decision.mayUnblock, mayUnblock);
        // A site added now goes to the file whenever the list is there.
        QCOMPARE(decision.listInHostsFile, inFile);
        QCOMPARE(decision.showsGoalsComplete, showsComplete);
        QCOMPARE(decision.action, action);
    }

    // Within a pass: whether a block run starts now, whether the unblock waits for the
    // user, and whether removals made elsewhere go.
    void passes_data()
    {
        QTest::addColumn<BlockingGate::Facts>("facts");
        QTest::addColumn<Action>("action");
        QTest::addColumn<bool>("runBlock");
        QTest::addColumn<bool>("withheld");
        QTest::addColumn<bool>("removalsGo");
        // The action is repeated here because the other three results are read against it: a list
        // of unknown state whose unblock is withheld expects Block with a run, while a blocked one
        // expects Wait without.
        const PassRow rows[] = {
            {"incomplete, blocked, synced", facts(blocked, {"read incomplete", "synced"}),
             Action::Block, true, false, false},
            {"incomplete, already blocked in this pass",
             facts(blocked, {"read incomplete", "synced", "blocked in pass"}), Action::Block, false,
             false, false},
            {"incomplete, blocked in this pass, the sync listed sites",
             facts(blocked, {"read incomplete", "synced", "blocked in pass", "sites waiting"}),
             Action::Block, true, false, false},
            {"nothing read, yesterday's unblock, sites waiting",
             facts(unblocked, {"sites waiting"}), Action::Block, true, false, false},
            {"complete, blocked, synced", facts(blocked, {"read complete", "synced"}),
             Action::Unblock, false, false, false},
            {"complete, blocked, synced, the user asks first",
             facts(blocked, {"read complete", "synced", "withheld"}), Action::Wait, false, true,
             false},
            {"complete, state unknown, synced, the user asks first",
             facts(unknown, {"read complete", "synced", "withheld"}), Action::Block, true, true,
             false},
            {"complete, state unknown, the user asks first, blocked in this pass",
             facts(unknown, {"read complete", "synced", "withheld", "blocked in pass"}),
             Action::Block, false, true, false},
            {"complete, blocked, list page held, the user asks first",
             facts(blocked, {"read complete", "withheld"}), Action::Wait, false, false, false},
            {"complete, unblocked today, the user asks first",
             facts(unblocked, {"read complete", "unblocked today", "withheld"}), Action::Stay,
             false, false, false},
            {"incomplete, the user asks first", facts(blocked, {"read incomplete", "withheld"}),
             Action::Block, true, false, false},
            {"complete, removals waiting", facts(blocked, {"read complete", "synced", "removals"}),
             Action::Unblock, false, false, true},
            {"complete, unblocked, removals waiting",
             facts(unblocked, {"read complete", "unblocked today", "removals"}), Action::Stay,
             false, false, true},
            {"incomplete, removals waiting", facts(blocked, {"read incomplete", "removals"}),
             Action::Block, true, false, false},
            {"history today, removals waiting", facts(blocked, {"history", "removals"}),
             Action::Wait, false, false, false},
            {"another account's sites, complete, removals waiting",
             facts(blocked, {"other account", "read complete", "synced", "removals"}),
             Action::Block, true, false, false},
        };
        for (const PassRow &row : rows)
            QTest::newRow(row.name)
                << row.facts << row.action << row.runBlock << row.withheld << row.removalsGo;
    }
    void passes()
    {
        QFETCH(BlockingGate::Facts, facts);
        QFETCH(Action, action);
        QFETCH(bool, runBlock);
        QFETCH(bool, withheld);
        QFETCH(bool, removalsGo);

        const BlockingGate::Decision decision = BlockingGate::decide(facts);
        QCOMPARE(decision.action, action);
        QCOMPARE(decision.runBlock, runBlock);
        // The decision's own flag, not the fact of the same name that went in: it tells whether an
        // unblock is really being held back.
        QCOMPARE(decision.unblockWithheld, withheld);
        QCOMPARE(decision.removalsGo, removalsGo);
    }
};

// Runs on QCoreApplication, so no display is needed. The moc output is included below because the
// Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestBlockingGate)
#include "tst_blockinggate.moc"
