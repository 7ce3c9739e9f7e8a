// SPDX-FileCopyrightText: 2026 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "AppHarness.h"
#include "CommandLineTest.h"
#include "PrivateSessionBus.h"
#include "SecretServiceStandIn.h"
#include "goals/CycleLock.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using AppHarness::closedPort;
using AppHarness::dayOffset;
using AppHarness::lines;

// The real `tarnwick --check`, as the background timer runs it: against the emulators,
// with the session that an earlier run left in the keyring, on a sandbox hosts file, with
// an administrator prompt that consents at once and counts how often it was asked.
class TestCheck : public CommandLineTest
{
    Q_OBJECT

private:
    // Borrowed from m_cli, never owned here: prepare() points it at the sandbox and finish()
    // clears it again. It is valid only between those two hooks, so nothing may keep it from one
    // test to the next.
    Sandbox *m_sandbox = nullptr;
    // The block list the tests store and then expect to find unchanged. The blocked form of the
    // hosts file is derived from it with Sandbox::hostsWith(m_list), so a change here moves the
    // input and the expectation together.
    const QStringList m_list{QStringLiteral("news.example"), QStringLiteral("video.example")};

    bool signUp() { return m_cli->signUp(QStringLiteral("check")); }
    int elevations() const { return m_cli->elevations(); }
    std::optional<QString> stored(const QString &key) const { return m_cli->stored(key); }
    // QVERIFY returns from the function it stands in. When the write fails, this helper ends and
    // the test is marked as failed, but the calling test function goes on to its next statement.
    void writeHosts(const QByteArray &content) const { QVERIFY(m_cli->writeHosts(content)); }

    // Puts `--check` first and appends any further arguments after it. An empty `elevation` is
    // handed on as it is. Tests of a refused prompt pass StandInPrograms::refusing() instead, and
    // the locked keyring test uses `moreArguments` to set its time limit.
    CommandRun check(const QString &elevation = {}, const QStringList &moreArguments = {}) const
    {
        return m_cli->run(QStringList{QStringLiteral("--check")} + moreArguments, elevation);
    }

