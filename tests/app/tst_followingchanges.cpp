// SPDX-FileCopyrightText: 2026 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "AppHarness.h"
#include "CommandLineTest.h"
#include "RecordingNotifications.h"
#include "goals/CycleLock.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

#include <memory>

Q_IMPORT_QML_PLUGIN(TarnwickPlugin)

namespace {

// Long enough for a loaded machine; the watch itself reacts within a fraction of a second.
constexpr int followTimeout = 5000;

using AppHarness::recordElsewhere;

// The requests for documents that the window's services send.
class DocumentRequests : public QObject
{
public:
    explicit DocumentRequests(QNetworkAccessManager &network)
    {
        connect(&network, &QNetworkAccessManager::finished, this, [this](QNetworkReply *reply) {
            const QString path = reply->url().path();
            const QByteArray verb =
                reply->operation() == QNetworkAccessManager::CustomOperation
                    ? reply->request().attribute(QNetworkRequest::CustomVerbAttribute).toByteArray()
                    : QByteArray();
            if (path.contains(QLatin1String("/documents")))
                paths.append(
                    path.mid(path.indexOf(QLatin1String("/documents")) + 11) +
                    (verb == "GET" || reply->operation() == QNetworkAccessManager::GetOperation
                         ? QString()
                         : QStringLiteral(" (not a read)")));
        });
    }
    QStringList paths;
};

// What a file holds and when it was written: a rewrite with the same bytes shows too.
QByteArray fileState(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256) +
           QByteArray::number(QFileInfo(path).lastModified().toMSecsSinceEpoch()) +
           QByteArray::number(QFileInfo(path).metadataChangeTime().toMSecsSinceEpoch());
}

} // namespace

// An open window while the real program changes the same computer's state from a
// terminal: the window shows each change on its own, and no button of it acts on a state
// that is no longer true.
class TestFollowingChanges : public CommandLineTest
{
    Q_OBJECT

private:
    std::unique_ptr<RunningApp> m_app;
    const QStringList m_list{QStringLiteral("news.example")};

    // The window's services on the command's files, its session and its cycle lock.
    AppServices::Options windowOptions() const
    {
        AppServices::Options options =
            m_cli->sandbox().options(StandInPrograms::consenting(m_cli->dir()));
        options.keyringService = CommandLineSandbox::keyringService();
        options.cycleLockPath =
            m_cli->runtimeDir() + QLatin1Char('/') + QFileInfo(CycleLock::defaultPath()).fileName();
        return options;
    }

    CommandRun command(const QStringList &words) const { return m_cli->run(words); }

    // "Read" and "Stretch" both done from this computer's terminal, then a window open on
    // the complete day that reads the record again every `interval`.
    QuickDriver openOnCompleteDay(std::chrono::milliseconds interval,
                                  NotificationService *notifications = nullptr)
    {
        [&] {
            QCOMPARE(
                command({QStringLiteral("goals"), QStringLiteral("add"), QStringLiteral("Stretch")})
                    .exitCode,
                0);
            for (const char *goal : {"1", "2"})
                QCOMPARE(
                    command({QStringLiteral("goals"), QStringLiteral("done"), QLatin1String(goal)})
                        .exitCode,
                    0);
            QCOMPARE(m_cli->sandbox().hosts(), Sandbox::baseHosts);
        }();
        AppServices::Options options = windowOptions();
        options.recordFollowInterval = interval;
        if (notifications) {
            options.notifications = notifications;
            options.noticesFile = m_cli->dir().filePath(QStringLiteral("notices.json"));
        }
        m_app = std::make_unique<RunningApp>(options);
        QQuickWindow *window = m_app->openWindow();
        QuickDriver ui(window);
        [&] {
            QVERIFY(window);
            QTRY_COMPARE_WITH_TIMEOUT(ui.text(QStringLiteral("goalLine")),
                                      QStringLiteral("Goals Complete!"), 15000);
            QTRY_COMPARE_WITH_TIMEOUT(m_app->services->dailyGoals().count(), 2, followTimeout);
            QTRY_VERIFY_WITH_TIMEOUT(!m_app->services->dailyCycle().running(), followTimeout);
        }();
        return ui;
    }

