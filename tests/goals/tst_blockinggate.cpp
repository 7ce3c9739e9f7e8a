// SPDX-FileCopyrightText: 2026 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "goals/BlockingGate.h"

#include <QTest>

using BlockingGate::ListState;

// The one table the window, the sync and the commands ask: a site leaves the hosts file
// only while today's goals are complete, and an unknown state counts as blocked.
class TestBlockingGate : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void decisions_data()
    {
        QTest::addColumn<bool>("completeToday");
        QTest::addColumn<int>("list");
        QTest::addColumn<bool>("inFile");
        QTest::addColumn<bool>("mayUnblock");
        for (const auto &[name, state] :
             {std::pair{"unknown", ListState::Unknown}, std::pair{"blocked", ListState::Blocked},
              std::pair{"unblocked", ListState::Unblocked}}) {
            QTest::addRow("%s, goals incomplete", name) << false << int(state) << true << false;
            QTest::addRow("%s, goals complete", name)
                << true << int(state) << (state != ListState::Unblocked) << true;
        }
    }
    void decisions()
    {
        QFETCH(bool, completeToday);
        QFETCH(int, list);
        QFETCH(bool, inFile);
        QFETCH(bool, mayUnblock);
        const BlockingGate::Facts facts{completeToday, ListState(list)};

        QCOMPARE(BlockingGate::listInHostsFile(facts), inFile);
        QCOMPARE(BlockingGate::mayUnblock(facts), mayUnblock);
        // A site added now goes to the file whenever the list is there.
        QCOMPARE(BlockingGate::writeAddedSiteNow(facts), inFile);
    }
};

QTEST_GUILESS_MAIN(TestBlockingGate)
#include "tst_blockinggate.moc"