    void prepare() override { m_sandbox = &m_cli->sandbox(); }
    void finish() override { m_sandbox = nullptr; }

private Q_SLOTS:
    // The first check of a day applies the day's decision once; a second one the same day
    // finds it made and runs nothing.
    void appliesTheDecisionOncePerDay_data()
    {
        // The two key columns swap roles between the rows: `dayKey` is the date the check must
        // move to today, `otherKey` the one it must leave at yesterday. Checking both shows that a
        // decision records itself under its own key and does not touch the other.
        QTest::addColumn<bool>("complete");
        QTest::addColumn<QString>("dayKey");
        QTest::addColumn<QString>("otherKey");
        QTest::addColumn<QByteArray>("hostsBefore");
        QTest::addColumn<QByteArray>("hostsAfter");
        QTest::addColumn<QList<QByteArray>>("firstLines");
        QTest::addColumn<QList<QByteArray>>("secondLines");
        const QByteArray blocked = Sandbox::hostsWith(m_list);
        // The unblock branch prints the last unblock date before it acts on it. The first run
        // therefore names yesterday, the stored value, and the second run names today, which the
        // first run has just written.
        const QByteArray yesterday = dayOffset(-1).toUtf8();
        const QByteArray today = dayOffset(0).toUtf8();
        QTest::newRow("goals not complete: re-block")
            << false << DailyCycle::lastBlockedDateKey() << DailyCycle::lastUnblockDateKey()
            << Sandbox::baseHosts << blocked
            << QList<QByteArray>{"All Goals Complete: false", "checking to reblock",
                                 "Websites re-blocked successfully."}
            << QList<QByteArray>{"All Goals Complete: false", "checking to reblock",
                                 "already blocked today"};
        QTest::newRow("goals complete: unblock")
            << true << DailyCycle::lastUnblockDateKey() << DailyCycle::lastBlockedDateKey()
            << blocked << Sandbox::baseHosts
            << QList<QByteArray>{"All Goals Complete: true",
                                 "The list was last unblocked on " + yesterday + '.',
                                 "All websites unblocked."}
            << QList<QByteArray>{"All Goals Complete: true",
                                 "The list was last unblocked on " + today + '.'};
    }
    void appliesTheDecisionOncePerDay()
    {
        QFETCH(bool, complete);
        QFETCH(QString, dayKey);
        QFETCH(QString, otherKey);
        QFETCH(QByteArray, hostsBefore);
        QFETCH(QByteArray, hostsAfter);
        QFETCH(QList<QByteArray>, firstLines);
        QFETCH(QList<QByteArray>, secondLines);
        // The goal record is filed under the account's id, so the sign-up has to come before
        // recordGoals().
        QVERIFY(signUp());
        QVERIFY(AppHarness::recordGoals(m_cli->accountId(), complete));
        m_sandbox->store(m_list, BlockList::storageKey());
        // Both dates start at yesterday, so neither decision counts as made today and the first
        // check has work to do in either row.
        m_sandbox->store(dayOffset(-1), DailyCycle::lastBlockedDateKey());
        m_sandbox->store(dayOffset(-1), DailyCycle::lastUnblockDateKey());
        writeHosts(hostsBefore);

        const CommandRun first = check();
        QCOMPARE(first.err, QList<QByteArray>());
        QCOMPARE(first.exitCode, 0);
        QCOMPARE(m_sandbox->hosts(), hostsAfter);
        // One consent for the whole list: both sites change in a single elevated run, not one run
        // per site.
        QCOMPARE(elevations(), 1);
        // Between the decision's lines, the hosts run reports itself.
        QCOMPARE(first.out.size(), firstLines.size() + 1);
        // The extra line sits just before the last expected one. With three expected lines the
        // output has four: indexes 0 and 1 match the first two, index 2 is the "Success: " line,
        // and index 3 matches the third. The size comparison above must come first, because it
        // makes these indexes valid.
        QVERIFY(first.out[firstLines.size() - 1].startsWith("Success: "));
        QCOMPARE(first.out.first(firstLines.size() - 1), firstLines.first(firstLines.size() - 1));
        QCOMPARE(first.out.last(), firstLines.last());
        QCOMPARE(stored(dayKey), dayOffset(0));
        QCOMPARE(stored(otherKey), dayOffset(-1));
        QCOMPARE(m_sandbox->storedList(), m_list);

        // The same record on the same day. The count of prompts runs on from the first check, so a
        // value that stays at 1 means the second check asked for none.
        const CommandRun second = check();
        QCOMPARE(second.err, QList<QByteArray>());
        QCOMPARE(second.exitCode, 0);
        // Compared as a whole list, so a "Success: " line from another hosts run would fail here.
        QCOMPARE(second.out, secondLines);
        QCOMPARE(elevations(), 1);
        QCOMPARE(m_sandbox->hosts(), hostsAfter);
        QCOMPARE(stored(dayKey), dayOffset(0));
    }

