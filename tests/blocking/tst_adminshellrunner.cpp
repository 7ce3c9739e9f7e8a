#include "CompletionProbe.h"
#include "StandInPrograms.h"
#include "StdoutCapture.h"
#include "blocking/AdminShellRunner.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>

class TestAdminShellRunner : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;

    // Runs one command line and waits for its report.
    RunReport run(const QString &elevation, const QString &commandLine)
    {
        return RunReport::of(
            [&](BoolCompletion completion) {
                AdminShellRunner(elevation).runAdminShellScript(commandLine, std::move(completion));
            },
            60000);
    }

private Q_SLOTS:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        QVERIFY(m_dir.isValid());
    }

    void successLineCarriesTheOutput_data()
    {
        QTest::addColumn<bool>("elevated");
        QTest::addColumn<QString>("commandLine");
        QTest::addColumn<QString>("line");
        for (const bool elevated : {false, true}) {
            const char *how = elevated ? "elevated" : "direct";
            QTest::addRow("%s, silent", how) << elevated << QStringLiteral(":") << "Success: ";
            QTest::addRow("%s, output", how)
                << elevated << QStringLiteral("printf '  hello\\n\\n'") << "Success: hello";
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
        QCOMPARE(r.calls, 1);
        QVERIFY(r.onMainThread);
        QVERIFY(r.ok);
        QCOMPARE(r.lines, QStringList{line});
    }

    void failedCommandLineNamesStatusAndError()
    {
        const RunReport r = run(StandInPrograms::consenting(m_dir.path()),
                                QStringLiteral("printf 'bad thing\\n' >&2; exit 3"));
        QCOMPARE(r.calls, 1);
        QVERIFY(r.onMainThread);
        QVERIFY(!r.ok);
        QCOMPARE(r.lines.size(), 1);
        QVERIFY2(r.lines.first().startsWith(QLatin1String("Error: ")), qPrintable(r.lines.first()));
        QVERIFY2(r.lines.first().contains(QLatin1String("3")), qPrintable(r.lines.first()));
        QVERIFY2(r.lines.first().contains(QLatin1String("bad thing")), qPrintable(r.lines.first()));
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
        const QString marker = m_dir.filePath(QStringLiteral("ran-%1").arg(exitCode));
        const RunReport r = run(StandInPrograms::refusing(m_dir.path(), exitCode),
                                QStringLiteral("touch '%1'").arg(marker));
        QCOMPARE(r.calls, 1);
        QVERIFY(r.onMainThread);
        QVERIFY(!r.ok);
        QVERIFY(!QFile::exists(marker));
        QCOMPARE(r.lines.size(), 1);
        const QString &line = r.lines.first();
        QVERIFY2(line.startsWith(QLatin1String("Error: ")), qPrintable(line));
        QVERIFY2(line.contains(QLatin1String("consent")), qPrintable(line));
        QVERIFY2(line.contains(QString::number(exitCode)), qPrintable(line));
    }

    void missingElevationProgramIsAnError()
    {
        const QString missing = m_dir.filePath(QStringLiteral("no-such-elevator"));
        const RunReport r = run(missing, QStringLiteral(":"));
        QCOMPARE(r.calls, 1);
        QVERIFY(r.onMainThread);
        QVERIFY(!r.ok);
        QCOMPARE(r.lines.size(), 1);
        QVERIFY2(r.lines.first().startsWith(QLatin1String("Error: ")), qPrintable(r.lines.first()));
        QVERIFY2(r.lines.first().contains(missing), qPrintable(r.lines.first()));
    }

    // Far beyond what fits in the arguments of one program.
    void longCommandLineGoesThroughStandardInput()
    {
        const QString filler(400 * 1024, QLatin1Char('x'));
        const RunReport r = run(StandInPrograms::consenting(m_dir.path()),
                                QStringLiteral(": '%1'; printf '%s\\n' \"done\"").arg(filler));
        QCOMPARE(r.calls, 1);
        QVERIFY(r.ok);
        QCOMPARE(r.lines, QStringList{QStringLiteral("Success: done")});
    }

    void callerNeverWaitsForTheRun()
    {
        CompletionProbe probe;
        QSignalSpy spy(&probe, &CompletionProbe::completed);
        int ticks = 0;
        QTimer ticker;
        connect(&ticker, &QTimer::timeout, this, [&] { ++ticks; });
        ticker.start(20);
        StdoutCapture capture;
        QElapsedTimer clock;
        clock.start();
        {
            // The runner may go away before the run ends; the report still comes.
            auto runner = std::make_unique<AdminShellRunner>(QString());
            runner->runAdminShellScript(QStringLiteral("sleep 1"), probe.completion());
        }
        const qint64 returnedAfter = clock.elapsed();
        QVERIFY(spy.wait(60000));
        capture.finish();
        QVERIFY2(returnedAfter < 500, qPrintable(QString::number(returnedAfter)));
        QVERIFY2(ticks >= 10, qPrintable(QString::number(ticks)));
        QCOMPARE(probe.calls, 1);
        QVERIFY(probe.ranOnMainThread);
    }
};

QTEST_GUILESS_MAIN(TestAdminShellRunner)
#include "tst_adminshellrunner.moc"