    QString accountId() const { return m_cli->accountId(); }

    void prepare() override
    {
        m_cli->sandbox().store(m_list, BlockList::storageKey());
        QVERIFY(m_cli->signUp(QStringLiteral("follow")));
        QCOMPARE(command({QStringLiteral("goals"), QStringLiteral("add"), QStringLiteral("Read")})
                     .exitCode,
                 0);
    }
    void finish() override { m_app.reset(); }

private Q_SLOTS:
    void aWindowShowsWhatCommandsChange()
    {
        m_app = std::make_unique<RunningApp>(windowOptions());
        QSignalSpy passes(&m_app->services->dailyCycle(), &DailyCycle::passFinished);
        QQuickWindow *window = m_app->openWindow();
        QVERIFY(window);
        QuickDriver ui(window);
        QTRY_VERIFY_WITH_TIMEOUT(ui.shown(QStringLiteral("mainScreen")), 15000);
        QTRY_VERIFY_WITH_TIMEOUT(passes.count() >= 1, 15000);
        QTRY_COMPARE_WITH_TIMEOUT(m_app->services->dailyGoals().count(), 1, followTimeout);
        QCOMPARE(ui.text(QStringLiteral("goalLine")), QStringLiteral("Goals Not Yet Complete."));
        QCOMPARE(m_cli->sandbox().hosts(), Sandbox::hostsWith(m_list));

        // A goal added from the terminal shows, with nothing read by hand.
        QCOMPARE(command({QStringLiteral("goals"), QStringLiteral("add"), QStringLiteral("Walk")})
                     .exitCode,
                 0);
        QTRY_COMPARE_WITH_TIMEOUT(m_app->services->dailyGoals().count(), 2, followTimeout);

        // A site added from the terminal joins the window's list.
        QCOMPARE(command({QStringLiteral("sites"), QStringLiteral("add"),
                          QStringLiteral("video.example")})
                     .exitCode,
                 0);
        const QStringList both{QStringLiteral("news.example"), QStringLiteral("video.example")};
        QTRY_COMPARE_WITH_TIMEOUT(ui.rows(QStringLiteral("siteList")), both, followTimeout);

        // Completing the day from the terminal: the window says so, with Unblock buttons.
        for (const char *goal : {"1", "2"})
            QCOMPARE(command({QStringLiteral("goals"), QStringLiteral("done"), QLatin1String(goal)})
                         .exitCode,
                     0);
        QCOMPARE(m_cli->sandbox().hosts(), Sandbox::baseHosts);
        QTRY_COMPARE_WITH_TIMEOUT(ui.text(QStringLiteral("goalLine")),
                                  QStringLiteral("Goals Complete!"), followTimeout);
        QTRY_COMPARE_WITH_TIMEOUT(ui.text(QStringLiteral("resultLine")),
                                  QStringLiteral("Websites Unblocked."), followTimeout);
        QTRY_VERIFY_WITH_TIMEOUT(m_app->services->dailyGoals().allDone(), followTimeout);
        QCOMPARE(ui.findVisible(QStringLiteral("unblockButton")).size(), 2);

        // An untick from the terminal re-blocks: the window follows, and its Unblock
        // buttons go.
        QCOMPARE(command({QStringLiteral("goals"), QStringLiteral("undo"), QStringLiteral("2")})
                     .exitCode,
                 0);
        QCOMPARE(m_cli->sandbox().hosts(), Sandbox::hostsWith(both));
        QTRY_COMPARE_WITH_TIMEOUT(ui.text(QStringLiteral("goalLine")),
                                  QStringLiteral("Goals Not Yet Complete."), followTimeout);
        QTRY_COMPARE_WITH_TIMEOUT(ui.text(QStringLiteral("resultLine")),
                                  QStringLiteral("Websites Blocked"), followTimeout);
        QTRY_VERIFY_WITH_TIMEOUT(!m_app->services->dailyGoals().allDone(), followTimeout);
        QCOMPARE(ui.findVisible(QStringLiteral("unblockButton")).size(), 0);

        // Completed on another computer, brought here by a check from the terminal (the
        // background check's way): the window follows that too.
        QVERIFY(AppHarness::recordGoals(m_cli->accountId(), true));
        QCOMPARE(command({QStringLiteral("--check")}).exitCode, 0);
        QCOMPARE(m_cli->sandbox().hosts(), Sandbox::baseHosts);
        QTRY_COMPARE_WITH_TIMEOUT(ui.text(QStringLiteral("goalLine")),
                                  QStringLiteral("Goals Complete!"), followTimeout);
        QTRY_COMPARE_WITH_TIMEOUT(ui.text(QStringLiteral("resultLine")),
                                  QStringLiteral("Websites Unblocked."), followTimeout);
        QVERIFY(AppHarness::recordGoals(m_cli->accountId(), false));
        QCOMPARE(command({QStringLiteral("--check")}).exitCode, 0);
        QCOMPARE(m_cli->sandbox().hosts(), Sandbox::hostsWith(both));
        QTRY_COMPARE_WITH_TIMEOUT(ui.text(QStringLiteral("goalLine")),
                                  QStringLiteral("Goals Not Yet Complete."), followTimeout);
        QTRY_COMPARE_WITH_TIMEOUT(ui.findVisible(QStringLiteral("unblockButton")).size(), 0,
                                  followTimeout);

        // The window's own changes are no news to it: no pass of its own follows them.
        const int before = int(passes.count());
        ui.type(QStringLiteral("websiteField"), QStringLiteral("third.example"));
        ui.pressReturn();
        QTRY_COMPARE_WITH_TIMEOUT(m_cli->sandbox().storedList().size(), 3, followTimeout);
        QTest::qWait(1000);
        QCOMPARE(int(passes.count()), before);
    }

