// SPDX-FileCopyrightText: 2026 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "goals/CycleLock.h"

#include <QCoroTask>
#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <chrono>
#include <memory>
#include <optional>
#include <vector>

using namespace std::chrono_literals;

namespace {

// An acquire that runs on while the test goes on; its answer once it has one.
struct Attempt
{
    std::optional<bool> answer;

    void start(CycleLock &lock)
    {
        [](CycleLock &lock, Attempt &self) -> QCoro::Task<void> {
            self.answer = co_await lock.acquire();
        }(lock, *this);
    }
};

} // namespace

// Daily passes of different processes one at a time, through flock. Two CycleLock objects
// on one path hold separate open file descriptions, which conflict like two processes.
class TestCycleLock : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    QString path() const { return m_dir.filePath(QStringLiteral("run/tarnwick-cycle.lock")); }

private Q_SLOTS:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        QVERIFY(m_dir.isValid());
    }

    void aSecondHolderWaitsUntilTheFirstReleases()
    {
        CycleLock window(path());
        CycleLock check(path());
        QVERIFY(QCoro::waitFor(window.acquire()));
        QVERIFY(window.held());

        Attempt waiting;
        waiting.start(check);
        QTest::qWait(600);
        QVERIFY(!waiting.answer);
        QVERIFY(!check.held());

        window.release();
        QTRY_COMPARE(waiting.answer, std::optional<bool>(true));
        QVERIFY(check.held());
        // And now the first one waits in turn.
        Attempt again;
        again.start(window);
        QTest::qWait(400);
        QVERIFY(!again.answer);
        check.release();
        QTRY_COMPARE(again.answer, std::optional<bool>(true));
        window.release();
    }

    // The application shuts down while a pass waits for another process's hold: the wait
    // ends on its next turn without touching the lock that is gone.
    void aWaitOutlivesItsLock()
    {
        CycleLock window(path());
        QVERIFY(QCoro::waitFor(window.acquire()));
        Attempt waiting;
        {
            CycleLock check(path());
            waiting.start(check);
            QTest::qWait(100);
            QVERIFY(!waiting.answer);
            // Its heap memory scribbled over, as after the rest of the application went.
        }
        std::vector<std::unique_ptr<QString>> reuse;
        for (int i = 0; i < 64; ++i)
            reuse.push_back(std::make_unique<QString>(QStringLiteral("x").repeated(40)));
        QTRY_COMPARE(waiting.answer, std::optional<bool>(false));
        window.release();
    }

    // Passes of one process share the hold; only the last release lets others in.
    void holdsOfOneProcessNest()
    {
        CycleLock window(path());
        CycleLock check(path(), 300ms);
        QVERIFY(QCoro::waitFor(window.acquire()));
        QVERIFY(QCoro::waitFor(window.acquire()));
        window.release();
        QVERIFY(window.held());
        QVERIFY(!QCoro::waitFor(check.acquire()));

        window.release();
        QVERIFY(!window.held());
        QVERIFY(QCoro::waitFor(check.acquire()));
        check.release();
    }

    void givesUpAfterItsPatience()
    {
        CycleLock window(path());
        CycleLock check(path(), 500ms);
        QVERIFY(QCoro::waitFor(window.acquire()));
        QElapsedTimer waited;
        waited.start();
        QCOMPARE(QCoro::waitFor(check.acquire()), false);
        QVERIFY(waited.elapsed() >= 450);
        QVERIFY(!check.held());
        window.release();
    }

    // Another program holding the same file (util-linux flock takes the same kind of
    // lock) keeps this process waiting, and its exit lets go.
    void anotherProcessHoldsIt()
    {
        const QString flock = QStandardPaths::findExecutable(QStringLiteral("flock"));
        if (flock.isEmpty())
            QSKIP("util-linux flock is not installed");
        QVERIFY(QDir().mkpath(QFileInfo(path()).absolutePath()));
        QProcess holder;
        holder.start(flock, {QStringLiteral("--exclusive"), path(), QStringLiteral("sh"),
                             QStringLiteral("-c"), QStringLiteral("echo held; sleep 1")});
        QVERIFY(holder.waitForReadyRead(5000));
        QCOMPARE(holder.readAllStandardOutput(), QByteArray("held\n"));

        CycleLock check(path());
        Attempt waiting;
        waiting.start(check);
        QTest::qWait(300);
        QVERIFY(!waiting.answer);
        QVERIFY(holder.waitForFinished(5000));
        QTRY_COMPARE(waiting.answer, std::optional<bool>(true));
        check.release();
    }
};

QTEST_GUILESS_MAIN(TestCycleLock)
#include "tst_cyclelock.moc"
