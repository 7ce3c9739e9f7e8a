#include "../blocking/StandInPrograms.h"
#include "FakeGoalLookup.h"
#include "blocking/AdminShellRunner.h"
#include "blocking/ContentView.h"
#include "blocking/HostsCommands.h"
#include "base/ConsoleLine.h"
#include "storage/JsonPreferencesStore.h"
#include "services/PreferenceKeys.h"

#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

// The once-a-day unblock and re-block, with the real hosts commands run through /bin/sh
// against a temporary hosts file; the administrator prompt is a stand-in that either
// consents or refuses.
class TestDailyCycle : public QObject
{
    Q_OBJECT

private:
    const QByteArray m_baseHosts = "127.0.0.1 localhost\n::1 localhost\n";
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_hostsPath;
    std::unique_ptr<JsonPreferencesStore> m_prefs;
    std::unique_ptr<HostsCommands> m_hosts;
    FakeGoalLookups m_lookups;
    QDateTime m_now;
    std::unique_ptr<ConsoleLineCapture> m_console;

    void useElevation(bool consents)
    {
        const QString program = consents ? StandInPrograms::consenting(QDir(m_dir->path()))
                                         : StandInPrograms::refusing(QDir(m_dir->path()));
        m_hosts = std::make_unique<HostsCommands>(m_hostsPath, AdminShellRunner(program));
    }
    std::unique_ptr<ContentView> makeView()
    {
        ContentView::Dependencies deps;
        deps.preferences = m_prefs.get();
        deps.siteBlocker = m_hosts.get();
        deps.goalLookups = m_lookups.factory();
        deps.clock = [this] { return m_now; };
        return std::make_unique<ContentView>(deps);
    }
    QByteArray hosts() const
    {
        QFile file(m_hostsPath);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
    }
    void setHosts(const QByteArray &content)
    {
        QFile file(m_hostsPath);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(content);
    }
    qsizetype runs() const
    {
        qsizetype count = 0;
        for (const QString &line : m_console->lines)
            if (line.startsWith(QStringLiteral("Success: ")) ||
                line.startsWith(QStringLiteral("Error: ")))
                ++count;
        return count;
    }
    // One Sync answered with the given value, waiting for its command if one starts.
    void sync(ContentView &view, bool answer, bool expectCommand)
    {
        const qsizetype before = runs();
        view.syncGoals();
        m_lookups.answer(m_lookups.created.size() - 1, answer);
        if (expectCommand)
            QTRY_COMPARE(runs(), before + 1);
        else {
            QTest::qWait(50);
            QCOMPARE(runs(), before);
        }
    }
    QString dayText() const { return DayText::of(m_now); }
    std::optional<QString> stored(const QString &key) const { return m_prefs->string(key); }

private Q_SLOTS:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        m_hostsPath = m_dir->filePath(QStringLiteral("hosts"));
        setHosts(m_baseHosts);
        m_prefs =
            std::make_unique<JsonPreferencesStore>(m_dir->filePath(QStringLiteral("prefs.json")));
        m_prefs->setObject(QStringList{QStringLiteral("news.com"), QStringLiteral("video.com")},
                           PreferenceKeys::blockedWebsites);
        m_now = QDateTime(QDate(2025, 3, 7), QTime(10, 0));
        m_console = std::make_unique<ConsoleLineCapture>();
        m_lookups.created.clear();
        useElevation(true);
    }
    void cleanup() { m_console.reset(); }

    void dayTextFormat()
    {
        QCOMPARE(DayText::of(QDateTime(QDate(2025, 3, 7), QTime(0, 0))),
                 QStringLiteral("03-07-25"));
        QCOMPARE(DayText::of(QDateTime(QDate(2031, 12, 24), QTime(23, 59))),
                 QStringLiteral("12-24-31"));
    }

    void decisionTable_data()
    {
        QTest::addColumn<bool>("answer");
        QTest::addColumn<QString>("storedDay"); // under the key the answer consults; "" = missing
        QTest::addColumn<bool>("consents");
        QTest::addColumn<bool>("commandRuns");
        QTest::addColumn<QStringList>("log");

        const QString today = QStringLiteral("03-07-25");
        QTest::newRow("true, unblocked today")
            << true << today << true << false << QStringList{"All Goals Complete: true", today};
        QTest::newRow("true, never unblocked")
            << true << "" << true << true
            << QStringList{"All Goals Complete: true", "no date",
                           "Success: ", "All websites unblocked."};
        QTest::newRow("true, unblocked yesterday")
            << true << "03-06-25" << true << true
            << QStringList{"All Goals Complete: true", "03-06-25",
                           "Success: ", "All websites unblocked."};
        QTest::newRow("true, unblock refused")
            << true << "03-06-25" << false << true
            << QStringList{"All Goals Complete: true", "03-06-25"};
        QTest::newRow("false, blocked today")
            << false << today << true << false
            << QStringList{"All Goals Complete: false", "checking to reblock",
                           "already blocked today"};
        QTest::newRow("false, never blocked")
            << false << "" << true << true
            << QStringList{"All Goals Complete: false", "checking to reblock",
                           "Success: ", "Websites re-blocked successfully."};
        QTest::newRow("false, re-block refused")
            << false << "03-06-25" << false << true
            << QStringList{"All Goals Complete: false", "checking to reblock"};
    }
    void decisionTable()
    {
        QFETCH(bool, answer);
        QFETCH(QString, storedDay);
        QFETCH(bool, consents);
        QFETCH(bool, commandRuns);
        QFETCH(QStringList, log);

        const QString key =
            answer ? PreferenceKeys::lastUnblockDate : PreferenceKeys::lastBlockedDate;
        const QString otherKey =
            answer ? PreferenceKeys::lastBlockedDate : PreferenceKeys::lastUnblockDate;
        if (!storedDay.isEmpty())
            m_prefs->setObject(storedDay, key);
        const QByteArray blockedHosts =
            m_baseHosts + "0.0.0.0 news.com\n0.0.0.0 www.news.com\n0.0.0.0 video.com\n";
        const QByteArray before = answer ? blockedHosts : m_baseHosts;
        setHosts(before);
        useElevation(consents);
        auto view = makeView();

        sync(*view, answer, commandRuns);
        QCOMPARE(view->goalsComplete(), answer);

        QStringList expected = log;
        if (commandRuns && !consents)
            QVERIFY(m_console->lines.last().startsWith(QStringLiteral("Error: ")));
        QStringList seen = m_console->lines;
        if (commandRuns && !consents)
            seen.removeLast();
        QCOMPARE(seen, expected);

        const bool succeeded = commandRuns && consents;
        const QByteArray after = !succeeded ? before
                                 : answer   ? m_baseHosts
                                            : m_baseHosts + "0.0.0.0 news.com\n0.0.0.0 video.com\n";
        QCOMPARE(hosts(), after);
        QCOMPARE(stored(key),
                 succeeded
                     ? std::optional<QString>(dayText())
                     : (storedDay.isEmpty() ? std::nullopt : std::optional<QString>(storedDay)));
        QCOMPARE(stored(otherKey), std::nullopt);
        QCOMPARE(answer ? view->unblockSuccessful() : view->blockedSuccessful(),
                 !commandRuns || consents);
        QCOMPARE(answer ? view->blockedSuccessful() : view->unblockSuccessful(), true);
    }

    void firstRunReblocksOnceThenSkips()
    {
        auto view = makeView();
        sync(*view, false, true);
        QCOMPARE(stored(PreferenceKeys::lastBlockedDate), dayText());
        m_console->lines.clear();
        sync(*view, false, false);
        QCOMPARE(m_console->lines, (QStringList{"All Goals Complete: false", "checking to reblock",
                                                "already blocked today"}));
    }

    void refusedReblockIsRetriedOnNextSync()
    {
        useElevation(false);
        auto view = makeView();
        sync(*view, false, true);
        QCOMPARE(view->blockedSuccessful(), false);
        QCOMPARE(stored(PreferenceKeys::lastBlockedDate), std::nullopt);

        useElevation(true);
        view = makeView();
        sync(*view, false, true);
        QCOMPARE(view->blockedSuccessful(), true);
        QCOMPARE(stored(PreferenceKeys::lastBlockedDate), dayText());
    }

    void goalsCompleteThenNotAgainSameDayStaysUnblocked()
    {
        m_prefs->setObject(dayText(), PreferenceKeys::lastBlockedDate);
        setHosts(m_baseHosts + "0.0.0.0 news.com\n");
        auto view = makeView();
        sync(*view, true, true);
        QCOMPARE(hosts(), m_baseHosts);
        sync(*view, false, false);
        QCOMPARE(hosts(), m_baseHosts);
        QVERIFY(m_console->lines.contains(QStringLiteral("already blocked today")));
    }

    void historyShortcutSetsGoalsCompleteBeforeTheAnswer()
    {
        m_prefs->setObject(dayText(), PreferenceKeys::goalsAchievedHistory);
        auto view = makeView();
        view->checkGoalsOnAppear();
        QCOMPARE(view->goalsComplete(), true);
        QCOMPARE(m_lookups.created.size(), 1);
        QCOMPARE(runs(), 0);
        m_lookups.answer(0, false);
        QCOMPARE(view->goalsComplete(), false);
        QTRY_COMPARE(runs(), 1);

        // Another day's history is not taken.
        m_prefs->setObject(QStringLiteral("03-06-25"), PreferenceKeys::goalsAchievedHistory);
        auto other = makeView();
        other->checkGoalsOnAppear();
        QCOMPARE(other->goalsComplete(), false);
    }

    void completionAfterMidnightStoresTheNewDay_data()
    {
        QTest::addColumn<bool>("answer");
        QTest::newRow("unblock") << true;
        QTest::newRow("re-block") << false;
    }
    void completionAfterMidnightStoresTheNewDay()
    {
        QFETCH(bool, answer);
        m_now = QDateTime(QDate(2025, 3, 7), QTime(23, 59, 59));
        auto view = makeView();
        view->syncGoals();
        m_lookups.answer(0, answer);
        // The command is running on a worker; its completion arrives after midnight.
        m_now = QDateTime(QDate(2025, 3, 8), QTime(0, 0, 1));
        QTRY_COMPARE(runs(), 1);
        QCOMPARE(stored(answer ? PreferenceKeys::lastUnblockDate : PreferenceKeys::lastBlockedDate),
                 QStringLiteral("03-08-25"));
    }

    void emptyListStillRunsItsCommand()
    {
        m_prefs->setObject(QStringList{}, PreferenceKeys::blockedWebsites);
        useElevation(false);
        auto view = makeView();
        sync(*view, false, true); // the refusal proves consent was asked
        QCOMPARE(view->blockedSuccessful(), false);

        useElevation(true);
        view = makeView();
        sync(*view, false, true);
        QCOMPARE(stored(PreferenceKeys::lastBlockedDate), dayText());
        QCOMPARE(hosts(), m_baseHosts);
    }

    void overlappingPassesRunOneCommandPerDirection()
    {
        auto view = makeView();
        view->syncGoals();
        view->syncGoals();
        m_lookups.answer(0, false);
        m_lookups.answer(1, false);
        QTRY_COMPARE(runs(), 1);
        QTest::qWait(100);
        QCOMPARE(runs(), 1);
        QCOMPARE(hosts(), m_baseHosts + "0.0.0.0 news.com\n0.0.0.0 video.com\n");
        // Once it has finished, later passes go by the stored day as usual.
        sync(*view, false, false);
    }
};

QTEST_GUILESS_MAIN(TestDailyCycle)
#include "tst_dailycycle.moc"