    // Goals ticked, unticked and ticked again in one day (another device, a mistaken tick):
    // each check leaves the file as the record decides, and exits 0 only then.
    void followsADayThatChangesItsMind()
    {
        QVERIFY(signUp());
        m_sandbox->store(m_list, BlockList::storageKey());
        // The file starts unblocked, so the first round, with incomplete goals, has a real change
        // to make. No dates are stored, which makes this a day with no earlier decision.
        writeHosts(Sandbox::baseHosts);
        const QByteArray blocked = Sandbox::hostsWith(m_list);
        int runs = 0;
        // Each round reverses the one before, so a date that already says today must not stop the
        // check from acting. The once-a-day rule holds only while the decision stays the same:
        // here every round costs one prompt, and the count goes 1, 2, 3, 4.
        for (const bool complete : {false, true, false, true}) {
            QVERIFY(AppHarness::recordGoals(m_cli->accountId(), complete));
            const CommandRun run = check();
            QCOMPARE(run.err, QList<QByteArray>());
            QCOMPARE(run.exitCode, 0);
            QCOMPARE(m_sandbox->hosts(), complete ? Sandbox::baseHosts : blocked);
            QCOMPARE(elevations(), ++runs);
            QVERIFY(run.out.contains(complete ? QByteArray("All websites unblocked.")
                                              : QByteArray("Websites re-blocked successfully.")));
        }
        // Both kinds of decision were carried out today, so both dates read today at the end.
        // Recording one does not clear or move back the other.
        QCOMPARE(stored(DailyCycle::lastBlockedDateKey()), dayOffset(0));
        QCOMPARE(stored(DailyCycle::lastUnblockDateKey()), dayOffset(0));
    }

    // The day is the system's time zone's: a TZ that puts the process in yesterday or in
    // tomorrow, both complete, leaves the list blocked while today's goals are incomplete.
    // (At any hour one of the two zones is on another day than any system zone.)
    void theProcessTimeZoneDoesNotMoveTheDay_data()
    {
        QTest::addColumn<QString>("tz");
        // Zone names of the Etc/GMT family have their sign reversed, so `Etc/GMT+12` is twelve
        // hours behind UTC. At 11:00 UTC it is 23:00 of the day before there, while Kiritimati, at
        // UTC+14, already has 01:00 of the next day.
        QTest::newRow("UTC-12") << QStringLiteral("Etc/GMT+12");
        QTest::newRow("UTC+14") << QStringLiteral("Pacific/Kiritimati");
    }
    void theProcessTimeZoneDoesNotMoveTheDay()
    {
        QFETCH(QString, tz);
        QVERIFY(signUp());
        QVERIFY(AppHarness::recordGoals(m_cli->accountId(), false));
        // Yesterday and tomorrow are both complete and only today is not. A check that followed TZ
        // to a neighbouring day would read "complete" and unblock, so the wrong day shows up in
        // the output as well as in the file.
        QVERIFY(AppHarness::recordGoals(m_cli->accountId(), true, -1));
        QVERIFY(AppHarness::recordGoals(m_cli->accountId(), true, 1));
        m_sandbox->store(m_list, BlockList::storageKey());
        m_sandbox->store(dayOffset(-1), DailyCycle::lastBlockedDateKey());
        m_sandbox->store(dayOffset(-1), DailyCycle::lastUnblockDateKey());
        const QByteArray blocked = Sandbox::hostsWith(m_list);
        writeHosts(blocked);
        // Given to the started program only. The test process keeps its own zone, so dayOffset()
        // still counts the days that the expectations below are written in.
        m_cli->extraEnvironment.insert(QStringLiteral("TZ"), tz);

        const CommandRun run = check();
        QCOMPARE(run.err, QList<QByteArray>());
        QCOMPARE(run.exitCode, 0);
        // The emptiness test guards first(), which must not be called on an empty list. The second
        // argument prints the whole output when the line is not the expected one.
        QVERIFY2(!run.out.isEmpty() && run.out.first() == "All Goals Complete: false",
                 run.out.join('\n').constData());
        QCOMPARE(m_sandbox->hosts(), blocked);
        // The hosts file was blocked before the run, yet the block date still moves to today: the
        // decision is recorded for the day even where the file already has the wanted content.
        QCOMPARE(stored(DailyCycle::lastBlockedDateKey()), dayOffset(0));
        QCOMPARE(stored(DailyCycle::lastUnblockDateKey()), dayOffset(-1));
    }

