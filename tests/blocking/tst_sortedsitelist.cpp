// SPDX-FileCopyrightText: 2027 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "CompletionProbe.h"
#include "RecordingSiteBlocker.h"
#include "blocking/BlockList.h"
#include "blocking/HostsRunQueue.h"
#include "blocking/SortedSiteList.h"
#include "storage/JsonPreferencesStore.h"

#include <QAbstractItemModelTester>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

// The site list as the screens and `tarnwick sites` show it, over the real list and its
// stored file: in the order of the names as they read, whatever order they were added in
// and however the list changes (here, by another program, or by the user).
class TestSortedSiteList : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_prefsPath;
    std::unique_ptr<JsonPreferencesStore> m_prefs;
    std::unique_ptr<RecordingSiteBlocker> m_blocker;
    std::unique_ptr<HostsRunQueue> m_queue;
    std::unique_ptr<BlockList> m_list;
    std::unique_ptr<SortedSiteList> m_sorted;
    std::unique_ptr<QAbstractItemModelTester> m_tester;

    bool store(const QStringList &sites)
    {
        QFile file(m_prefsPath);
        const QByteArray json =
            QJsonDocument(QJsonObject{{BlockList::storageKey(), QJsonArray::fromStringList(sites)}})
                .toJson();
        return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
               file.write(json) == json.size();
    }
    // The stored list, then the sorted view over it, given its source afterwards as a
    // screen's declaration does.
    void open(const QStringList &stored)
    {
        QVERIFY(store(stored));
        m_prefs = std::make_unique<JsonPreferencesStore>(m_prefsPath);
        m_list = std::make_unique<BlockList>(m_prefs.get(), m_queue.get());
        m_sorted = std::make_unique<SortedSiteList>();
        m_tester = std::make_unique<QAbstractItemModelTester>(
            m_sorted.get(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        m_sorted->setSourceModel(m_list.get());
    }
    // A role's values, row by row, read by the role's name as a view reads them.
    QStringList column(const QByteArray &roleName) const
    {
        const int role = m_sorted->roleNames().key(roleName, -1);
        QStringList values;
        for (int row = 0; row < m_sorted->rowCount(); ++row)
            values.append(m_sorted->index(row, 0).data(role).toString());
        return values;
    }
    // Each shown site is found on its own row.
    void checkRowsFound() const
    {
        const QStringList sites = column("site");
        for (int row = 0; row < sites.size(); ++row)
            QCOMPARE(m_sorted->rowOf(sites.at(row)), row);
        QCOMPARE(m_sorted->rowOf(QStringLiteral("absent.example")), -1);
    }

private Q_SLOTS:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        m_prefsPath = m_dir->filePath(QStringLiteral("preferences.json"));
        m_blocker = std::make_unique<RecordingSiteBlocker>();
        m_queue = std::make_unique<HostsRunQueue>(m_blocker.get());
    }
    void cleanup()
    {
        m_tester.reset();
        m_sorted.reset();
        m_list.reset();
        m_queue.reset();
        m_blocker.reset();
        m_prefs.reset();
    }

    void ordersByTheNameAsItReads_data()
    {
        QTest::addColumn<QStringList>("stored");
        QTest::addColumn<QStringList>("sites");
        QTest::addColumn<QStringList>("shown");
        QTest::newRow("ignoring case, then by the entry")
            << QStringList{"zeta.example", "beta.example", "alpha.example", "Beta.example"}
            << QStringList{"alpha.example", "Beta.example", "beta.example", "zeta.example"}
            << QStringList{"alpha.example", "Beta.example", "beta.example", "zeta.example"};
        // By its xn-- form it would come after c.de.
        QTest::newRow("an internationalised name where it reads")
            << QStringList{"c.de", "xn--bcher-kva.de", "bz.de", "buch.de"}
            << QStringList{"buch.de", "bz.de", "xn--bcher-kva.de", "c.de"}
            << QStringList{"buch.de", "bz.de", "bücher.de", "c.de"};
        QTest::newRow("a Greek name under .com")
            << QStringList{"xn--nxasmm1c.com", "zulu.com", "alpha.com"}
            << QStringList{"alpha.com", "zulu.com", "xn--nxasmm1c.com"}
            << QStringList{"alpha.com", "zulu.com", "βόλος.com"};
        QTest::newRow("one site") << QStringList{"a.example"} << QStringList{"a.example"}
                                  << QStringList{"a.example"};
        QTest::newRow("none") << QStringList() << QStringList() << QStringList();
    }
    void ordersByTheNameAsItReads()
    {
        QFETCH(QStringList, stored);
        QFETCH(QStringList, sites);
        QFETCH(QStringList, shown);
        open(stored);
        QCOMPARE(column("site"), sites);
        QCOMPARE(column("displayName"), shown);
        checkRowsFound();
        // The list itself keeps the order the sites were added in.
        QCOMPARE(m_list->sites(), stored);
    }

    // Another program's edit reaches the list row by row (an entry changed in place, rows
    // inserted or removed); every one of them lands where its name sorts.
    void staysSortedWhenTheStoredListChanges_data()
    {
        QTest::addColumn<QStringList>("before");
        QTest::addColumn<QStringList>("after");
        QTest::addColumn<QStringList>("sites");
        QTest::newRow("one added") << QStringList{"c.example", "a.example"}
                                   << QStringList{"c.example", "a.example", "b.example"}
                                   << QStringList{"a.example", "b.example", "c.example"};
        QTest::newRow("one removed")
            << QStringList{"c.example", "a.example", "b.example"}
            << QStringList{"c.example", "b.example"} << QStringList{"b.example", "c.example"};
        QTest::newRow("one changed in place, to a later name")
            << QStringList{"a.example", "m.example"} << QStringList{"z.example", "m.example"}
            << QStringList{"m.example", "z.example"};
        QTest::newRow("one changed in place, to an earlier name")
            << QStringList{"m.example", "z.example"} << QStringList{"m.example", "a.example"}
            << QStringList{"a.example", "m.example"};
        QTest::newRow("one changed in place, to an internationalised name")
            << QStringList{"c.de", "a.de"} << QStringList{"c.de", "xn--bcher-kva.de"}
            << QStringList{"xn--bcher-kva.de", "c.de"};
        QTest::newRow("all replaced") << QStringList{"a.example", "b.example"}
                                      << QStringList{"xn--bcher-kva.de", "c.de", "buch.de"}
                                      << QStringList{"buch.de", "xn--bcher-kva.de", "c.de"};
        QTest::newRow("emptied") << QStringList{"b.example", "a.example"} << QStringList()
                                 << QStringList();
        QTest::newRow("filled") << QStringList() << QStringList{"b.example", "a.example"}
                                << QStringList{"a.example", "b.example"};
    }
    void staysSortedWhenTheStoredListChanges()
    {
        QFETCH(QStringList, before);
        QFETCH(QStringList, after);
        QFETCH(QStringList, sites);
        open(before);

        QVERIFY(store(after));
        m_list->reload();

        QCOMPARE(m_list->sites(), after);
        QCOMPARE(column("site"), sites);
        checkRowsFound();
    }

    // A site the user adds is found where it shows, for the screen to bring it into view;
    // one taken away leaves no row behind.
    void aSiteAddedIsFoundWhereItShows()
    {
        open({QStringLiteral("zeta.example"), QStringLiteral("alpha.example")});

        TaskProbe<bool> add(m_list->addSite(QStringLiteral("www.mid.example"), false));
        QVERIFY(add.wait());
        QVERIFY(add.result());

        QCOMPARE(column("site"), (QStringList{"alpha.example", "mid.example", "zeta.example"}));
        QCOMPARE(m_sorted->rowOf(QStringLiteral("mid.example")), 1);
        checkRowsFound();

        m_list->forgetSite(QStringLiteral("alpha.example"));
        QCOMPARE(column("site"), (QStringList{"mid.example", "zeta.example"}));
        QCOMPARE(m_sorted->rowOf(QStringLiteral("alpha.example")), -1);
        checkRowsFound();
    }

    // A screen may be given another list: the new one shows sorted at once.
    void anotherSourceShowsSorted()
    {
        open({QStringLiteral("b.example"), QStringLiteral("a.example")});
        const QString otherPath = m_dir->filePath(QStringLiteral("other.json"));
        m_prefsPath = otherPath;
        QVERIFY(store({QStringLiteral("y.example"), QStringLiteral("x.example")}));
        JsonPreferencesStore otherPrefs(otherPath);
        BlockList other(&otherPrefs, m_queue.get());
        QAbstractItemModelTester otherTester(
            &other, QAbstractItemModelTester::FailureReportingMode::QtTest);

        m_sorted->setSourceModel(&other);

        QCOMPARE(column("site"), (QStringList{"x.example", "y.example"}));
        checkRowsFound();
        m_sorted->setSourceModel(m_list.get());
    }
};

QTEST_GUILESS_MAIN(TestSortedSiteList)
#include "tst_sortedsitelist.moc"