    // The window's unblock failed (a wrong password), then the day is unticked from the
    // terminal: the goal line, the failure's red lines and the Unblock buttons follow the
    // record at once, with no Sync.
    void anUntickAfterAFailedUnblockShutsTheGate()
    {
        // Blocked from the terminal first: the window's own runs all fail.
        QCOMPARE(command({QStringLiteral("--check")}).exitCode, 0);
        QCOMPARE(m_cli->sandbox().hosts(), Sandbox::hostsWith(m_list));
        AppServices::Options options = windowOptions();
        options.elevationProgram = StandInPrograms::write(
            m_cli->dir().filePath(QStringLiteral("elevate-wrong-password")),
            "echo 'Error executing command as another user: Not authorized' >&2\nexit 127\n");
        m_app = std::make_unique<RunningApp>(options);
        QQuickWindow *window = m_app->openWindow();
        QVERIFY(window);
        QuickDriver ui(window);
        QTRY_VERIFY_WITH_TIMEOUT(ui.shown(QStringLiteral("mainScreen")), 15000);
        QTRY_COMPARE_WITH_TIMEOUT(m_app->services->dailyGoals().count(), 1, followTimeout);
        QTRY_VERIFY_WITH_TIMEOUT(!m_app->services->dailyCycle().syncing(), followTimeout);

        QVERIFY(recordElsewhere(accountId(), {{QStringLiteral("Read"), true}}));
        ui.click(QStringLiteral("syncButton"));
        QTRY_COMPARE_WITH_TIMEOUT(ui.text(QStringLiteral("resultLine")),
                                  QStringLiteral("Websites Failed To Unblock. Sync To Try Again"),
                                  15000);
        QCOMPARE(ui.text(QStringLiteral("goalLine")), QStringLiteral("Goals Complete!"));
        QVERIFY(ui.shown(QStringLiteral("problemLine")));
        QTRY_COMPARE_WITH_TIMEOUT(ui.findVisible(QStringLiteral("unblockButton")).size(), 1,
                                  followTimeout);
        QCOMPARE(m_cli->sandbox().hosts(), Sandbox::hostsWith(m_list));

        QCOMPARE(command({QStringLiteral("goals"), QStringLiteral("undo"), QStringLiteral("1")})
                     .exitCode,
                 0);
        QTRY_COMPARE_WITH_TIMEOUT(ui.text(QStringLiteral("goalLine")),
                                  QStringLiteral("Goals Not Yet Complete."), followTimeout);
        QTRY_COMPARE_WITH_TIMEOUT(ui.findVisible(QStringLiteral("unblockButton")).size(), 0,
                                  followTimeout);
        QTRY_COMPARE_WITH_TIMEOUT(ui.text(QStringLiteral("resultLine")),
                                  QStringLiteral("Websites Blocked"), followTimeout);
        QVERIFY(!ui.shown(QStringLiteral("problemLine")));
        QCOMPARE(m_cli->sandbox().hosts(), Sandbox::hostsWith(m_list));
    }

