#include "CompletionProbe.h"
#include "StandInPrograms.h"
#include "StdoutCapture.h"
#include "blocking/AdminShellRunner.h"

#include <QElapsedTimer>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>

class TestAdminShellRunner : public QObject
{
    Q_OBJECT

private:
    // Shared by all tests and removed with the object, so file names made in it must not clash
    // between rows.
    QTemporaryDir m_dir;

    // Runs one command line and waits for its report.
    RunReport run(const QString &elevation, const QString &commandLine)
    {
        // The runner is a temporary that dies when the lambda returns, so every test using run()
        // also relies on the outcome arriving without it.
        return RunReport::of(
            [&] { return AdminShellRunner(elevation).runAdminShellScript(commandLine); }, 60000);
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Points QStandardPaths at test locations, away from the user's own settings and data.
        QStandardPaths::setTestModeEnabled(true);
        // A failure here makes Qt Test skip all the tests, which need this directory.
        QVERIFY(m_dir.isValid());
    }

    void successLineCarriesTheOutput_data()
    {
        QTest::addColumn<bool>("elevated");
        QTest::addColumn<QString>("commandLine");
        QTest::addColumn<QString>("line");
        // Three cases in two modes give six rows, named such as "direct, silent".
        for (const bool elevated : {false, true}) {
            const char *how = elevated ? "elevated" : "direct";
            QTest::addRow("%s, silent", how) << elevated << QStringLiteral(":") << "Success: ";
            // The shell prints two spaces, "hello" and two newlines; the expected line shows that
            // both ends are trimmed.
            QTest::addRow("%s, output", how)
                << elevated << QStringLiteral("printf '  hello\\n\\n'") << "Success: hello";
            // An empty command line counts as a success, and the space after the colon stays.
            QTest::addRow("%s, no command", how) << elevated << QString() << "Success: ";
        }
    }

    void successLineCarriesTheOutput()
    {
        QFETCH(bool, elevated);
        QFETCH(QString, commandLine);
        QFETCH(QString, line);
        const RunReport r =
            run(elevated ? StandInPrograms::consenting(m_dir.path()) : QString(), commandLine);
        QVERIFY2(r.ended && r.onMainThread, qPrintable(r.describe()));
        QVERIFY(r.result.ok);
        QCOMPARE(r.result.error, QString());
        // Comparing the whole list also catches a second or stray line.
        QCOMPARE(r.lines, QStringList{line});
    }

    void failureGivesOneLineReason_data()
    {
        QTest::addColumn<bool>("elevated");
        QTest::addColumn<QString>("commandLine");
        QTest::addColumn<QStringList>("present");
        QTest::addColumn<QStringList>("absent");
        QTest::newRow("status and error text")
            << true << QStringLiteral("printf 'bad thing\\n' >&2; exit 37")
            << QStringList{"37", "bad thing"} << QStringList();
        QTest::newRow("several error lines")
            << true << QStringLiteral("printf 'first\\n\\n  second  \\n' >&2; exit 2")
            << QStringList{"first", "second"} << QStringList();
        // The shell kills itself here, so there is no exit status of its own to report.
        QTest::newRow("ended by a signal")
            << true << QStringLiteral("kill -KILL $$") << QStringList{"signal"} << QStringList();
        // Only the elevation program's own 126 and 127 mean a refusal.
        QTest::newRow("direct, command not found")
            << false << QStringLiteral("no-such-command-tarnwick") << QStringList{"127"}
            << QStringList{"consent"};
        QTest::newRow("direct, status 126")
            << false << QStringLiteral("exit 126") << QStringList{"126"} << QStringList{"consent"};
    }

    void failureGivesOneLineReason()
    {
        QFETCH(bool, elevated);
        QFETCH(QString, commandLine);
        QFETCH(QStringList, present);
        QFETCH(QStringList, absent);
        const RunReport r =
            run(elevated ? StandInPrograms::consenting(m_dir.path()) : QString(), commandLine);
        QVERIFY2(r.failedWithError(), qPrintable(r.describe()));
        for (const QString &text : present)
            QVERIFY2(r.result.error.contains(text), qPrintable(r.describe()));
        for (const QString &text : absent)
            QVERIFY2(!r.result.error.contains(text), qPrintable(r.describe()));
    }

