// SPDX-FileCopyrightText: 2026 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "../blocking/CompletionProbe.h"
#include "PrivateSessionBus.h"
#include "SecretServiceStandIn.h"
#include "storage/KeychainSecretStore.h"

#include <QElapsedTimer>
#include <QTest>
#include <QTimer>

#include <memory>

using namespace std::chrono_literals;
using Status = SecretStore::Result::Status;

namespace {

Status readStatus(KeychainSecretStore &store)
{
    return QCoro::waitFor(store.read(QStringLiteral("session"))).status;
}

} // namespace

// The real store, QtKeychain and libsecret, against a Secret Service stand-in on a bus of
// the test's own that holds its calls until told to answer.
class TestKeychainSecretStore : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<PrivateSessionBus> m_bus;
    // Registered once: libsecret keeps its first connection to the bus for the process.
    std::unique_ptr<SecretServiceStandIn> m_keyring;

private Q_SLOTS:
    void initTestCase()
    {
        m_bus = std::make_unique<PrivateSessionBus>();
        QVERIFY(!m_bus->address().isEmpty());
        // Before anything in this process reaches for the session bus.
        qputenv("DBUS_SESSION_BUS_ADDRESS", m_bus->address().toUtf8());
        m_keyring = std::make_unique<SecretServiceStandIn>();
        QVERIFY(m_keyring->registerOn(m_bus->address()));
    }

    void init()
    {
        m_keyring->setAnswering(false);
        m_keyring->setPromptsDismissed(false);
    }

    // The user cancels the keyring's prompt: a write that needed the default keyring made
    // says so (nothing was kept); a read that needed the keyring unlocked finds nothing.
    void aCancelledPromptIsTold_data()
    {
        QTest::addColumn<bool>("write");
        QTest::addColumn<Status>("status");
        QTest::newRow("write, making the keyring cancelled") << true << Status::Cancelled;
        QTest::newRow("read, unlocking cancelled") << false << Status::NotFound;
    }
    void aCancelledPromptIsTold()
    {
        QFETCH(bool, write);
        QFETCH(Status, status);
        m_keyring->setPromptsDismissed(true);
        KeychainSecretStore store(QStringLiteral("tarnwick-test"), 5000ms);
        const int calls = m_keyring->calls();
        const SecretStore::Result result =
            QCoro::waitFor(write ? store.write(QStringLiteral("session"), QStringLiteral("v"))
                                 : store.read(QStringLiteral("session")));
        QCOMPARE(result.status, status);
        QVERIFY(m_keyring->calls() > calls);
    }

    // A call the keyring leaves waiting ends at the time limit; the calls after it end at
    // once while it waits, and reach the keyring again once it has ended.
    void aCallWithoutAnAnswerEndsAtTheTimeLimit()
    {
        KeychainSecretStore store(QStringLiteral("tarnwick-test"), 300ms);
        QElapsedTimer clock;
        clock.start();
        TaskProbe<SecretStore::Result> first(store.read(QStringLiteral("session")));
        QVERIFY(first.wait(5000));
        QCOMPARE(first.result().status, Status::NoAnswer);
        QCOMPARE(first.result().errorString,
                 QStringLiteral("the keyring did not answer within 0.3 seconds"));
        // Qt's coarse timers may fire up to 5% early.
        QVERIFY2(clock.elapsed() >= 285 && clock.elapsed() < 1500,
                 qPrintable(QString::number(clock.elapsed())));
        QVERIFY(m_keyring->calls() > 0);

        clock.restart();
        const int calls = m_keyring->calls();
        TaskProbe<SecretStore::Result> read(store.read(QStringLiteral("google")));
        TaskProbe<SecretStore::Result> write(store.write(QStringLiteral("s"), QStringLiteral("v")));
        TaskProbe<SecretStore::Result> remove(store.remove(QStringLiteral("s")));
        for (TaskProbe<SecretStore::Result> *later : {&read, &write, &remove}) {
            QVERIFY(later->wait(1000));
            QCOMPARE(later->result().status, Status::NoAnswer);
        }
        QVERIFY2(clock.elapsed() < 300, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(m_keyring->calls(), calls);

        // The late answer ends the waiting call, and the job with it: nothing of it is
        // left to call back into.
        m_keyring->setAnswering(true);
        QTRY_COMPARE_WITH_TIMEOUT(readStatus(store), Status::Failed, 5000);
        QVERIFY(m_keyring->calls() > calls);
    }

    // Without a limit (a window) the store waits for the keyring as long as it takes.
    void withoutALimitTheStoreWaitsForTheAnswer()
    {
        KeychainSecretStore store(QStringLiteral("tarnwick-test"));
        QTimer::singleShot(1500ms, m_keyring.get(), [this] { m_keyring->setAnswering(true); });
        QElapsedTimer clock;
        clock.start();
        QCOMPARE(readStatus(store), Status::Failed);
        QVERIFY2(clock.elapsed() >= 1425, qPrintable(QString::number(clock.elapsed())));
    }
};

QTEST_GUILESS_MAIN(TestKeychainSecretStore)
#include "tst_keychainsecretstore.moc"