    void withoutASessionItSaysSoAndChangesNothing()
    {
        // This test makes no sign-up, so the check finds no session even though there is a list it
        // could block.
        m_sandbox->store(m_list, BlockList::storageKey());
        // Taken after the list is stored, so the snapshot holds everything the test itself wrote.
        // Comparing raw bytes at the end catches any write by the check, including a date or flag
        // that this test does not know by name.
        const QByteArray prefsBefore = [&] {
            QFile file(m_sandbox->preferencesPath());
            return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        }();
        const CommandRun run = check();
        // Status 2 sets "nobody is signed in" apart from a check that started and failed, which
        // ends with 1. Callers can tell the two apart without reading the text.
        QCOMPARE(run.exitCode, 2);
        QCOMPARE(run.err, QList<QByteArray>{"Not signed in: open Tarnwick and sign in"});
        QCOMPARE(run.out, QList<QByteArray>());
        QCOMPARE(elevations(), 0);
        QCOMPARE(m_sandbox->hosts(), Sandbox::baseHosts);
        QFile prefs(m_sandbox->preferencesPath());
        QVERIFY(prefs.open(QIODevice::ReadOnly));
        QCOMPARE(prefs.readAll(), prefsBefore);
    }

    // A failure ends in status 1 with one line. An unreadable record counts as goals not
    // complete, as in a window: the re-block still runs, and nothing else changes.
    void aFailureEndsWithOneLine_data()
    {
        QTest::addColumn<bool>("firestoreDown");
        QTest::addColumn<bool>("refused");
        QTest::addColumn<QByteArray>("linePrefix");
        QTest::addColumn<bool>("reblocked");
        // The lookup fails, but the hosts run can still go through. The goals count as incomplete,
        // the list is blocked and the date moves, and the lookup's failure still makes the status
        // 1.
        QTest::newRow("Firestore unreachable")
            << true << false << QByteArray("Today's goals could not be read: ") << true;
        QTest::newRow("the administrator refuses")
            << false << true << QByteArray("The hosts file could not be changed: ") << false;
        // Two things go wrong here, but only one line may reach standard error. It is the one
        // about the hosts file, so the lookup's failure must not be added as a second line.
        QTest::newRow("both") << true << true << QByteArray("The hosts file could not be changed: ")
                              << false;
    }
    void aFailureEndsWithOneLine()
    {
        QFETCH(bool, firestoreDown);
        QFETCH(bool, refused);
        QFETCH(QByteArray, linePrefix);
        QFETCH(bool, reblocked);
        QVERIFY(signUp());
        QVERIFY(AppHarness::recordGoals(m_cli->accountId(), false));
        if (firestoreDown) {
            // Only the goal lookup is aimed at a port where nothing answers. The record written
            // above stays in the emulator, so the failure comes from reaching it and not from a
            // missing document.
            m_sandbox->writeConfig({{QStringLiteral("firestoreEndpoint"),
                                     QStringLiteral("http://127.0.0.1:%1/v1").arg(closedPort())}});
        }
        m_sandbox->store(m_list, BlockList::storageKey());
        // The two dates differ on purpose, one day back and two days back. Had they been equal, a
        // check that copied one key's value to the other would pass the comparisons at the end.
        m_sandbox->store(dayOffset(-1), DailyCycle::lastBlockedDateKey());
        m_sandbox->store(dayOffset(-2), DailyCycle::lastUnblockDateKey());

        const CommandRun run = check(refused ? StandInPrograms::refusing(m_cli->dir()) : QString());
        QCOMPARE(run.exitCode, 1);
        QCOMPARE(run.err.size(), 1);
        QVERIFY2(run.err.first().startsWith(linePrefix), run.err.first().constData());
        // Holds in every row, also when the record could not be read: the check prints the outcome
        // it acts on, and an unreadable record is treated as false.
        QVERIFY(run.out.contains("All Goals Complete: false"));
        QCOMPARE(m_sandbox->hosts(), reblocked ? Sandbox::hostsWith(m_list) : Sandbox::baseHosts);
        // The date follows the file. After a refusal nothing was blocked, so the date stays at
        // yesterday and a later check the same day does not take the work for done.
        QCOMPARE(stored(DailyCycle::lastBlockedDateKey()),
                 reblocked ? dayOffset(0) : dayOffset(-1));
        QCOMPARE(stored(DailyCycle::lastUnblockDateKey()), dayOffset(-2));
        QCOMPARE(m_sandbox->storedList(), m_list);
    }

