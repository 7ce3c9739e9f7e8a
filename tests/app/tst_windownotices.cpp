// SPDX-FileCopyrightText: 2027 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "AppHarness.h"
#include "RecordingNotifications.h"

#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

#include <memory>

Q_IMPORT_QML_PLUGIN(TarnwickPlugin)

// A window's notifications over the real services and the emulators, with a notification
// service that records: an unblock the administrator's prompt did not get is offered, and
// the offer's Unblock runs the window's own pass, with the prompt again.
class TestWindowNotices : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    QTemporaryDir m_runtime;
    const QStringList m_list{QStringLiteral("news.example"), QStringLiteral("video.example")};

private Q_SLOTS:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        QVERIFY(m_runtime.isValid());
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_runtime.path()));
        TARNWICK_REQUIRE_EMULATORS();
    }

    void aRefusedUnblockIsOfferedAndTheActionAsksAgain()
    {
        Sandbox sandbox(m_dir.path());
        HeldPrompt prompt(QDir(m_dir.path()));
        RecordingNotifications notifications;
        AppServices::Options options = sandbox.options(prompt.program());
        options.notifications = &notifications;
        options.noticesFile = m_dir.filePath(QStringLiteral("runtime/notices.json"));
        options.cycleLockPath = m_dir.filePath(QStringLiteral("cycle.lock"));
        sandbox.store(m_list, BlockList::storageKey());
        RunningApp app(options);
        QVERIFY(app.signUp(EmulatorSupport::uniqueEmail(QStringLiteral("windownotices"))));
        QVERIFY(AppHarness::recordGoals(app.accountId(), true));
        QFile hosts(sandbox.hostsPath());
        QVERIFY(hosts.open(QIODevice::WriteOnly | QIODevice::Truncate));
        hosts.write(Sandbox::hostsWith(m_list));
        hosts.close();
        sandbox.store(true, DailyCycle::listBlockedKey());

        QVERIFY(app.openWindow());
        // The window's own pass asks at once; the user says no.
        QVERIFY(prompt.answer(false));
        QTRY_VERIFY_WITH_TIMEOUT(notifications.posted.size() == 1, 15000);
        const RecordingNotifications::Shown offer = notifications.posted.first();
        QCOMPARE(offer.notice.summary, QStringLiteral("Today's goals are done: unblock 2 sites?"));
        QVERIFY(notifications.listening);
        QCOMPARE(sandbox.hosts(), Sandbox::hostsWith(m_list));

        // Unblock on the notification: the prompt again, and this time yes.
        notifications.choose(offer.id, NoticeDecision::unblockActionKey());
        QVERIFY(prompt.answer(true));
        QTRY_COMPARE_WITH_TIMEOUT(sandbox.hosts(), Sandbox::baseHosts, 15000);
        // What it offered is done: taken away, and said no more.
        QTRY_COMPARE_WITH_TIMEOUT(notifications.closedIds, QList<quint32>{offer.id}, 15000);
        QCOMPARE(notifications.posted.size(), 1);
        prompt.release();
    }
};

QTEST_MAIN(TestWindowNotices)
#include "tst_windownotices.moc"
