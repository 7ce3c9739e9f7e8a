// SPDX-FileCopyrightText: 2027 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "blocking/SiteListPlan.h"

#include <QTest>

namespace {

using Times = QMap<QString, QString>;

// "site=update time" each; an empty time is a site synced with none known.
Times times(const QStringList &entries)
{
    // Splits at the first "=": "a.example=t1" gives t1, "a.example=" an empty time. A site given
    // twice keeps its last entry.
    Times map;
    for (const QString &entry : entries)
        map.insert(entry.section(QLatin1Char('='), 0, 0), entry.section(QLatin1Char('='), 1));
    return map;
}

// Works on its own copy. Only the plan's lists pass through it, so the expected columns must be
// written in sorted order; a duplicate in the plan still shows as a difference.
QStringList sorted(QStringList list)
{
    list.sort();
    return list;
}

} // namespace

// The three-way decision of a sync, from the list here, the cloud list and the synced
// record alone: every row written out by hand.
class TestSiteListPlan : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void decidesFromTheThreeLists_data()
    {
        // Bare site names; the cloud and synced columns carry "site=time" entries instead.
        QTest::addColumn<QStringList>("local");
        QTest::addColumn<QStringList>("cloud");
        QTest::addColumn<QStringList>("synced");
        QTest::addColumn<QStringList>("upload");
        // Holds times as well as sites, since a delete is tied to the update time that was read.
        QTest::addColumn<QStringList>("deleteThere");
        QTest::addColumn<QStringList>("addHere");
        QTest::addColumn<QStringList>("removeHere");
        QTest::addColumn<QStringList>("syncedAfter");

        const QStringList none;
        QTest::newRow("nothing anywhere")
            << none << none << none << none << none << none << none << none;
        // Stays out of the record, as the plan has no update time for a document still to be
        // written.
        QTest::newRow("added here") << QStringList{"a.example"} << none << none
                                    << QStringList{"a.example"} << none << none << none << none;
        // In the cloud but not in the record means new there, not removed here.
        QTest::newRow("added elsewhere")
            << none << QStringList{"a.example=t1"} << none << none << none
            << QStringList{"a.example"} << none << QStringList{"a.example=t1"};
        QTest::newRow("in sync") << QStringList{"a.example"} << QStringList{"a.example=t1"}
                                 << QStringList{"a.example=t1"} << none << none << none << none
                                 << QStringList{"a.example=t1"};
        // t2 differs from t1, but the site is listed on both sides, so only the record changes.
        QTest::newRow("written again elsewhere: the new time is kept")
            << QStringList{"a.example"} << QStringList{"a.example=t2"}
            << QStringList{"a.example=t1"} << none << none << none << none
            << QStringList{"a.example=t2"};
        // Dropping it from the record now would make the next sync see a site that is only here,
        // as in "added here", and upload it again.
        QTest::newRow("removed elsewhere: stays in the record until its lines go")
            << QStringList{"a.example"} << none << QStringList{"a.example=t1"} << none << none
            << none << QStringList{"a.example"} << QStringList{"a.example=t1"};
        // The cloud's t1 equals the record's t1, so nobody wrote it since. It stays in the record,
        // because without it the next sync would take the document for one added elsewhere and
        // list it again.
        QTest::newRow("removed here: deleted if still as read")
            << none << QStringList{"a.example=t1"} << QStringList{"a.example=t1"} << none
            << QStringList{"a.example=t1"} << none << none << QStringList{"a.example=t1"};
        // t2 against the recorded t1 shows a later write, which wins over the removal here.
        QTest::newRow("removed here, written elsewhere since: listed again")
            << none << QStringList{"a.example=t2"} << QStringList{"a.example=t1"} << none << none
            << QStringList{"a.example"} << none << QStringList{"a.example=t2"};
        // An empty recorded time cannot show that t1 is the version this computer knew, so the
        // site comes back instead.
        QTest::newRow("synced with no time, gone from here: never deleted")
            << none << QStringList{"a.example=t1"} << QStringList{"a.example="} << none << none
            << QStringList{"a.example"} << none << QStringList{"a.example=t1"};
        // A delete without an update time to check would delete whatever is there.
        QTest::newRow("no update time to check: never deleted")
            << none << QStringList{"a.example="} << QStringList{"a.example="} << none << none
            << QStringList{"a.example"} << none << QStringList{"a.example="};
        // Being in the record is what counts, even with an empty time: the site was synced once,
        // so its absence from the cloud is a removal.
        QTest::newRow("synced with no time, gone from the cloud: removed here")
            << QStringList{"a.example"} << none << QStringList{"a.example="} << none << none << none
            << QStringList{"a.example"} << QStringList{"a.example="};
        // Differs from "in sync" only by the missing record, and that alone turns it into an
        // upload.
        QTest::newRow("added on both sides: uploaded over the document as read")
            << QStringList{"a.example"} << QStringList{"a.example=t1"} << none
            << QStringList{"a.example"} << none << none << none << none;
        QTest::newRow("removed on both sides: leaves the record")
            << none << none << QStringList{"a.example=t1"} << none << none << none << none << none;
        // Mixes the cases to show that they do not affect each other: gone-here has t3 on both
        // sides and is deleted, rewritten went from t0 to t5 and is listed again, gone-there keeps
        // t4 while it is removed here, and new.example is uploaded without entering the record.
        QTest::newRow("each site on its own")
            << QStringList{"kept.example", "new.example", "gone-there.example"}
            << QStringList{"kept.example=t1", "theirs.example=t2", "gone-here.example=t3",
                           "rewritten.example=t5"}
            << QStringList{"kept.example=t1", "gone-there.example=t4", "gone-here.example=t3",
                           "rewritten.example=t0"}
            << QStringList{"new.example"} << QStringList{"gone-here.example=t3"}
            << QStringList{"rewritten.example", "theirs.example"}
            << QStringList{"gone-there.example"}
            << QStringList{"gone-here.example=t3", "gone-there.example=t4", "kept.example=t1",
                           "rewritten.example=t5", "theirs.example=t2"};
    }
    void decidesFromTheThreeLists()
    {
        QFETCH(QStringList, local);
        QFETCH(QStringList, cloud);
        QFETCH(QStringList, synced);

        // Takes plain values and gives back a plan, so no store, network or hosts file is needed.
        const SiteListPlan plan = SiteListPlan::of(local, times(cloud), times(synced));

        // QTEST looks the expected value up by column name, so the string must match the one in
        // the data function.
        QTEST(sorted(plan.upload), "upload");
        QFETCH(QStringList, deleteThere);
        // The column is a list but the plan holds a map, so it is converted first; the comparison
        // then covers the times too, and a right site with a wrong time fails.
        QCOMPARE(plan.deleteThere, times(deleteThere));
        QTEST(sorted(plan.addHere), "addHere");
        QTEST(sorted(plan.removeHere), "removeHere");
        QFETCH(QStringList, syncedAfter);
        // Compared whole, so an entry left over in the record fails the row as much as a missing
        // one.
        QCOMPARE(plan.synced, times(syncedAfter));
    }
};

QTEST_GUILESS_MAIN(TestSiteListPlan)
#include "tst_sitelistplan.moc"