    // Every command speaks the desktop's language, as the window does, and says its one
    // line once.
    void commandsSpeakTheUsersLanguage_data()
    {
        QTest::addColumn<QStringList>("words");
        QTest::addColumn<QString>("language");
        QTest::addColumn<QByteArray>("line");
        const QByteArray english = "Not signed in: open Tarnwick and sign in";
        const QByteArray german = "Nicht angemeldet: Öffnen Sie Tarnwick und melden Sie sich an";
        const QStringList check{QStringLiteral("--check")};
        const QStringList sites{QStringLiteral("sites")};
        const QStringList goals{QStringLiteral("goals")};
        QTest::newRow("check, English") << check << QStringLiteral("C") << english;
        QTest::newRow("check, German") << check << QStringLiteral("de_DE.UTF-8") << german;
        QTest::newRow("sites, German") << sites << QStringLiteral("de_DE.UTF-8") << german;
        QTest::newRow("goals, German") << goals << QStringLiteral("de_DE.UTF-8") << german;
    }
    void commandsSpeakTheUsersLanguage()
    {
        QFETCH(QStringList, words);
        QFETCH(QString, language);
        QFETCH(QByteArray, line);
        m_cli->extraEnvironment.insert(QStringLiteral("LANG"), language);
        // LANGUAGE outranks LANG in message lookup, so a value inherited from the desktop could
        // override the row's choice. left(2) turns "de_DE.UTF-8" into "de"; "C" is shorter than
        // two characters and stays "C".
        m_cli->extraEnvironment.insert(QStringLiteral("LANGUAGE"), language.left(2));
        // No sign-up precedes this, so all the commands meet the same missing session and can be
        // held to the same sentence and status.
        const CommandRun run = m_cli->run(words, QString());
        QCOMPARE(run.exitCode, 2);
        // Comparing the full list, and not just searching it, is what proves that the line is said
        // once.
        QCOMPARE(run.err, QList<QByteArray>{line});
    }