    // Another computer unticks while this window still shows the day complete: its Unblock
    // reads the day first, refuses, and the site stays blocked.
    void anUnblockAfterAnUntickElsewhereIsRefused()
    {
        QCOMPARE(command({QStringLiteral("goals"), QStringLiteral("done"), QStringLiteral("1")})
                     .exitCode,
                 0);
        QCOMPARE(m_cli->sandbox().hosts(), Sandbox::baseHosts);
        m_app = std::make_unique<RunningApp>(windowOptions());
        QQuickWindow *window = m_app->openWindow();
        QVERIFY(window);
        QuickDriver ui(window);
        QTRY_COMPARE_WITH_TIMEOUT(ui.text(QStringLiteral("goalLine")),
                                  QStringLiteral("Goals Complete!"), 15000);
        QTRY_COMPARE_WITH_TIMEOUT(ui.findVisible(QStringLiteral("unblockButton")).size(), 1,
                                  followTimeout);

        // Straight to the server, as another computer's untick reaches it: nothing here
        // changes, so the window cannot know.
        QVERIFY(AppHarness::recordGoals(m_cli->accountId(), false));
        ui.click(ui.findVisible(QStringLiteral("unblockButton")).first());
        QTRY_COMPARE_WITH_TIMEOUT(
            ui.text(QStringLiteral("entryProblemLine")),
            QStringLiteral("Today's goals are not complete any more: news.example stays blocked."),
            15000);
        QTRY_COMPARE_WITH_TIMEOUT(m_cli->sandbox().hosts(), Sandbox::hostsWith(m_list), 15000);
        QCOMPARE(m_cli->sandbox().storedList(), m_list);
        QTRY_COMPARE_WITH_TIMEOUT(ui.text(QStringLiteral("goalLine")),
                                  QStringLiteral("Goals Not Yet Complete."), followTimeout);
        QTRY_VERIFY_WITH_TIMEOUT(!m_app->services->dailyGoals().allDone(), followTimeout);
    }

