// SPDX-FileCopyrightText: 2027 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "AppHarness.h"
#include "NotificationServer.h"
#include "PrivateSessionBus.h"
#include "app/UnblockOffer.h"
#include "goals/GoalOutbox.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using AppHarness::dayOffset;

// The real `tarnwick --check` as the background timer runs it, on a session bus of its own
// with a real notification server (dunst) and an unlocked keyring, against the emulators,
// with the administrator prompt's stand-in that consents and counts.
class TestNotifications : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_processRuntime;
    QTemporaryDir m_keyringData;
    std::unique_ptr<PrivateSessionBus> m_bus;
    QProcess m_keyring;
    std::unique_ptr<CommandLineSandbox> m_cli;
    std::unique_ptr<NotificationServer> m_server;
    const QStringList m_list{QStringLiteral("news.example"), QStringLiteral("video.example")};

    QDBusConnection bus() const
    {
        return QDBusConnection::connectToBus(m_bus->address(), QStringLiteral("test-probe"));
    }
    // The unique name of the process that waits with the offer; empty while none does.
    QString offerOwner() const
    {
        QDBusConnection probe = bus();
        const QDBusReply<QString> owner = probe.interface()->serviceOwner(UnblockOffer::busName());
        return owner.isValid() ? owner.value() : QString();
    }

    CommandRun check() const { return m_cli->run({QStringLiteral("--check")}); }

    // Today complete, the list blocked since yesterday.
    void completeWithTheListBlocked()
    {
        QVERIFY(m_cli->signUp(QStringLiteral("notify")));
        QVERIFY(AppHarness::recordGoals(m_cli->accountId(), true));
        m_cli->sandbox().store(m_list, BlockList::storageKey());
        m_cli->sandbox().store(true, DailyCycle::listBlockedKey());
        m_cli->sandbox().store(dayOffset(-1), DailyCycle::lastBlockedDateKey());
        m_cli->sandbox().store(dayOffset(-1), DailyCycle::lastUnblockDateKey());
        QVERIFY(m_cli->writeHosts(Sandbox::hostsWith(m_list)));
    }

    bool startServer()
    {
        m_server = std::make_unique<NotificationServer>(m_bus->address());
        if (!m_server->isRunning())
            qWarning("%s", qPrintable(m_server->error()));
        return m_server->isRunning();
    }