    // A dismissed unblock's line on standard error is the user's, in their language, and
    // does not repeat the run's printed English line (pkexec's words stay there and in the
    // log).
    void refusalIsSaidOnceInTheUsersLanguage_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QByteArray>("line");
        QTest::newRow("English") << QStringLiteral("C")
                                 << QByteArray("Unblocking was cancelled: the sites stay blocked.");
        QTest::newRow("German") << QStringLiteral("de_DE.UTF-8")
                                << QByteArray("Die Freigabe wurde abgebrochen: Die Websites "
                                              "bleiben gesperrt.");
    }
    void refusalIsSaidOnceInTheUsersLanguage()
    {
        QFETCH(QString, language);
        QFETCH(QByteArray, line);
        QVERIFY(signUp());
        QVERIFY(AppHarness::recordGoals(m_cli->accountId(), true));
        m_sandbox->store(m_list, BlockList::storageKey());
        writeHosts(Sandbox::hostsWith(m_list));
        // Together with the flag below, this is the state that a block earlier the same day
        // leaves. The goals have been completed since, so the check has to unblock, and that is
        // the step the administrator refuses.
        m_sandbox->store(dayOffset(0), DailyCycle::lastBlockedDateKey());
        m_sandbox->store(true, DailyCycle::listBlockedKey());
        m_cli->extraEnvironment.insert(QStringLiteral("LANG"), language);
        m_cli->extraEnvironment.insert(QStringLiteral("LANGUAGE"), language.left(2));

        const CommandRun run = check(StandInPrograms::refusing(m_cli->dir()));
        QCOMPARE(run.exitCode, 1);
        QCOMPARE(run.err, QList<QByteArray>{line});
        // The run's own line stays English in both rows and goes to standard output. It names the
        // program that was asked and its status, 126, which pkexec uses for a dismissed prompt.
        // encodeName() gives the path in the byte form that the output has.
        QVERIFY(run.out.contains("Error: the administrator's prompt was dismissed, so nothing "
                                 "changed: try again (" +
                                 QFile::encodeName(StandInPrograms::refusing(m_cli->dir())) +
                                 " exited with code 126)"));
        QCOMPARE(m_sandbox->hosts(), Sandbox::hostsWith(m_list));
    }

    // What the check cannot even start from is one line too, with status 1, and nothing
    // else on standard error: not the warnings a window's run writes about the same cause.
    void unusableStartEndsWithOneLine_data()
    {
        QTest::addColumn<bool>("brokenConfig");
        QTest::addColumn<QByteArray>("linePrefix");
        QTest::newRow("configuration file is not JSON")
            << true << QByteArray("Cloud configuration ");
        // The keyring's D-Bus service is out of reach: both the Firebase session and the
        // Google sign-in fail to load.
        QTest::newRow("keyring out of reach")
            << false << QByteArray("The remembered session could not be read from the keyring: ");
    }
    void unusableStartEndsWithOneLine()
    {
        QFETCH(bool, brokenConfig);
        QFETCH(QByteArray, linePrefix);
        QVERIFY(signUp());
        m_sandbox->store(m_list, BlockList::storageKey());
        // Both faults are set up after the sign-up, so a session does exist and the check fails on
        // the cause under test, not because nobody is signed in.
        if (brokenConfig) {
            QFile config(m_sandbox->configPath());
            QVERIFY(config.open(QIODevice::WriteOnly | QIODevice::Truncate));
            // A value is missing after the colon, so the text cannot be parsed. The QFile goes out
            // of scope with this block, which flushes and closes it before the check starts.
            config.write("{\"apiKey\": ");
        } else {
            // The address names a socket in the test's directory that this test does not create,
            // so connecting to the bus fails at once and does not run into a time limit.
            m_cli->extraEnvironment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                                           QStringLiteral("unix:path=") +
                                               m_cli->filePath(QStringLiteral("no-bus")));
        }

        const CommandRun run = check();
        QCOMPARE(run.exitCode, 1);
        QCOMPARE(run.err.size(), 1);
        QVERIFY2(run.err.first().startsWith(linePrefix), run.err.first().constData());
        // Not even the "All Goals Complete" line appears: the check stops before it has a decision
        // to print, and so before any prompt or change to the hosts file.
        QCOMPARE(run.out, QList<QByteArray>());
        QCOMPARE(elevations(), 0);
        QCOMPARE(m_sandbox->hosts(), Sandbox::baseHosts);
    }

    // A locked keyring holds the session read until someone answers its unlock prompt; a
    // check does not wait for that. It says so in one line and never that nobody is signed
    // in, and waits once: the Google sign-in's read does not add another wait.
    void lockedKeyringEndsWithOneLineInTime()
    {
        QVERIFY(signUp());
        m_sandbox->store(m_list, BlockList::storageKey());
        PrivateSessionBus bus;
        QVERIFY(!bus.address().isEmpty());
        SecretServiceStandIn keyring;
        QVERIFY(keyring.registerOn(bus.address()));
        m_cli->extraEnvironment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.address());

        QElapsedTimer clock;
        clock.start();
        const CommandRun run =
            check({}, {QStringLiteral("--keyring-time-limit"), QStringLiteral("4")});
        const qint64 elapsed = clock.elapsed();
        QCOMPARE(run.err, QList<QByteArray>{"The keyring is locked or did not answer within 4 "
                                            "seconds: unlock it, for example by logging in to "
                                            "the desktop, then run the check again."});
        QCOMPARE(run.exitCode, 1);
        QCOMPARE(run.out, QList<QByteArray>());
        // One wait takes 4000 ms, and the lower bound leaves 200 ms for timer inaccuracy. Two
        // waits in a row would need at least 8000 ms, so the upper bound is what shows that the
        // second read added no wait of its own.
        QVERIFY2(elapsed >= 3800 && elapsed < 8000, qPrintable(QString::number(elapsed)));
        // Shows that the program really reached this keyring, and did not time out on something
        // else. QTRY_VERIFY keeps processing events, so a call that is delivered late still
        // counts.
        QTRY_VERIFY(keyring.calls() > 0);
        QCOMPARE(elevations(), 0);
        QCOMPARE(m_sandbox->hosts(), Sandbox::baseHosts);
    }

    // A mistyped command line says what was wrong and how the program is called, by its
    // name, and starts nothing.
    void badCommandLineShowsTheUsage_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QByteArray>("firstLine");
        QTest::newRow("unknown option")
            << QStringList{QStringLiteral("--bogus")} << QByteArray("Unknown option 'bogus'.");
        QTest::newRow("unknown option with --check")
            << QStringList{QStringLiteral("--check"), QStringLiteral("--bogus")}
            << QByteArray("Unknown option 'bogus'.");
        QTest::newRow("missing value") << QStringList{QStringLiteral("--hosts-file")}
                                       << QByteArray("Missing value after '--hosts-file'.");
        QTest::newRow("unknown command")
            << QStringList{QStringLiteral("chek")} << QByteArray("Unknown command 'chek'.");
    }
    void badCommandLineShowsTheUsage()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QByteArray, firstLine);
        // Started directly with nothing but the row's words, because check() would put `--check`
        // in front of them.
        QProcess process;
        process.setProcessEnvironment(m_cli->environment());
        process.start(QStringLiteral(TARNWICK_BINARY), arguments);
        QVERIFY(process.waitForFinished(30000));
        QCOMPARE(process.exitCode(), 2);
        QCOMPARE(process.readAllStandardOutput(), QByteArray());
        const QList<QByteArray> err = lines(process.readAllStandardError());
        // Makes at(1) below valid, and asks for more than the error and the usage line.
        QVERIFY(err.size() > 2);
        QCOMPARE(err.first(), firstLine);
        QCOMPARE(err.at(1),
                 QByteArray("Usage: tarnwick [options] [goals [add TEXT | done N | undo N | "
                            "remove N] | sites [add NAME | remove NAME] | status [--json]]"));
        // Qt's command line parser prints this placeholder when it has no application object to
        // take a name from. The usage must be correct even though the program stops this early.
        QVERIFY(!err.join('\n').contains("<executable_name>"));
        QCOMPARE(elevations(), 0);
    }

    // A window's pass holds the user's cycle lock: the check waits for it, then decides.
    void waitsForAPassOfAnotherProcess()
    {
        QVERIFY(signUp());
        QVERIFY(AppHarness::recordGoals(m_cli->accountId(), false));
        m_sandbox->store(m_list, BlockList::storageKey());
        // This has to be the very path the started program locks. With another name the two would
        // not exclude each other, and the check would run straight through.
        CycleLock window(m_cli->runtimeDir() + QStringLiteral("/tarnwick-cycle.lock"));
        QVERIFY(QCoro::waitFor(window.acquire()));

        QProcess process;
        m_cli->start(process, {QStringLiteral("--check")});
        QVERIFY(process.waitForStarted());
        // Long enough for the program to start and arrive at the lock. The two comparisons after
        // it show that it is still waiting and has not touched the file.
        QTest::qWait(1500);
        QCOMPARE(process.state(), QProcess::Running);
        QCOMPARE(m_sandbox->hosts(), Sandbox::baseHosts);
        // The lock must be released before waitForFinished(), which would otherwise wait its full
        // minute for a program that is waiting for this test.
        window.release();
        QVERIFY(process.waitForFinished(60000));
        QCOMPARE(process.exitCode(), 0);
        QVERIFY(
            lines(process.readAllStandardOutput()).contains("Websites re-blocked successfully."));
        QCOMPARE(m_sandbox->hosts(), Sandbox::hostsWith(m_list));
    }

    // The installed units as systemd reads them, with the program where the build put it.
    void unitFilesPassSystemdVerify()
    {
        const QString analyze = QStandardPaths::findExecutable(QStringLiteral("systemd-analyze"));
        // The tool belongs to systemd and is not present on every build machine, so its absence
        // skips the test and does not fail it.
        if (analyze.isEmpty())
            QSKIP("systemd-analyze is not installed");
        QFile service(QStringLiteral(TARNWICK_SYSTEMD_UNITS "/tarnwick-check.service"));
        QVERIFY(service.open(QIODevice::ReadOnly));
        QByteArray unit = service.readAll();
        const QByteArray installed = "ExecStart=" TARNWICK_INSTALLED_BINDIR "/tarnwick --check\n";
        // replace() does nothing, and says nothing, when the text is not found. Checking first
        // ensures that the copy really names the built program, and also pins the command line
        // that the installed unit uses.
        QVERIFY2(unit.contains(installed), unit.constData());
        // The verifier complains about a command that does not exist, and the install directory
        // may be empty while the tests run. The path of the built program takes its place in the
        // copy only.
        unit.replace(installed, "ExecStart=" TARNWICK_BINARY " --check\n");

        const QString units = m_cli->filePath(QStringLiteral("units"));
        QVERIFY(QDir().mkpath(units));
        QFile copy(units + QStringLiteral("/tarnwick-check.service"));
        QVERIFY(copy.open(QIODevice::WriteOnly));
        copy.write(unit);
        // Closing writes the buffered text to disk, where systemd-analyze, a separate process,
        // will read it.
        copy.close();
        QVERIFY(QFile::copy(QStringLiteral(TARNWICK_SYSTEMD_UNITS "/tarnwick-check.timer"),
                            units + QStringLiteral("/tarnwick-check.timer")));
        // The offer to unblock that the check starts as a unit of its own.
        QFile offerUnit(QStringLiteral(TARNWICK_SYSTEMD_UNITS "/tarnwick-unblock-offer.service"));
        QVERIFY(offerUnit.open(QIODevice::ReadOnly));
        QByteArray offer = offerUnit.readAll();
        const QByteArray offerInstalled =
            "ExecStart=" TARNWICK_INSTALLED_BINDIR "/tarnwick --offer-unblock\n";
        QVERIFY2(offer.contains(offerInstalled), offer.constData());
        offer.replace(offerInstalled, "ExecStart=" TARNWICK_BINARY " --offer-unblock\n");
        QFile offerCopy(units + QStringLiteral("/tarnwick-unblock-offer.service"));
        QVERIFY(offerCopy.open(QIODevice::WriteOnly));
        offerCopy.write(offer);
        offerCopy.close();

        QProcess verify;
        verify.setProcessEnvironment(m_cli->environment());
        // Warnings may arrive on either stream. Merging them lets the single comparison with empty
        // output below catch every one, even those that leave the exit status at 0.
        verify.setProcessChannelMode(QProcess::MergedChannels);
        // The names below start with "./", so this directory makes them refer to the adapted
        // copies and not to units of the same name installed on the machine.
        verify.setWorkingDirectory(units);
        verify.start(analyze, {QStringLiteral("verify"), QStringLiteral("--user"),
                               QStringLiteral("./tarnwick-check.timer"),
                               QStringLiteral("./tarnwick-check.service"),
                               QStringLiteral("./tarnwick-unblock-offer.service")});
        QVERIFY(verify.waitForFinished(60000));
        QCOMPARE(verify.readAll(), QByteArray());
        QCOMPARE(verify.exitCode(), 0);
    }
};

// Provides main(), which runs the private slots as tests. The class is declared in a .cpp file
// with Q_OBJECT, so its generated meta-object code has to be included below it.
QTEST_MAIN(TestCheck)
#include "tst_check.moc"
