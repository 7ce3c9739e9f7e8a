// SPDX-FileCopyrightText: 2027 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "CompletionProbe.h"
#include "RecordingSiteBlocker.h"
#include "blocking/BlockList.h"
#include "blocking/HostsRunQueue.h"
#include "blocking/RemovalHold.h"
#include "storage/JsonPreferencesStore.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <chrono>
#include <memory>

using namespace std::chrono_literals;

// A row's Unblock held for an undo, on a real preferences file and a recording hosts
// blocker: what every process reads of the hold, what an undo brings back, and what ends a
// hold. The account's side is in the screen tests, against the emulator.
class TestRemovalHold : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<JsonPreferencesStore> m_prefs;
    std::unique_ptr<RecordingSiteBlocker> m_blocker;
    std::unique_ptr<HostsRunQueue> m_queue;
    std::unique_ptr<BlockList> m_list;
    std::unique_ptr<QAbstractItemModelTester> m_tester;
    std::unique_ptr<RemovalHold> m_hold;
    bool m_listInHostsFile = false;

    QString prefsPath() const { return m_dir->filePath(QStringLiteral("preferences.json")); }
    void open(std::chrono::milliseconds holdTime = 1h)
    {
        m_prefs = std::make_unique<JsonPreferencesStore>(prefsPath());
        m_prefs->setObject(
            QStringList{QStringLiteral("a.com"), QStringLiteral("b.com"), QStringLiteral("c.com")},
            BlockList::storageKey());
        m_list = std::make_unique<BlockList>(m_prefs.get(), m_queue.get());
        m_tester = std::make_unique<QAbstractItemModelTester>(
            m_list.get(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        m_hold = std::make_unique<RemovalHold>(m_list.get(), m_prefs.get(), holdTime);
        m_hold->setListInHostsFile([this] { return m_listInHostsFile; });
    }
    // What another process reads of the holds now.
    QSet<QString> heldElsewhere() const
    {
        return RemovalHold::heldSites(JsonPreferencesStore(prefsPath()),
                                      QDateTime::currentDateTimeUtc());
    }
    // A row's Unblock, its hosts run answered.
    bool remove(const QString &site)
    {
        TaskProbe<bool> removed(m_hold->removeSite(site));
        if (!QTest::qWaitFor([this] { return m_blocker->open() == 1; }))
            return false;
        m_blocker->complete(m_blocker->calls.size() - 1, true);
        return removed.wait() && removed.result();
    }

private Q_SLOTS:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        m_blocker = std::make_unique<RecordingSiteBlocker>();
        m_queue = std::make_unique<HostsRunQueue>(m_blocker.get());
        m_listInHostsFile = false;
    }
    void cleanup()
    {
        m_hold.reset();
        m_tester.reset();
        m_list.reset();
        m_queue.reset();
        m_blocker.reset();
        m_prefs.reset();
    }

    // The hold is stored before the site leaves the list, so no process's sync ever sees
    // it gone while it lasts; an undo lists it again before it lets the hold go.
    void undoListsTheSiteAgain_data()
    {
        QTest::addColumn<bool>("listInHostsFile");
        QTest::newRow("list unblocked for the day") << false;
        QTest::newRow("list blocked meanwhile: blocked again") << true;
    }
    void undoListsTheSiteAgain()
    {
        QFETCH(bool, listInHostsFile);
        open();
        QSignalSpy committed(m_hold.get(), &RemovalHold::committed);
        QSignalSpy restored(m_hold.get(), &RemovalHold::restored);
        QSignalSpy edited(m_list.get(), &BlockList::sitesEdited);

        TaskProbe<bool> removed(m_hold->removeSite(QStringLiteral("www.b.com")));
        QCOMPARE(m_blocker->calls.size(), 1);
        QVERIFY(!m_blocker->calls[0].block);
        QCOMPARE(heldElsewhere(), QSet<QString>{QStringLiteral("b.com")});
        QCOMPARE(m_list->sites().size(), 3);
        m_blocker->complete(0, true);
        QVERIFY(removed.wait() && removed.result());
        QCOMPARE(m_list->sites(), (QStringList{QStringLiteral("a.com"), QStringLiteral("c.com")}));
        QCOMPARE(m_hold->site(), QStringLiteral("b.com"));
        QCOMPARE(heldElsewhere(), QSet<QString>{QStringLiteral("b.com")});
        // Nothing goes to the account while the hold lasts.
        QCOMPARE(edited.size(), 0);

        m_listInHostsFile = listInHostsFile;
        m_hold->undo();
        QCOMPARE(m_hold->site(), QString());
        QCOMPARE(m_list->sites(), (QStringList{QStringLiteral("a.com"), QStringLiteral("c.com"),
                                               QStringLiteral("b.com")}));
        QCOMPARE(heldElsewhere(), QSet<QString>());
        QCOMPARE(restored.size(), 1);
        QCOMPARE(committed.size(), 0);
        // Not in the hosts file until a block writes it.
        const auto waiting = [this] {
            return m_list->data(m_list->index(2), BlockList::WaitingRole).toBool();
        };
        QVERIFY(waiting());
        if (listInHostsFile)
            QTRY_COMPARE(m_blocker->calls.size(), 2);
        QCOMPARE(m_blocker->calls.size(), listInHostsFile ? 2 : 1);
        if (listInHostsFile) {
            QVERIFY(m_blocker->calls[1].block);
            QCOMPARE(m_blocker->calls[1].sites, QStringList{QStringLiteral("b.com")});
            m_blocker->complete(1, true);
            QTRY_VERIFY(!waiting());
        }
        // An undo is one: pressed again, it brings nothing.
        m_hold->undo();
        QCOMPARE(restored.size(), 1);
    }

    // One hold at a time: a second removal ends the first, which then goes to the account;
    // so does a hold whose time passed.
    void aLaterRemovalOrTheTimeEndsTheHold()
    {
        open(200ms);
        QSignalSpy committed(m_hold.get(), &RemovalHold::committed);
        QVERIFY(remove(QStringLiteral("a.com")));
        QVERIFY(remove(QStringLiteral("b.com")));
        QCOMPARE(committed.size(), 1);
        QCOMPARE(committed.first().first().toString(), QStringLiteral("a.com"));
        QCOMPARE(m_hold->site(), QStringLiteral("b.com"));
        QCOMPARE(heldElsewhere(), QSet<QString>{QStringLiteral("b.com")});
        QVERIFY(committed.wait());
        QCOMPARE(committed.last().first().toString(), QStringLiteral("b.com"));
        QCOMPARE(m_hold->site(), QString());
        QCOMPARE(heldElsewhere(), QSet<QString>());
        m_hold->undo();
        QCOMPARE(m_list->sites(), QStringList{QStringLiteral("c.com")});
    }

    // A refused run removes nothing and holds nothing.
    void failedRunHoldsNothing()
    {
        open();
        TaskProbe<bool> removed(m_hold->removeSite(QStringLiteral("a.com")));
        m_blocker->complete(0, false, QStringLiteral("refused"));
        QVERIFY(removed.wait());
        QVERIFY(!removed.result());
        QCOMPARE(m_hold->site(), QString());
        QCOMPARE(heldElsewhere(), QSet<QString>());
        QCOMPARE(m_list->sites().size(), 3);
    }

    // A hold whose process ended before it did is over at its time: the next sync anywhere
    // sends the delete. Holds in a form no version wrote hold nothing.
    void storedHoldsRunOutByTheirTime_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QStringList>("held");
        const QDateTime now = QDateTime::currentDateTimeUtc();
        const QString later = now.addSecs(60).toString(Qt::ISODateWithMs);
        const QString earlier = now.addSecs(-1).toString(Qt::ISODateWithMs);
        QTest::newRow("running and run out")
            << QStringLiteral(R"({"a.com":"%1","b.com":"%2"})").arg(later, earlier)
            << QStringList{QStringLiteral("a.com")};
        QTest::newRow("no time") << QStringLiteral(R"({"a.com":"soon"})") << QStringList();
        QTest::newRow("no object") << QStringLiteral("[1,2]") << QStringList();
    }
    void storedHoldsRunOutByTheirTime()
    {
        QFETCH(QString, stored);
        QFETCH(QStringList, held);
        JsonPreferencesStore(prefsPath()).setObject(stored, RemovalHold::storageKey());
        QCOMPARE(heldElsewhere(), QSet<QString>(held.cbegin(), held.cend()));
    }
};

QTEST_GUILESS_MAIN(TestRemovalHold)
#include "tst_removalhold.moc"
