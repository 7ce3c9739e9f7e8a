// SPDX-FileCopyrightText: 2026 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "AppHarness.h"
#include "goals/CycleLock.h"

#include <QFileInfo>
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

} // namespace

// An open window while the real program changes the same computer's state from a
// terminal: the window shows each change on its own, and no button of it acts on a state
// that is no longer true.
class TestFollowingChanges : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_processRuntime;
    std::unique_ptr<CommandLineSandbox> m_cli;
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

private Q_SLOTS:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        QVERIFY(m_processRuntime.isValid());
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_processRuntime.path()));
        TARNWICK_REQUIRE_EMULATORS();
    }

    void init()
    {
        m_cli = std::make_unique<CommandLineSandbox>(QStringLiteral(TARNWICK_BINARY));
        QVERIFY(m_cli->isValid());
        m_cli->sandbox().store(m_list, BlockList::storageKey());
        QVERIFY(m_cli->signUp(QStringLiteral("follow")));
        QCOMPARE(command({QStringLiteral("goals"), QStringLiteral("add"), QStringLiteral("Read")})
                     .exitCode,
                 0);
    }

    void cleanup()
    {
        m_app.reset();
        m_cli.reset();
    }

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
};

QTEST_MAIN(TestFollowingChanges)
#include "tst_followingchanges.moc"
