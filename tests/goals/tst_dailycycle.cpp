// SPDX-FileCopyrightText: 2026 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "../blocking/CompletionProbe.h"
#include "../blocking/LongHostName.h"
#include "FakeGoalLookup.h"
#include "LocalDays.h"
#include "RecordingSiteBlocker.h"
#include "base/ConsoleLine.h"
#include "blocking/BlockList.h"
#include "blocking/HostsRunQueue.h"
#include "blocking/HostsRunResult.h"
#include "goals/DailyCycle.h"
#include "storage/JsonPreferencesStore.h"

#include <QAbstractItemModelTester>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QLocale>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

const QString today = QStringLiteral("03-07-25");
const QString yesterday = QStringLiteral("03-06-25");
// The line that names the day of the last unblock.
const QString unblockedToday = QStringLiteral("The list was last unblocked on 03-07-25.");
const QStringList listed{QStringLiteral("news.com"), QStringLiteral("video.com")};
const QString refusal = QStringLiteral("The administrator did not allow the change.");

} // namespace

// The once-a-day unblock and re-block on top of the application's hosts queue, with the
// lookups and the hosts runs ended by hand and the preferences in a real file.
class TestDailyCycle : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_prefsFolder;
    std::unique_ptr<JsonPreferencesStore> m_prefs;
    std::unique_ptr<RecordingSiteBlocker> m_blocker;
    std::unique_ptr<HostsRunQueue> m_queue;
    std::unique_ptr<BlockList> m_list;
    std::unique_ptr<QAbstractItemModelTester> m_listTester;
    std::unique_ptr<FakeGoalLookup> m_lookup;
    std::unique_ptr<DailyCycle> m_cycle;
    std::unique_ptr<ConsoleLineCapture> m_console;
    QDateTime m_now;
    // Hosts runs that started while another one had not ended yet.
    int m_overlaps = 0;

    std::optional<QString> stored(const QString &key) const
    {
        return JsonPreferencesStore(m_prefs->filePath()).string(key);
    }
    void store(const QString &key, const QString &day)
    {
        if (!day.isEmpty())
            QVERIFY(m_prefs->setObject(day, key));
    }
    qsizetype decisions() const
    {
        return m_console->lines.filter(QStringLiteral("All Goals Complete: ")).size();
    }
    // Answers a lookup and waits until the cycle has taken the answer. One answer at a
    // time: the fake wakes every waiting lookup through one queued signal.
    void answer(qsizetype index, GoalLookupResult result)
    {
        const qsizetype before = decisions();
        m_lookup->answer(index, std::move(result));
        QTRY_COMPARE(decisions(), before + 1);
    }
    // Starts a pass and answers its lookup.
    void pass(bool complete)
    {
        const qsizetype index = m_lookup->lookups.size();
        m_cycle->syncGoals();
        QCOMPARE(m_lookup->lookups.size(), index + 1);
        answer(index, GoalLookupResult::of(complete, std::nullopt, false));
    }
    // Ends every hosts run, the waiting ones as they start, all successfully.
    void completeAllRuns()
    {
        const QDeadlineTimer deadline(5000);
        while (m_queue->busy() && !deadline.hasExpired()) {
            for (qsizetype i = 0; i < m_blocker->calls.size(); ++i) {
                if (!m_blocker->calls.at(i).finished)
                    m_blocker->complete(i, true);
            }
            QTest::qWait(1);
        }
        QVERIFY(!m_queue->busy());
    }
    bool isWholeListBlock(const RecordingSiteBlocker::Call &call) const
    {
        return call.block && call.sites == listed;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        countDaysInLocalTime();
    }

    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        m_prefsFolder = m_dir->filePath(QStringLiteral("config"));
        m_prefs = std::make_unique<JsonPreferencesStore>(m_prefsFolder +
                                                         QStringLiteral("/preferences.json"));
        QVERIFY(m_prefs->setObject(listed, BlockList::storageKey()));
        m_blocker = std::make_unique<RecordingSiteBlocker>();
        m_overlaps = 0;
        connect(m_blocker.get(), &RecordingSiteBlocker::started, this, [this] {
            if (m_blocker->open() > 1)
                ++m_overlaps;
        });
        m_queue = std::make_unique<HostsRunQueue>(m_blocker.get());
        m_list = std::make_unique<BlockList>(m_prefs.get(), m_queue.get());
        m_listTester = std::make_unique<QAbstractItemModelTester>(
            m_list.get(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        m_lookup = std::make_unique<FakeGoalLookup>();
        m_now = QDateTime(QDate(2025, 3, 7), QTime(10, 0));
        m_cycle = std::make_unique<DailyCycle>(m_lookup.get(), m_list.get(), m_queue.get(),
                                               m_prefs.get(), [this] { return m_now; });
        m_console = std::make_unique<ConsoleLineCapture>();
    }
    void cleanup()
    {
        QCOMPARE(m_overlaps, 0);
        m_console.reset();
        m_cycle.reset();
        m_lookup.reset();
        m_listTester.reset();
        m_list.reset();
        m_queue.reset();
        m_blocker.reset();
        m_prefs.reset();
        m_dir.reset();
    }

    // The hosts file follows the decision: a run happens whenever the recorded state of the
    // list differs from the decision (or is unknown), whatever the day keys say.
    void hostsFileFollowsTheDecision_data()
    {
        QTest::addColumn<bool>("complete");
        QTest::addColumn<QString>("recorded"); // "blocked", "unblocked" or "" (unknown)
        QTest::addColumn<bool>("runSucceeds");
        QTest::addColumn<QString>("run"); // "block", "unblock" or empty
        QTest::addColumn<QStringList>("log");

        const QString completeLine = QStringLiteral("All Goals Complete: true");
        const QString incompleteLine = QStringLiteral("All Goals Complete: false");
        const QString checking = QStringLiteral("checking to reblock");
        const QString unblocked = QStringLiteral("All websites unblocked.");
        const QString reblocked = QStringLiteral("Websites re-blocked successfully.");
        const QString blocked = QStringLiteral("blocked");
        const QString open = QStringLiteral("unblocked");
        // Both day keys hold today in every row: they no longer decide.
        QTest::newRow("complete, list blocked (again, after an unblock this morning)")
            << true << blocked << true << QStringLiteral("unblock")
            << QStringList{completeLine, unblockedToday, unblocked};
        QTest::newRow("complete, state unknown after an update")
            << true << QString() << true << QStringLiteral("unblock")
            << QStringList{completeLine, unblockedToday, unblocked};
        QTest::newRow("complete, list unblocked")
            << true << open << true << QString() << QStringList{completeLine, unblockedToday};
        QTest::newRow("complete, unblock refused")
            << true << blocked << false << QStringLiteral("unblock")
            << QStringList{completeLine, unblockedToday};
        QTest::newRow("not complete, list unblocked (by this morning's complete goals)")
            << false << open << true << QStringLiteral("block")
            << QStringList{incompleteLine, checking, reblocked};
        QTest::newRow("not complete, state unknown after an update")
            << false << QString() << true << QStringLiteral("block")
            << QStringList{incompleteLine, checking, reblocked};
        QTest::newRow("not complete, list blocked")
            << false << blocked << true << QString()
            << QStringList{incompleteLine, checking, QStringLiteral("already blocked today")};
        QTest::newRow("not complete, block fails")
            << false << open << false << QStringLiteral("block")
            << QStringList{incompleteLine, checking};
    }
    void hostsFileFollowsTheDecision()
    {
        QFETCH(bool, complete);
        QFETCH(QString, recorded);
        QFETCH(bool, runSucceeds);
        QFETCH(QString, run);
        QFETCH(QStringList, log);
        store(DailyCycle::lastUnblockDateKey(), today);
        store(DailyCycle::lastBlockedDateKey(), today);
        if (!recorded.isEmpty())
            QVERIFY(m_prefs->setBool(recorded == QLatin1String("blocked"),
                                     DailyCycle::listBlockedKey()));
        QSignalSpy finished(m_cycle.get(), &DailyCycle::passFinished);

        pass(complete);
        if (!run.isEmpty()) {
            QTRY_COMPARE(m_blocker->calls.size(), 1);
            QCOMPARE(finished.count(), 0);
            m_blocker->complete(0, runSucceeds, refusal);
        }
        QTRY_COMPARE(finished.count(), 1);

        QCOMPARE(m_console->lines, log);
        QCOMPARE(m_blocker->calls.size(), run.isEmpty() ? 0 : 1);
        if (!run.isEmpty()) {
            const RecordingSiteBlocker::Call &call = m_blocker->calls.first();
            QCOMPARE(call.block, run == QLatin1String("block"));
            // Both name the listed sites: the blocker adds each one's www form.
            QCOMPARE(call.sites, listed);
        }
        const bool ran = !run.isEmpty();
        // The state recorded is the one the file is in.
        const QVariant state =
            JsonPreferencesStore(m_prefs->filePath()).object(DailyCycle::listBlockedKey());
        const QVariant expected = ran && runSucceeds ? QVariant(!complete)
                                  : recorded.isEmpty()
                                      ? QVariant()
                                      : QVariant(recorded == QLatin1String("blocked"));
        QCOMPARE(state, expected);
        QCOMPARE(m_cycle->listBlocked(), expected.toBool());
        QCOMPARE(stored(DailyCycle::lastUnblockDateKey()), today);
        QCOMPARE(stored(DailyCycle::lastBlockedDateKey()), today);
        QCOMPARE(m_cycle->goalsComplete(), complete);
        QCOMPARE(complete ? m_cycle->unblockSuccessful() : m_cycle->blockedSuccessful(),
                 !ran || runSucceeds);
        QCOMPARE(m_cycle->errorText(), ran && !runSucceeds ? refusal : QString());
    }

    // Complete, then not (a mistaken tick undone), then complete again, in one day: each
    // decision changes the file, in this process and in a new one that reads the record.
    void aDayThatChangesItsMindIsFollowed_data()
    {
        QTest::addColumn<bool>("restartBetween");
        QTest::newRow("one process") << false;
        QTest::newRow("a restart between passes") << true;
    }
    void aDayThatChangesItsMindIsFollowed()
    {
        QFETCH(bool, restartBetween);
        for (const bool complete : {true, false, true, false}) {
            if (restartBetween)
                m_cycle = std::make_unique<DailyCycle>(m_lookup.get(), m_list.get(), m_queue.get(),
                                                       m_prefs.get(), [this] { return m_now; });
            const qsizetype calls = m_blocker->calls.size();
            pass(complete);
            QTRY_COMPARE(m_blocker->calls.size(), calls + 1);
            QCOMPARE(m_blocker->calls.last().block, !complete);
            m_blocker->complete(calls, true);
            QTRY_COMPARE(m_cycle->listBlocked(), !complete);
        }
        QCOMPARE(stored(DailyCycle::lastUnblockDateKey()), today);
        QCOMPARE(stored(DailyCycle::lastBlockedDateKey()), today);
    }

    // Blocking asks no one and adds only missing lines: it runs once a day whatever the
    // record says (anything on the machine may rewrite the shared hosts file), and again
    // for a site listed while the goals were complete.
    void blockingRepairsTheFileDaily_data()
    {
        QTest::addColumn<QString>("lastBlocked");
        QTest::addColumn<bool>("siteWaiting");
        QTest::addColumn<bool>("runs");
        QTest::newRow("blocked today") << today << false << false;
        QTest::newRow("blocked yesterday") << yesterday << false << true;
        QTest::newRow("blocked today, a site waits") << today << true << true;
    }
    void blockingRepairsTheFileDaily()
    {
        QFETCH(QString, lastBlocked);
        QFETCH(bool, siteWaiting);
        QFETCH(bool, runs);
        QVERIFY(m_prefs->setBool(true, DailyCycle::listBlockedKey()));
        store(DailyCycle::lastBlockedDateKey(), lastBlocked);
        if (siteWaiting) {
            TaskProbe<bool> added(m_list->addSite(QStringLiteral("later.com"), false));
            QVERIFY(added.wait());
        }

        pass(false);

        if (runs) {
            QTRY_COMPARE(m_blocker->calls.size(), 1);
            QVERIFY(m_blocker->calls.first().block);
            completeAllRuns();
            QVERIFY(!m_list->hasWaitingSites());
            QCOMPARE(stored(DailyCycle::lastBlockedDateKey()), today);
        } else {
            QCOMPARE(m_console->lines.last(), QStringLiteral("already blocked today"));
            QTest::qWait(20);
            QCOMPARE(m_blocker->calls.size(), 0);
        }
    }

    // The server's clock decides the day: setting the computer's clock back to a day whose
    // goals were complete unblocks nothing.
    void theServersDayDecides_data()
    {
        QTest::addColumn<QDateTime>("server");
        QTest::addColumn<QDate>("decidedDay");
        const QDateTime local(QDate(2025, 3, 7), QTime(10, 0));
        QTest::newRow("clocks agree") << local.addSecs(90) << QDate(2025, 3, 7);
        QTest::newRow("clock set back two days") << local.addDays(2) << QDate(2025, 3, 9);
        QTest::newRow("clock set forward a day") << local.addDays(-1) << QDate(2025, 3, 6);
        QTest::newRow("no answer: the local day") << QDateTime() << QDate(2025, 3, 7);
    }
    void theServersDayDecides()
    {
        QFETCH(QDateTime, server);
        QFETCH(QDate, decidedDay);
        QVERIFY(m_prefs->setBool(true, DailyCycle::listBlockedKey()));

        m_cycle->syncGoals();
        GoalLookupResult localDay = GoalLookupResult::of(true, std::nullopt, false);
        localDay.serverTime = server.toUTC();
        const bool asksAgain = decidedDay != m_now.date();
        if (asksAgain) {
            // The first answer only tells the time; the server's day is read next.
            m_lookup->answer(0, localDay);
            QTRY_COMPARE(m_lookup->lookups.size(), 2);
            QCOMPARE(m_lookup->lookups.at(1).day, decidedDay);
            answer(1, GoalLookupResult::of(false, std::nullopt, false));
        } else {
            answer(0, localDay);
        }

        QCOMPARE(m_lookup->lookups.size(), asksAgain ? 2 : 1);
        QCOMPARE(m_cycle->goalsComplete(), !asksAgain);
        if (asksAgain) {
            // Not complete on the server's day: blocked for that day, and that day stored.
            QTRY_COMPARE(m_blocker->calls.size(), 1);
            QVERIFY(m_blocker->calls.first().block);
            completeAllRuns();
            QCOMPARE(stored(DailyCycle::lastBlockedDateKey()),
                     decidedDay.toString(QStringLiteral("MM-dd-yy")));
        } else {
            QTRY_COMPARE(m_blocker->calls.size(), 1);
            QVERIFY(!m_blocker->calls.first().block);
            completeAllRuns();
            QCOMPARE(stored(DailyCycle::lastUnblockDateKey()), today);
        }
    }

    void historyMarksTheGoalsCompleteBeforeTheLookup_data()
    {
        QTest::addColumn<QString>("history");
        QTest::addColumn<bool>("onAppear");
        QTest::addColumn<bool>("completeAtOnce");
        QTest::newRow("today's, on appear") << today << true << true;
        QTest::newRow("yesterday's, on appear") << yesterday << true << false;
        QTest::newRow("today's, on sync") << today << false << false;
    }
    void historyMarksTheGoalsCompleteBeforeTheLookup()
    {
        QFETCH(QString, history);
        QFETCH(bool, onAppear);
        QFETCH(bool, completeAtOnce);
        // Written by other software straight into the file.
        JsonPreferencesStore(m_prefs->filePath())
            .setObject(history, DailyCycle::goalsAchievedHistoryKey());

        if (onAppear)
            m_cycle->checkGoalsOnAppear();
        else
            m_cycle->syncGoals();
        QCOMPARE(m_cycle->goalsComplete(), completeAtOnce);
        QCOMPARE(m_blocker->calls.size(), 0);

        // The lookup still decides.
        answer(0, GoalLookupResult::of(false, std::nullopt, false));
        QCOMPARE(m_cycle->goalsComplete(), false);
        QTRY_COMPARE(m_blocker->calls.size(), 1);
        QVERIFY(isWholeListBlock(m_blocker->calls.first()));
        completeAllRuns();
    }

    // A list unblocked for another day is blocked again as the pass starts, while the
    // record is still being read; one unblocked today waits for the record.
    void aStaleUnblockIsUndoneBeforeTheRecordComes_data()
    {
        QTest::addColumn<QString>("unblockedOn");
        QTest::addColumn<bool>("blockedAtOnce");
        QTest::newRow("unblocked yesterday") << yesterday << true;
        QTest::newRow("unblocked today") << today << false;
    }
    void aStaleUnblockIsUndoneBeforeTheRecordComes()
    {
        QFETCH(QString, unblockedOn);
        QFETCH(bool, blockedAtOnce);
        store(DailyCycle::lastUnblockDateKey(), unblockedOn);
        QVERIFY(m_prefs->setBool(false, DailyCycle::listBlockedKey()));
        m_cycle->syncGoals();
        QCOMPARE(m_lookup->lookups.size(), 1);
        if (blockedAtOnce) {
            QTRY_COMPARE(m_blocker->calls.size(), 1);
            QVERIFY(isWholeListBlock(m_blocker->calls.first()));
            m_blocker->complete(0, true);
            QTRY_VERIFY(m_cycle->listBlocked());
        } else {
            QTest::qWait(50);
            QCOMPARE(m_blocker->calls.size(), 0);
        }
        QVERIFY(!m_cycle->mayUnblockNow());

        // A complete record then unblocks either way.
        answer(0, GoalLookupResult::of(true, std::nullopt, false));
        if (blockedAtOnce) {
            QTRY_COMPARE(m_blocker->calls.size(), 2);
            QVERIFY(!m_blocker->calls.last().block);
            m_blocker->complete(1, true);
        }
        QTRY_VERIFY(!m_cycle->running());
        QVERIFY(m_cycle->mayUnblockNow());
        QCOMPARE(m_cycle->listBlocked(), false);
    }

    void storesTheDayOfTheDecisionAcrossMidnight_data()
    {
        QTest::addColumn<bool>("complete");
        QTest::newRow("unblock") << true;
        QTest::newRow("re-block") << false;
    }
    void storesTheDayOfTheDecisionAcrossMidnight()
    {
        QFETCH(bool, complete);
        const QString key =
            complete ? DailyCycle::lastUnblockDateKey() : DailyCycle::lastBlockedDateKey();
        m_now = QDateTime(QDate(2025, 3, 7), QTime(23, 59, 59));
        m_cycle->syncGoals();
        QCOMPARE(m_lookup->lookups.first().day, QDate(2025, 3, 7));
        // The answer and the end of the run come after midnight.
        m_now = QDateTime(QDate(2025, 3, 8), QTime(0, 0, 1));
        answer(0, GoalLookupResult::of(complete, std::nullopt, false));
        QTRY_COMPARE(m_blocker->calls.size(), 1);
        m_blocker->complete(0, true);
        QTRY_COMPARE(stored(key), today);

        // The new day's opposite decision runs for, and stores, the new day.
        pass(!complete);
        QCOMPARE(m_lookup->lookups.last().day, QDate(2025, 3, 8));
        QTRY_COMPARE(m_blocker->calls.size(), 2);
        QCOMPARE(m_blocker->calls.last().block, complete);
        m_blocker->complete(1, true);
        const QString otherKey =
            complete ? DailyCycle::lastBlockedDateKey() : DailyCycle::lastUnblockDateKey();
        QTRY_COMPARE(stored(otherKey), QStringLiteral("03-08-25"));
        QCOMPARE(stored(key), today);
    }

    void failedLookupIsShownAndReblocks_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("failed");
        QTest::addColumn<QString>("shown");
        const QString fetchError =
            QStringLiteral("Error fetching document: Network error (such as timeout, "
                           "interrupted connection or unreachable host) has occurred.");
        const QString fieldError = QStringLiteral("Failed to fetch the 'allGoalsComplete' field.");
        QTest::newRow("unreachable") << fetchError << true << fetchError;
        QTest::newRow("field not a Boolean") << fieldError << true << fieldError;
        // No record for the day is a plain "not complete".
        QTest::newRow("no record")
            << QStringLiteral("Document does not exist.") << false << QString();
    }
    void failedLookupIsShownAndReblocks()
    {
        QFETCH(QString, message);
        QFETCH(bool, failed);
        QFETCH(QString, shown);
        store(DailyCycle::lastUnblockDateKey(), yesterday);

        m_cycle->syncGoals();
        answer(0, GoalLookupResult::of(false, message, failed));
        QCOMPARE(m_cycle->goalsComplete(), false);
        QCOMPARE(m_cycle->errorText(), shown);
        QTRY_COMPARE(m_blocker->calls.size(), 1);
        QVERIFY(isWholeListBlock(m_blocker->calls.first()));
        m_blocker->complete(0, true);
        QTRY_COMPARE(stored(DailyCycle::lastBlockedDateKey()), today);
        // A successful run does not hide why the goals counted as not complete.
        QCOMPARE(m_cycle->errorText(), shown);

        // The next lookup that succeeds clears it.
        pass(true);
        QCOMPARE(m_cycle->errorText(), QString());
        QCOMPARE(m_cycle->goalsComplete(), true);
        QTRY_COMPARE(m_blocker->calls.size(), 2);
        completeAllRuns();
        QTRY_COMPARE(stored(DailyCycle::lastUnblockDateKey()), today);
    }

    void failedRunIsShownAndRetriedByTheNextPass_data()
    {
        QTest::addColumn<bool>("complete");
        QTest::newRow("unblock") << true;
        QTest::newRow("re-block") << false;
    }
    void failedRunIsShownAndRetriedByTheNextPass()
    {
        QFETCH(bool, complete);
        const QString key =
            complete ? DailyCycle::lastUnblockDateKey() : DailyCycle::lastBlockedDateKey();
        auto succeeded = [&] {
            return complete ? m_cycle->unblockSuccessful() : m_cycle->blockedSuccessful();
        };

        pass(complete);
        QTRY_COMPARE(m_blocker->calls.size(), 1);
        m_blocker->complete(0, false, refusal);
        QTRY_COMPARE(m_cycle->errorText(), refusal);
        QCOMPARE(succeeded(), false);
        QCOMPARE(stored(key), std::nullopt);

        pass(complete);
        QTRY_COMPARE(m_blocker->calls.size(), 2);
        QCOMPARE(m_blocker->calls.at(1).block, !complete);
        QCOMPARE(m_blocker->calls.at(1).sites, m_blocker->calls.at(0).sites);
        m_blocker->complete(1, true);
        QTRY_COMPARE(succeeded(), true);
        QCOMPARE(m_cycle->errorText(), QString());
        QCOMPARE(stored(key), today);
    }

    // How a whole-list run's end reads: a dismissed unblock prompt is a plain notice and no
    // failure; any other failure is the red line and the failed headline; a missing hosts
    // file is said as such. The next run clears them as soon as it starts (its prompt is
    // open), before it ends.
    void runEndIsToldByWhatHappened_data()
    {
        QTest::addColumn<bool>("complete");
        QTest::addColumn<int>("prompt");
        QTest::addColumn<bool>("hostsFileMissing");
        QTest::addColumn<QString>("notice");
        QTest::addColumn<bool>("failed");
        using Prompt = HostsRunResult::Prompt;
        QTest::newRow("unblock dismissed")
            << true << int(Prompt::Dismissed) << false
            << QStringLiteral("Unblocking was cancelled: the sites stay blocked.") << false;
        QTest::newRow("unblock, wrong password")
            << true << int(Prompt::NotAuthorized) << false << QString() << true;
        QTest::newRow("unblock, no agent")
            << true << int(Prompt::NoAgent) << false << QString() << true;
        QTest::newRow("unblock, no hosts file")
            << true << int(Prompt::Answered) << true << QString() << true;
        QTest::newRow("block dismissed")
            << false << int(Prompt::Dismissed) << false
            << QStringLiteral("Blocking was cancelled: the sites are not blocked yet. Sync to "
                              "block them.")
            << true;
        QTest::newRow("block, no hosts file")
            << false << int(Prompt::Answered) << true << QString() << true;
    }
    void runEndIsToldByWhatHappened()
    {
        QFETCH(bool, complete);
        QFETCH(int, prompt);
        QFETCH(bool, hostsFileMissing);
        QFETCH(QString, notice);
        QFETCH(bool, failed);
        const auto succeeded = [&] {
            return complete ? m_cycle->unblockSuccessful() : m_cycle->blockedSuccessful();
        };
        pass(complete);
        QTRY_COMPARE(m_blocker->calls.size(), 1);
        HostsRunResult result;
        result.error = QStringLiteral("the printed line");
        result.shownError = refusal;
        result.prompt = HostsRunResult::Prompt(prompt);
        result.hostsFileMissing = hostsFileMissing;
        m_blocker->complete(0, result);
        QTRY_COMPARE(m_cycle->running(), false);
        QCOMPARE(m_cycle->noticeText(), notice);
        QCOMPARE(m_cycle->errorText(), failed ? refusal : QString());
        QCOMPARE(succeeded(), !failed);
        QCOMPARE(m_cycle->hostsFileMissing(), hostsFileMissing);

        pass(complete);
        QTRY_COMPARE(m_blocker->calls.size(), 2);
        QCOMPARE(m_cycle->running(), true);
        QCOMPARE(m_cycle->errorText(), QString());
        QCOMPARE(m_cycle->noticeText(), QString());
        m_blocker->complete(1, true);
        QTRY_COMPARE(succeeded(), true);
        QCOMPARE(m_cycle->hostsFileMissing(), false);
        completeAllRuns();
    }

    // The user's Sync is shown under way and then says its result, also when nothing
    // changed; a failure has its own line instead, and any pass clears the last result.
    void askedSyncSaysItsResult_data()
    {
        QTest::addColumn<bool>("lookupFails");
        QTest::addColumn<bool>("runFails");
        QTest::addColumn<QString>("result");
        const QString upToDate = QStringLiteral("Up to date (%1).")
                                     .arg(QLocale().toString(QTime(10, 0), QLocale::ShortFormat));
        QTest::newRow("nothing to change") << false << false << upToDate;
        QTest::newRow("lookup failed") << true << false << QString();
        QTest::newRow("run failed") << false << true << QString();
    }
    void askedSyncSaysItsResult()
    {
        QFETCH(bool, lookupFails);
        QFETCH(bool, runFails);
        QFETCH(QString, result);
        // Blocked today already: a pass with a good record has nothing to run.
        store(DailyCycle::lastBlockedDateKey(), today);
        QVERIFY(m_prefs->setBool(true, DailyCycle::listBlockedKey()));
        if (runFails)
            QVERIFY(m_prefs->setObject(QString(), DailyCycle::lastBlockedDateKey()));
        m_cycle->reset();
        QSignalSpy syncing(m_cycle.get(), &DailyCycle::syncingChanged);

        m_cycle->syncAsked();
        QCOMPARE(m_cycle->syncing(), true);
        QCOMPARE(syncing.count(), 1);
        answer(0, GoalLookupResult::of(
                      false, lookupFails ? std::optional(QStringLiteral("down")) : std::nullopt,
                      lookupFails));
        if (runFails) {
            QTRY_COMPARE(m_blocker->calls.size(), 1);
            m_blocker->complete(0, false, refusal);
        }
        QTRY_COMPARE(m_cycle->syncing(), false);
        QCOMPARE(syncing.count(), 2);
        QCOMPARE(m_cycle->syncResultText(), result);

        // A pass of any kind starts without the last result.
        m_cycle->syncGoals();
        QCOMPARE(m_cycle->syncResultText(), QString());
        answer(1, GoalLookupResult::of(false, std::nullopt, false));
        completeAllRuns();
        QTRY_COMPARE(m_cycle->syncing(), false);
        QCOMPARE(m_cycle->syncResultText(), QString());
    }

    // Both runs name the list as it is, and the entries that the run left out are named on
    // the screen until a run leaves out none.
    void wholeListRunsNameWhatTheyLeftOut_data()
    {
        QTest::addColumn<bool>("complete");
        QTest::newRow("unblock") << true;
        QTest::newRow("re-block") << false;
    }
    void wholeListRunsNameWhatTheyLeftOut()
    {
        QFETCH(bool, complete);
        const QString longSite = longHostName(253);
        const QStringList list{QStringLiteral("news.com"), longSite, QStringLiteral("ht!tp")};
        QVERIFY(m_prefs->setObject(list, BlockList::storageKey()));
        m_list->reload();
        QSignalSpy changed(m_cycle.get(), &DailyCycle::leftOutTextChanged);

        pass(complete);
        QTRY_COMPARE(m_blocker->calls.size(), 1);
        QCOMPARE(m_blocker->calls.at(0).sites, list);
        HostsRunResult leftOut;
        leftOut.ok = true;
        leftOut.leftOut = QStringList{QStringLiteral("ht!tp")};
        m_blocker->complete(0, leftOut);
        QTRY_COMPARE(m_cycle->leftOutText(),
                     QStringLiteral("Left out 1 entry that is not a website name: ht!tp"));
        QCOMPARE(changed.size(), 1);
        // The run itself succeeded.
        QCOMPARE(m_cycle->errorText(), QString());
        QCOMPARE(
            stored(complete ? DailyCycle::lastUnblockDateKey() : DailyCycle::lastBlockedDateKey()),
            today);

        m_cycle->reset();
        QCOMPARE(m_cycle->leftOutText(), QString());
        QCOMPARE(changed.size(), 2);
    }

    // A re-block that left out a site the computer needs blocked the rest: the day counts
    // as blocked, and the site is named in the problem line until an unblock opens all.
    void reblockNamesTheSitesItLeftOpen()
    {
        QVERIFY(m_prefs->setObject(QStringList{QStringLiteral("news.com"), QStringLiteral("co.uk")},
                                   BlockList::storageKey()));
        m_list->reload();
        store(DailyCycle::lastBlockedDateKey(), yesterday);
        QSignalSpy changed(m_cycle.get(), &DailyCycle::notBlockedTextChanged);
        pass(false);
        QTRY_COMPARE(m_blocker->calls.size(), 1);
        HostsRunResult partly;
        partly.ok = true;
        partly.notBlocked = {{QStringLiteral("co.uk"), QStringLiteral("is a public suffix")}};
        m_blocker->complete(0, partly);
        QTRY_COMPARE(m_cycle->notBlockedText(), partly.notBlockedText());
        QVERIFY(m_cycle->notBlockedText().contains(QLatin1String("co.uk is a public suffix")));
        QCOMPARE(m_cycle->errorText(), QString());
        QCOMPARE(stored(DailyCycle::lastBlockedDateKey()), today);

        pass(true);
        QTRY_COMPARE(m_blocker->calls.size(), 2);
        m_blocker->complete(1, true);
        QTRY_COMPARE(m_cycle->notBlockedText(), QString());
        QCOMPARE(changed.size(), 2);
    }

    void leftOutTextCountsTheEntries()
    {
        store(DailyCycle::lastBlockedDateKey(), yesterday);
        pass(false);
        QTRY_COMPARE(m_blocker->calls.size(), 1);
        HostsRunResult leftOut;
        leftOut.ok = false;
        leftOut.error = refusal;
        leftOut.leftOut = QStringList{QStringLiteral("a b"), QStringLiteral("ht!tp")};
        m_blocker->complete(0, leftOut);
        QTRY_COMPARE(m_cycle->leftOutText(),
                     QStringLiteral("Left out 2 entries that are not website names: a b, ht!tp"));
        QCOMPARE(m_cycle->errorText(), refusal);

        // The next run that leaves out none clears the line.
        pass(false);
        QTRY_COMPARE(m_blocker->calls.size(), 2);
        m_blocker->complete(1, true);
        QTRY_COMPARE(m_cycle->leftOutText(), QString());
    }

    void passesWithTheSameDecisionShareOneRun()
    {
        QSignalSpy finished(m_cycle.get(), &DailyCycle::passFinished);
        pass(false);
        QTRY_COMPARE(m_blocker->calls.size(), 1);
        pass(false);
        // The second pass has nothing to wait for: the run it wanted is under way.
        QTRY_COMPARE(finished.count(), 1);
        QCOMPARE(m_blocker->calls.size(), 1);
        m_blocker->complete(0, true);
        QTRY_COMPARE(finished.count(), 2);
        QCOMPARE(stored(DailyCycle::lastBlockedDateKey()), today);

        pass(false);
        QTRY_COMPARE(finished.count(), 3);
        QCOMPARE(m_blocker->calls.size(), 1);
        QCOMPARE(m_console->lines.last(), QStringLiteral("already blocked today"));
    }

    void newestDecisionReplacesAWaitingOppositeRun_data()
    {
        QTest::addColumn<bool>("behindASiteRun");
        // A run for one added site is under way; the cycle's runs wait behind it.
        QTest::newRow("behind a single-site run") << true;
        // The cycle's own unblock is under way; the re-block waits behind it.
        QTest::newRow("behind the opposite whole-list run") << false;
    }
    void newestDecisionReplacesAWaitingOppositeRun()
    {
        QFETCH(bool, behindASiteRun);
        QSignalSpy blockedFlag(m_cycle.get(), &DailyCycle::blockedSuccessfulChanged);
        if (behindASiteRun) {
            m_list->addSite(QStringLiteral("x.com"), true);
            QTRY_COMPARE(m_blocker->calls.size(), 1);
        } else {
            pass(true);
            QTRY_COMPARE(m_blocker->calls.size(), 1);
        }
        pass(false); // waits
        pass(true);  // the newest decision: goals complete
        QCOMPARE(m_blocker->calls.size(), 1);

        completeAllRuns();
        // No whole-list re-block ran, and the last run left the sites unblocked.
        for (const RecordingSiteBlocker::Call &call : std::as_const(m_blocker->calls))
            QVERIFY(!isWholeListBlock(call));
        QVERIFY(!m_blocker->calls.last().block);
        // The unblock covers the list as the run before it left it, x.com included.
        QCOMPARE(m_blocker->calls.last().sites, m_list->sites());
        // The screen shows what ran; the replaced run stored nothing and changed no flag.
        QTRY_COMPARE(stored(DailyCycle::lastUnblockDateKey()), today);
        QCOMPARE(stored(DailyCycle::lastBlockedDateKey()), std::nullopt);
        QCOMPARE(m_cycle->goalsComplete(), true);
        QCOMPARE(m_cycle->unblockSuccessful(), true);
        QCOMPARE(blockedFlag.count(), 0);
        QCOMPARE(m_cycle->errorText(), QString());

        // Later passes go by the stored day again.
        pass(true);
        QTRY_COMPARE(m_console->lines.last(), unblockedToday);
        QVERIFY(!m_queue->busy());
    }

    void failedDayWriteIsShown()
    {
        pass(false);
        QTRY_COMPARE(m_blocker->calls.size(), 1);
        // The preferences folder turns into a file: no write can succeed, even as root.
        QVERIFY(QDir(m_prefsFolder).removeRecursively());
        {
            QFile blocker(m_prefsFolder);
            QVERIFY(blocker.open(QIODevice::WriteOnly));
        }
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(QStringLiteral("cannot write preferences")));
        m_blocker->complete(0, true);

        QTRY_VERIFY(!m_cycle->errorText().isEmpty());
        QVERIFY(!m_prefs->writeError().isEmpty());
        QVERIFY2(m_cycle->errorText().contains(m_prefs->writeError()),
                 qPrintable(m_cycle->errorText()));
        // The run itself succeeded.
        QCOMPARE(m_cycle->blockedSuccessful(), true);

        // The day is kept in memory, so the same day asks for no second run.
        pass(false);
        QCOMPARE(m_console->lines.last(), QStringLiteral("already blocked today"));
        QCOMPARE(m_blocker->calls.size(), 1);
    }

    // The computer's clock and the server's disagree by a day: either may be wrong, so the
    // list is unblocked only when both days' records are complete.
    void twoDaysUnblockOnlyWhenBothAreComplete_data()
    {
        QTest::addColumn<bool>("computersDay");
        QTest::addColumn<bool>("serversDay");
        QTest::newRow("both complete") << true << true;
        QTest::newRow("only the computer's day") << true << false;
        QTest::newRow("only the server's day (24 h behind)") << false << true;
        QTest::newRow("neither") << false << false;
    }
    void twoDaysUnblockOnlyWhenBothAreComplete()
    {
        QFETCH(bool, computersDay);
        QFETCH(bool, serversDay);
        QVERIFY(m_prefs->setBool(true, DailyCycle::listBlockedKey()));

        m_cycle->syncGoals();
        GoalLookupResult first = GoalLookupResult::of(computersDay, std::nullopt, false);
        first.serverTime = m_now.addDays(-1).toUTC();
        m_lookup->answer(0, first);
        QTRY_COMPARE(m_lookup->lookups.size(), 2);
        answer(1, GoalLookupResult::of(serversDay, std::nullopt, false));

        const bool unblocks = computersDay && serversDay;
        QCOMPARE(m_cycle->goalsComplete(), unblocks);
        QTRY_COMPARE(m_blocker->calls.size(), 1);
        QCOMPARE(m_blocker->calls.first().block, !unblocks);
        completeAllRuns();
    }
};

QTEST_GUILESS_MAIN(TestDailyCycle)
#include "tst_dailycycle.moc"