    // Another computer unticks and ticks while this window is open: within the interval the
    // window reads the record again, shows it, and the hosts file follows as after Sync.
    // A read that finds nothing new costs one request and leaves the preferences alone.
    void aWindowKeepsUpWithAnotherComputer()
    {
        const std::chrono::milliseconds interval(400);
        QuickDriver ui = openOnCompleteDay(interval);
        if (QTest::currentTestFailed())
            return;
        const QString prefs = m_app->services->preferences().filePath();
        DocumentRequests requests(m_app->services->network());

        // Nothing changed anywhere: one read of the record each time, nothing rewritten.
        QTest::qWait(200);
        requests.paths.clear();
        const QByteArray before = fileState(prefs);
        QTest::qWait(int(interval.count()) * 4);
        QVERIFY2(requests.paths.size() >= 2, qPrintable(requests.paths.join(u',')));
        const QString record = goalDocumentPath(accountId(), AppHarness::systemToday());
        for (const QString &path : std::as_const(requests.paths))
            QCOMPARE(path, record);
        QCOMPARE(fileState(prefs), before);

        QVERIFY(recordElsewhere(
            accountId(), {{QStringLiteral("Read"), true}, {QStringLiteral("Stretch"), false}}));
        QTRY_COMPARE_WITH_TIMEOUT(ui.text(QStringLiteral("goalLine")),
                                  QStringLiteral("Goals Not Yet Complete."), followTimeout);
        QTRY_COMPARE_WITH_TIMEOUT(m_cli->sandbox().hosts(), Sandbox::hostsWith(m_list),
                                  followTimeout);
        QVERIFY(!m_app->services->dailyGoals().allDone());
        QCOMPARE(ui.findVisible(QStringLiteral("unblockButton")).size(), 0);

        QVERIFY(recordElsewhere(
            accountId(), {{QStringLiteral("Read"), true}, {QStringLiteral("Stretch"), true}}));
        QTRY_COMPARE_WITH_TIMEOUT(ui.text(QStringLiteral("goalLine")),
                                  QStringLiteral("Goals Complete!"), followTimeout);
        QTRY_VERIFY_WITH_TIMEOUT(m_app->services->dailyGoals().allDone(), followTimeout);
        QTRY_COMPARE_WITH_TIMEOUT(m_cli->sandbox().hosts(), Sandbox::baseHosts, followTimeout);

        // A goal added elsewhere: the titles moved, so the account's list is read too.
        QVERIFY(recordElsewhere(accountId(), {{QStringLiteral("Read"), true},
                                              {QStringLiteral("Stretch"), true},
                                              {QStringLiteral("Walk"), false}}));
        QTRY_COMPARE_WITH_TIMEOUT(m_app->services->dailyGoals().count(), 3, followTimeout);
        QTRY_COMPARE_WITH_TIMEOUT(ui.text(QStringLiteral("goalLine")),
                                  QStringLiteral("Goals Not Yet Complete."), followTimeout);
        QTRY_COMPARE_WITH_TIMEOUT(m_cli->sandbox().hosts(), Sandbox::hostsWith(m_list),
                                  followTimeout);
    }

    // Where a notification can carry the question, another computer's last tick does not
    // raise the administrator's prompt by itself: the list stays blocked, the notification
    // offers the unblock, and the prompt follows its click.
    void aTickElsewhereIsOfferedNotPrompted()
    {
        RecordingNotifications notifications;
        QuickDriver ui = openOnCompleteDay(std::chrono::milliseconds(300), &notifications);
        if (QTest::currentTestFailed())
            return;
        QVERIFY(recordElsewhere(
            accountId(), {{QStringLiteral("Read"), true}, {QStringLiteral("Stretch"), false}}));
        QTRY_COMPARE_WITH_TIMEOUT(m_cli->sandbox().hosts(), Sandbox::hostsWith(m_list),
                                  followTimeout);
        QTRY_VERIFY_WITH_TIMEOUT(!m_app->services->dailyCycle().running(), followTimeout);
        notifications.posted.clear();

        QVERIFY(recordElsewhere(
            accountId(), {{QStringLiteral("Read"), true}, {QStringLiteral("Stretch"), true}}));
        QTRY_COMPARE_WITH_TIMEOUT(ui.text(QStringLiteral("goalLine")),
                                  QStringLiteral("Goals Complete!"), followTimeout);
        const auto offered = [&] {
            for (const RecordingNotifications::Shown &shown : std::as_const(notifications.posted))
                if (shown.notice.summary ==
                    QStringLiteral("Today's goals are done: unblock 1 site?"))
                    return shown.id;
            return quint32(0);
        };
        QTRY_VERIFY_WITH_TIMEOUT(offered() != 0, followTimeout);
        // The consenting stand-in would have unblocked, had the pass asked it.
        QCOMPARE(m_cli->sandbox().hosts(), Sandbox::hostsWith(m_list));

        notifications.choose(offered(), NoticeDecision::unblockActionKey());
        QTRY_COMPARE_WITH_TIMEOUT(m_cli->sandbox().hosts(), Sandbox::baseHosts, followTimeout);
    }