    void refusedConsentRunsNothing_data()
    {
        QTest::addColumn<int>("exitCode");
        QTest::newRow("dismissed") << 126;
        QTest::newRow("not authorised") << 127;
    }

    void refusedConsentRunsNothing()
    {
        QFETCH(int, exitCode);
        // The code is part of the name (ran-126, ran-127), so one row can't find the other's
        // marker.
        const QString marker = m_dir.filePath(QStringLiteral("ran-%1").arg(exitCode));
        const RunReport r = run(StandInPrograms::refusing(m_dir.path(), exitCode),
                                QStringLiteral("touch '%1'").arg(marker));
        QVERIFY2(r.failedWithError(), qPrintable(r.describe()));
        // The marker would exist only if the command had run despite the refusal.
        QVERIFY(!QFile::exists(marker));
        QVERIFY2(r.result.error.contains(QLatin1String("consent")), qPrintable(r.describe()));
        QVERIFY2(r.result.error.contains(QString::number(exitCode)), qPrintable(r.describe()));
    }

    void missingElevationProgramIsAnError()
    {
        // Nothing creates this path, so starting it must fail, and the error has to name it.
        const QString missing = m_dir.filePath(QStringLiteral("no-such-elevator"));
        const RunReport r = run(missing, QStringLiteral(":"));
        QVERIFY2(r.failedWithError(), qPrintable(r.describe()));
        QVERIFY2(r.result.error.contains(missing), qPrintable(r.describe()));
    }

    // Far beyond what fits in the arguments of one program.
    void longCommandLineGoesThroughStandardInput()
    {
        // 400 * 1024 is 409600 characters, about three times the 131072 bytes Linux usually allows
        // for one argument.
        const QString filler(400 * 1024, QLatin1Char('x'));
        // The colon command ignores the filler, so "done" alone is printed, which proves that the
        // end of the script arrived too.
        const RunReport r = run(StandInPrograms::consenting(m_dir.path()),
                                QStringLiteral(": '%1'; printf '%s\\n' \"done\"").arg(filler));
        QVERIFY2(r.ended && r.result.ok, qPrintable(r.describe()));
        QCOMPARE(r.lines, QStringList{QStringLiteral("Success: done")});
    }

    void callerNeverWaitsForTheRun()
    {
        int ticks = 0;
        QTimer ticker;
        connect(&ticker, &QTimer::timeout, this, [&] { ++ticks; });
        // Ticks need a running event loop on this thread: one second at 20 ms gives about 50, and
        // the check for 10 leaves room for a slow machine.
        ticker.start(20);
        StdoutCapture capture;
        QElapsedTimer clock;
        clock.start();
        std::unique_ptr<TaskProbe<HostsRunResult>> probe;
        {
            // The runner may go away before the run ends; the outcome still comes.
            auto runner = std::make_unique<AdminShellRunner>(QString());
            probe = std::make_unique<TaskProbe<HostsRunResult>>(
                runner->runAdminShellScript(QStringLiteral("sleep 1")));
        }
        // Read after the block, so it covers the runner's destructor as well; waiting for the
        // sleep in either place would take at least 1000 ms and break the 500 ms limit.
        const qint64 returnedAfter = clock.elapsed();
        QVERIFY(!probe->ended());
        QVERIFY(probe->wait(60000));
        const QStringList lines = capture.finish();
        QVERIFY2(returnedAfter < 500, qPrintable(QString::number(returnedAfter)));
        QVERIFY2(ticks >= 10, qPrintable(QString::number(ticks)));
        QVERIFY(probe->endedOnMainThread());
        QVERIFY(probe->result().ok);
        QCOMPARE(lines, QStringList{QStringLiteral("Success: ")});
    }
};

QTEST_GUILESS_MAIN(TestAdminShellRunner)
#include "tst_adminshellrunner.moc"
