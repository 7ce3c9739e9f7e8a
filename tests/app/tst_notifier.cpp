// SPDX-FileCopyrightText: 2027 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "RecordingNotifications.h"
#include "app/Notifier.h"

#include <QCoroTask>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using Kind = NoticeDecision::Kind;

namespace {

NoticeDecision::Facts done(int sites)
{
    NoticeDecision::Facts facts;
    facts.day = QStringLiteral("2027-01-04");
    facts.sites = sites;
    facts.unblockWaits = true;
    return facts;
}

} // namespace

// Two processes' notifiers over one memory file (a window and a check), each with its own
// view of the service: what one said, the other does not say again; a changed fact
// replaces the notification; only the offer this process posted answers its action.
class TestNotifier : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    QString memoryPath() const { return m_dir.filePath(QStringLiteral("runtime/notices.json")); }

private Q_SLOTS:
    void init() { QFile::remove(memoryPath()); }

    void oneProcessSaysItAndTheOtherDoesNot()
    {
        RecordingNotifications windowService;
        RecordingNotifications checkService;
        NoticeMemory windowMemory(memoryPath());
        NoticeMemory checkMemory(memoryPath());
        Notifier window(&windowService, &windowMemory);
        Notifier check(&checkService, &checkMemory);

        QCOMPARE(QCoro::waitFor(window.tell(done(12), Notifier::Offer::Here)), false);
        QCOMPARE(windowService.posted.size(), 1);
        QVERIFY(windowService.listening);
        QCOMPARE(windowService.posted[0].notice.actions,
                 (QStringList{QStringLiteral("unblock"), QStringLiteral("Unblock")}));

        // The check finds it said: no offer of its own.
        QCOMPARE(QCoro::waitFor(check.tell(done(12), Notifier::Offer::Elsewhere)), false);
        QCOMPARE(checkService.posted.size(), 0);

        // A site more: new, and it replaces the window's notification.
        QCOMPARE(QCoro::waitFor(check.tell(done(13), Notifier::Offer::Elsewhere)), true);
        QCOMPARE(QCoro::waitFor(check.postOffer(13)), windowService.posted[0].id);
        QCOMPARE(checkService.posted.size(), 1);
        QCOMPARE(checkService.posted[0].notice.replaces, windowService.posted[0].id);
        QCOMPARE(checkService.posted[0].notice.summary,
                 QStringLiteral("Today's goals are done: unblock 13 sites?"));
    }

    void onlyTheStandingOfferAnswers()
    {
        RecordingNotifications service;
        NoticeMemory memory(memoryPath());
        Notifier notifier(&service, &memory);
        QSignalSpy chosen(&notifier, &Notifier::unblockChosen);
        QCoro::waitFor(notifier.tell(done(2), Notifier::Offer::Here));
        const quint32 id = service.posted.first().id;

        service.choose(id + 1, QStringLiteral("unblock"));
        service.choose(id, QStringLiteral("default"));
        QCOMPARE(chosen.size(), 0);
        service.choose(id, QStringLiteral("unblock"));
        QCOMPARE(chosen.size(), 1);

        // Unblocked meanwhile: the offer is taken back and answers no more.
        NoticeDecision::Facts unblocked = done(2);
        unblocked.unblockWaits = false;
        QCoro::waitFor(notifier.tell(unblocked, Notifier::Offer::Here));
        QCOMPARE(service.closedIds, QList<quint32>{id});
        QCOMPARE(memory.fact(Kind::GoalsDone), QString());
        service.choose(id, QStringLiteral("unblock"));
        QCOMPARE(chosen.size(), 1);
        // ...and the same completion later in the day is offered again.
        QCoro::waitFor(notifier.tell(done(2), Notifier::Offer::Here));
        QCOMPARE(service.posted.size(), 2);
        QCOMPARE(service.posted[1].notice.replaces, id);
    }
};

QTEST_GUILESS_MAIN(TestNotifier)
#include "tst_notifier.moc"