    // Regaining the focus reads the record once, and what another computer did shows.
    void focusRegainedReadsTheRecordOnce()
    {
        QuickDriver ui = openOnCompleteDay(std::chrono::hours(1));
        if (QTest::currentTestFailed())
            return;
        QQuickWindow *window = m_app->application->windows().first();
        QWindow other;
        other.resize(50, 50);
        const auto focusElsewhereAndBack = [&] {
            other.show();
            other.requestActivate();
            QTRY_COMPARE(QGuiApplication::focusWindow(), &other);
            window->requestActivate();
            QTRY_COMPARE(QGuiApplication::focusWindow(), window);
        };
        window->requestActivate();
        QTRY_COMPARE(QGuiApplication::focusWindow(), window);
        QTest::qWait(300);

        DocumentRequests requests(m_app->services->network());
        focusElsewhereAndBack();
        QTRY_COMPARE(requests.paths.size(), 1);
        QTest::qWait(500);
        QCOMPARE(requests.paths,
                 QStringList{goalDocumentPath(accountId(), AppHarness::systemToday())});

        QVERIFY(recordElsewhere(
            accountId(), {{QStringLiteral("Read"), true}, {QStringLiteral("Stretch"), false}}));
        focusElsewhereAndBack();
        QTRY_COMPARE_WITH_TIMEOUT(ui.text(QStringLiteral("goalLine")),
                                  QStringLiteral("Goals Not Yet Complete."), followTimeout);
        QTRY_COMPARE_WITH_TIMEOUT(m_cli->sandbox().hosts(), Sandbox::hostsWith(m_list),
                                  followTimeout);
    }

    // A listing from the terminal after an untick elsewhere shows it, and the open window
    // (which would wait for its next read) follows at once.
    void aListingBringsTheWindowAlong()
    {
        QuickDriver ui = openOnCompleteDay(std::chrono::hours(1));
        if (QTest::currentTestFailed())
            return;
        QVERIFY(recordElsewhere(
            accountId(), {{QStringLiteral("Read"), true}, {QStringLiteral("Stretch"), false}}));
        const CommandRun listing = command({QStringLiteral("goals")});
        QCOMPARE(listing.exitCode, 0);
        QVERIFY2(listing.out.contains(QByteArray("2. [ ] Stretch")),
                 listing.out.join('|').constData());
        QTRY_COMPARE_WITH_TIMEOUT(ui.text(QStringLiteral("goalLine")),
                                  QStringLiteral("Goals Not Yet Complete."), followTimeout);
        QTRY_COMPARE_WITH_TIMEOUT(m_cli->sandbox().hosts(), Sandbox::hostsWith(m_list),
                                  followTimeout);

        // A listing with nothing new leaves the preferences, and so the window, alone.
        QTRY_VERIFY_WITH_TIMEOUT(!m_app->services->dailyCycle().running(), followTimeout);
        QTest::qWait(500);
        const QByteArray before = fileState(m_app->services->preferences().filePath());
        QCOMPARE(command({QStringLiteral("goals")}).exitCode, 0);
        QCOMPARE(fileState(m_app->services->preferences().filePath()), before);
    }
};

QTEST_MAIN(TestFollowingChanges)
#include "tst_followingchanges.moc"
