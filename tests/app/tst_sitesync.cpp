// SPDX-FileCopyrightText: 2026 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "AppHarness.h"
#include "goals/DayText.h"

#include <QJsonObject>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>

#include <memory>

namespace {

bool inCloud(const QString &uid, const QString &site)
{
    return EmulatorSupport::documentFields(
               QStringLiteral("Users/%1/BlockedWebsites/%2").arg(uid, site))
        .has_value();
}

QString describe(const CommandRun &run)
{
    return QStringLiteral("exit %1, out [%2], err [%3]")
        .arg(run.exitCode)
        .arg(QString::fromUtf8(run.out.join(" | ")), QString::fromUtf8(run.err.join(" | ")));
}

} // namespace

// Two computers of one account, each running the real `tarnwick --check` on a hosts file,
// preferences and runtime folder of its own, with the session the sign-up left in the
// keyring. What one computer's list gains or loses, the other's next check follows.
class TestSiteSync : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_processRuntime;
    std::unique_ptr<CommandLineSandbox> m_a;
    std::unique_ptr<CommandLineSandbox> m_b;
    QString m_uid;

    static CommandRun check(const CommandLineSandbox &computer)
    {
        return computer.run({QStringLiteral("--check")});
    }

private Q_SLOTS:
    void initTestCase() { TARNWICK_START_COMMAND_TESTS(m_processRuntime); }

    void init()
    {
        // Both before the sign-up: each removes a session it finds.
        m_a = std::make_unique<CommandLineSandbox>(QStringLiteral(TARNWICK_BINARY));
        m_b = std::make_unique<CommandLineSandbox>(QStringLiteral(TARNWICK_BINARY));
        QVERIFY(m_a->isValid() && m_b->isValid());
        QVERIFY(m_a->signUp(QStringLiteral("sitesync")));
        m_uid = m_a->accountId();
    }

    void cleanup()
    {
        m_a.reset();
        m_b.reset();
    }

    // A site added on A is blocked by B's next check, also when B has blocked its list
    // today already.
    void aSiteAddedOnOneComputerIsBlockedByTheOthersNextCheck_data()
    {
        QTest::addColumn<bool>("bBlockedToday");
        QTest::newRow("B's first check") << false;
        QTest::newRow("B blocked today already") << true;
    }
    void aSiteAddedOnOneComputerIsBlockedByTheOthersNextCheck()
    {
        QFETCH(bool, bBlockedToday);
        const QString news = QStringLiteral("news.example");
        QVERIFY(AppHarness::recordGoals(m_uid, false));
        if (bBlockedToday) {
            const CommandRun first = check(*m_b);
            QVERIFY2(first.exitCode == 0, qPrintable(describe(first)));
            QCOMPARE(m_b->stored(DailyCycle::lastBlockedDateKey()), AppHarness::today());
        }

        // Listed on A as an add there leaves it; A's check brings it to the account.
        m_a->sandbox().store(QStringList{news}, BlockList::storageKey());
        const CommandRun added = check(*m_a);
        QVERIFY2(added.exitCode == 0 && added.err.isEmpty(), qPrintable(describe(added)));
        QVERIFY(inCloud(m_uid, news));
        QCOMPARE(m_a->sandbox().hosts(), Sandbox::hostsWith({news}));

        const CommandRun followed = check(*m_b);
        QVERIFY2(followed.exitCode == 0 && followed.err.isEmpty(), qPrintable(describe(followed)));
        QVERIFY(followed.out.contains("Websites re-blocked successfully."));
        QCOMPARE(m_b->sandbox().hosts(), Sandbox::hostsWith({news}));
        QCOMPARE(m_b->sandbox().storedList(), QStringList{news});
    }

    // A site removed on A once the day's goals are complete leaves B's hosts file at B's
    // next check, whether B's list is still blocked or already unblocked for the day. A
    // list already unblocked has no lines to remove: that check asks for no administrator.
    void aSiteRemovedOnOneComputerLeavesTheOthersHostsFile_data()
    {
        QTest::addColumn<bool>("bUnblockedAlready");
        QTest::newRow("B's list still blocked") << false;
        QTest::newRow("B's list unblocked for the day") << true;
    }
    void aSiteRemovedOnOneComputerLeavesTheOthersHostsFile()
    {
        QFETCH(bool, bUnblockedAlready);
        const QString news = QStringLiteral("news.example");
        const QString video = QStringLiteral("video.example");
        QVERIFY(AppHarness::recordGoals(m_uid, false));
        m_a->sandbox().store(QStringList{news, video}, BlockList::storageKey());
        QCOMPARE(check(*m_a).exitCode, 0);
        QCOMPARE(check(*m_b).exitCode, 0);
        QCOMPARE(m_b->sandbox().hosts(), Sandbox::hostsWith({news, video}));

        QVERIFY(AppHarness::recordGoals(m_uid, true));
        if (bUnblockedAlready) {
            QCOMPARE(check(*m_b).exitCode, 0);
            QCOMPARE(m_b->sandbox().hosts(), Sandbox::baseHosts);
        }
        // The user's removal on A, as typed there.
        const CommandRun removed =
            m_a->run({QStringLiteral("sites"), QStringLiteral("remove"), video});
        QVERIFY2(removed.exitCode == 0, qPrintable(describe(removed)));
        QVERIFY(!inCloud(m_uid, video));
        QVERIFY(inCloud(m_uid, news));

        const int asked = m_b->elevations();
        const CommandRun followed = check(*m_b);
        QVERIFY2(followed.exitCode == 0 && followed.err.isEmpty(), qPrintable(describe(followed)));
        QCOMPARE(m_b->sandbox().storedList(), QStringList{news});
        QCOMPARE(m_b->sandbox().hosts(), Sandbox::baseHosts);
        if (bUnblockedAlready)
            QCOMPARE(m_b->elevations(), asked);
        // Goals undone again the same day: the re-block brings back the remaining site only.
        QVERIFY(AppHarness::recordGoals(m_uid, false));
        QCOMPARE(check(*m_b).exitCode, 0);
        QCOMPARE(m_b->sandbox().hosts(), Sandbox::hostsWith({news}));
    }

    // The list is read whole once a day, and the day is the system's time zone's, as for
    // the goals: a TZ that puts the process on the day of the last whole read does not spare
    // a read that is due. (At any hour one of the two zones is on another day than the
    // system's.)
    void theDailyWholeReadCountsTheSystemsDay_data()
    {
        QTest::addColumn<QString>("tz");
        QTest::newRow("UTC-12") << QStringLiteral("Etc/GMT+12");
        QTest::newRow("UTC+14") << QStringLiteral("Pacific/Kiritimati");
    }
    void theDailyWholeReadCountsTheSystemsDay()
    {
        QFETCH(QString, tz);
        const QString news = QStringLiteral("news.example");
        const QString video = QStringLiteral("video.example");
        QVERIFY(AppHarness::recordGoals(m_uid, false));
        m_a->sandbox().store(QStringList{news}, BlockList::storageKey());
        // The upload, then the read that settles the version.
        for (int round = 0; round < 2; ++round)
            QCOMPARE(check(*m_a).exitCode, 0);
        // Other software's document, which does not count the version.
        QVERIFY(EmulatorSupport::putDocument(
            QStringLiteral("Users/%1/BlockedWebsites/%2").arg(m_uid, video), {}));
        const QDate processDay =
            QDateTime::currentDateTimeUtc().toTimeZone(QTimeZone(tz.toLatin1())).date();
        const QDate systemDay = DayText::dayOf(QDateTime::currentDateTimeUtc());
        const QJsonValue stored =
            JsonPreferencesStore(m_a->sandbox().preferencesPath()).json(SiteListSync::syncedKey());
        QVERIFY(stored.isObject());
        QJsonObject synced = stored.toObject();
        synced.insert(QStringLiteral("readOn"), processDay.toString(Qt::ISODate));
        m_a->sandbox().store(synced.toVariantMap(), SiteListSync::syncedKey());
        m_a->extraEnvironment.insert(QStringLiteral("TZ"), tz);

        const CommandRun run = check(*m_a);

        QVERIFY2(run.exitCode == 0, qPrintable(describe(run)));
        const QStringList expected =
            processDay == systemDay ? QStringList{news} : QStringList{news, video};
        QCOMPARE(m_a->sandbox().storedList(), expected);
        QCOMPARE(m_a->sandbox().hosts(), Sandbox::hostsWith(expected));
    }
};

QTEST_GUILESS_MAIN(TestSiteSync)
#include "tst_sitesync.moc"