private Q_SLOTS:
    void initTestCase()
    {
        TARNWICK_START_COMMAND_TESTS(m_processRuntime);
        // Everything of this test, the program's runs and the keyring included, on its own
        // bus: no other test's program meets a notification server.
        m_bus = std::make_unique<PrivateSessionBus>();
        QVERIFY(!m_bus->address().isEmpty());
        qputenv("DBUS_SESSION_BUS_ADDRESS", m_bus->address().toUtf8());
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_DATA_HOME"), m_keyringData.path());
        m_keyring.setProcessEnvironment(environment);
        m_keyring.start(QStringLiteral("gnome-keyring-daemon"),
                        {QStringLiteral("--unlock"), QStringLiteral("--components=secrets")});
        QVERIFY(m_keyring.waitForStarted());
        m_keyring.write("tarnwick-test");
        m_keyring.closeWriteChannel();
        QVERIFY(m_keyring.waitForFinished(15000));
        QDBusConnection probe = bus();
        QTRY_VERIFY_WITH_TIMEOUT(
            probe.interface()->isServiceRegistered(QStringLiteral("org.freedesktop.secrets")),
            15000);
    }

    void init()
    {
        m_cli = std::make_unique<CommandLineSandbox>(QStringLiteral(TARNWICK_BINARY));
        QVERIFY(m_cli->isValid());
    }

    void cleanup()
    {
        // An offer left waiting ends with its notification.
        if (m_server)
            m_server->closeAll();
        QTRY_VERIFY_WITH_TIMEOUT(offerOwner().isEmpty(), 15000);
        m_server.reset();
        m_cli.reset();
    }

    // With a notification service, the check leaves the list blocked and ends; the offer it
    // left behind waits for the user, and the user's click runs the unblock, through the
    // administrator's prompt.
    void theCheckOffersAndTheClickUnblocks()
    {
        completeWithTheListBlocked();
        QVERIFY(startServer());

        const CommandRun run = check();
        QCOMPARE(run.err, QList<QByteArray>());
        QCOMPARE(run.exitCode, 0);
        QVERIFY(run.out.contains("The unblock waits for the user to ask for it."));
        QCOMPARE(m_cli->sandbox().hosts(), Sandbox::hostsWith(m_list));
        QCOMPARE(m_cli->elevations(), 0);

        // The check has ended; the offer waits.
        QTRY_VERIFY_WITH_TIMEOUT(m_server->arrived().size() == 1 && m_server->arrived()[0].id != 0,
                                 15000);
        const NotificationServer::Arrived offer = m_server->arrived().first();
        QCOMPARE(offer.summary, QStringLiteral("Today's goals are done: unblock 2 sites?"));
        QCOMPARE(offer.actions,
                 (QStringList{QStringLiteral("unblock"), QStringLiteral("Unblock")}));
        QCOMPARE(offer.desktopEntry, QStringLiteral("app.tarnwick.Tarnwick"));
        QCOMPARE(offer.sender, offerOwner());
        QCOMPARE(m_server->displayed(), 1);
        QCOMPARE(m_cli->sandbox().hosts(), Sandbox::hostsWith(m_list));

        QVERIFY(m_server->invokeAction());
        QTRY_COMPARE_WITH_TIMEOUT(m_cli->sandbox().hosts(), Sandbox::baseHosts, 30000);
        QCOMPARE(m_cli->elevations(), 1);
        QTRY_VERIFY_WITH_TIMEOUT(offerOwner().isEmpty(), 15000);
        QCOMPARE(m_cli->stored(DailyCycle::lastUnblockDateKey()), dayOffset(0));

        // Unblocked: the next check has nothing to say and asks no one.
        const CommandRun after = check();
        QCOMPARE(after.exitCode, 0);
        QCOMPARE(m_cli->elevations(), 1);
        QCOMPARE(m_server->arrived().size(), 1);
    }

    // A check with nothing new says nothing and leaves the offer waiting; a changed fact (a
    // site added) replaces the notification, and the newer offer takes over from the older.
    void nothingNewSaysNothingAndAChangeReplaces()
    {
        completeWithTheListBlocked();
        QVERIFY(startServer());
        QCOMPARE(check().exitCode, 0);
        QTRY_VERIFY_WITH_TIMEOUT(!offerOwner().isEmpty() && m_server->arrived().size() == 1 &&
                                     m_server->arrived()[0].id != 0,
                                 15000);
        const QString firstOffer = offerOwner();
        const quint32 id = m_server->arrived().first().id;

        QCOMPARE(check().exitCode, 0);
        QTest::qWait(500);
        QCOMPARE(m_server->arrived().size(), 1);
        QCOMPARE(offerOwner(), firstOffer);

        const QStringList longer = m_list + QStringList{QStringLiteral("chat.example")};
        m_cli->sandbox().store(longer, BlockList::storageKey());
        QVERIFY(m_cli->writeHosts(Sandbox::hostsWith(longer)));
        QCOMPARE(check().exitCode, 0);
        QTRY_VERIFY_WITH_TIMEOUT(m_server->arrived().size() == 2 && m_server->arrived()[1].id != 0,
                                 15000);
        const NotificationServer::Arrived replaced = m_server->arrived().at(1);
        QCOMPARE(replaced.summary, QStringLiteral("Today's goals are done: unblock 3 sites?"));
        QCOMPARE(replaced.replaces, id);
        QCOMPARE(replaced.id, id);
        QCOMPARE(m_server->displayed(), 1);
        QTRY_VERIFY(offerOwner() == replaced.sender && replaced.sender != firstOffer);
        QCOMPARE(m_cli->elevations(), 0);
    }

    // A list unblocked for a day whose goals are no longer complete (unticked on another
    // computer) or for yesterday is blocked again with a word saying why, once.
    void blockedAgainSaysWhy_data()
    {
        QTest::addColumn<int>("unblockedDay");
        QTest::addColumn<QString>("body");
        QTest::newRow("a goal unticked on another computer")
            << 0
            << QStringLiteral("Today's goals are no longer all done: a goal was unticked or "
                              "added on another computer.");
        QTest::newRow("a new day") << -1
                                   << QStringLiteral("A new day has begun: the sites stay blocked "
                                                     "until today's goals are done.");
    }
    void blockedAgainSaysWhy()
    {
        QFETCH(int, unblockedDay);
        QFETCH(QString, body);
        QVERIFY(m_cli->signUp(QStringLiteral("notify")));
        QVERIFY(AppHarness::recordGoals(m_cli->accountId(), false));
        m_cli->sandbox().store(m_list, BlockList::storageKey());
        m_cli->sandbox().store(false, DailyCycle::listBlockedKey());
        m_cli->sandbox().store(dayOffset(unblockedDay), DailyCycle::lastUnblockDateKey());
        m_cli->sandbox().store(dayOffset(-1), DailyCycle::lastBlockedDateKey());
        QVERIFY(startServer());

        const CommandRun run = check();
        QCOMPARE(run.err, QList<QByteArray>());
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(m_cli->sandbox().hosts(), Sandbox::hostsWith(m_list));
        QTRY_VERIFY_WITH_TIMEOUT(m_server->arrived().size() == 1 && m_server->arrived()[0].id != 0,
                                 15000);
        const NotificationServer::Arrived said = m_server->arrived().first();
        QCOMPARE(said.summary, QStringLiteral("2 sites blocked again"));
        QCOMPARE(said.body, body);
        QCOMPARE(said.actions, QStringList());

        QCOMPARE(check().exitCode, 0);
        QTest::qWait(500);
        QCOMPARE(m_server->arrived().size(), 1);
    }

    // A tick kept on this computer that the check cannot save (no server answers) is said
    // once, with why; the next check with the same failure says nothing.
    void aTickThatCannotBeSavedIsSaidOnce()
    {
        QVERIFY(m_cli->signUp(QStringLiteral("notify")));
        m_cli->sandbox().store(m_list, BlockList::storageKey());
        {
            JsonPreferencesStore preferences(m_cli->sandbox().preferencesPath());
            GoalOutbox outbox(&preferences);
            QVERIFY(
                outbox.add({m_cli->accountId(), AppHarness::systemToday(),
                            GoalChange{GoalChange::Kind::SetDone, QStringLiteral("Read"), true}}));
        }
        m_cli->sandbox().writeConfig(
            {{QStringLiteral("firestoreEndpoint"),
              QStringLiteral("http://127.0.0.1:%1/v1").arg(AppHarness::closedPort())}});
        QVERIFY(startServer());

        QCOMPARE(check().exitCode, 1);
        QTRY_VERIFY_WITH_TIMEOUT(m_server->arrived().size() == 1 && m_server->arrived()[0].id != 0,
                                 15000);
        const NotificationServer::Arrived said = m_server->arrived().first();
        QCOMPARE(said.summary, QStringLiteral("A change could not be saved"));
        QVERIFY2(
            said.body.startsWith(QStringLiteral("A tick kept on this computer is not saved yet: ")),
            qPrintable(said.body));
        QCOMPARE(said.actions, QStringList());

        QCOMPARE(check().exitCode, 1);
        QTest::qWait(500);
        QCOMPARE(m_server->arrived().size(), 1);
    }

    // No notification server: the check unblocks as it always did, through the prompt.
    void withoutAServerTheCheckUnblocks()
    {
        completeWithTheListBlocked();
        const CommandRun run = check();
        QCOMPARE(run.err, QList<QByteArray>());
        QCOMPARE(run.exitCode, 0);
        QVERIFY(run.out.contains("All websites unblocked."));
        QCOMPARE(m_cli->sandbox().hosts(), Sandbox::baseHosts);
        QCOMPARE(m_cli->elevations(), 1);
        QVERIFY(offerOwner().isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestNotifications)
#include "tst_notifications.moc"
